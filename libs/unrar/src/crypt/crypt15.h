#pragma once

#include "unpack/unpacker.h"

#include <array>
#include <cstdint>
#include <string>

namespace unrar {

// The RAR 1.5 data cipher: a byte stream keyed from the password, undone in front of the
// decoder. The password is given as the bytes the archive was made with.
class Crypt15Input final : public PackedInput {
public:
    Crypt15Input(PackedInput& source, const std::string& password);
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override;

private:
    std::uint8_t NextMask();

    PackedInput& source_;
    std::array<std::uint16_t, 4> key_{};
};

} // namespace unrar
