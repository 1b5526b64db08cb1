#pragma once

#include "unpack/unpacker.h"

#include <array>
#include <cstdint>
#include <string>

namespace unrar {

// The RAR 1.3 data cipher: three key bytes from the password, a running sum subtracted from
// every byte in front of the decoder.
class Crypt13Input final : public PackedInput {
public:
    Crypt13Input(PackedInput& source, const std::string& password);
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override;

private:
    PackedInput& source_;
    std::array<std::uint8_t, 3> key_{};
};

} // namespace unrar
