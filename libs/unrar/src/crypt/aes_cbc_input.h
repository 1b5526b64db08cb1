#pragma once

#include "crypt/block_cipher_input.h"

#include <array>
#include <cstdint>
#include <memory>

namespace unrar {

// AES-CBC with a 128-bit (RAR 3.x) or 256-bit (RAR 5) key.
class AesCbcInput final : public BlockCipherInput {
public:
    AesCbcInput(PackedInput& encrypted, const std::uint8_t* key, std::size_t keySize,
                const std::array<std::uint8_t, 16>& iv);
    ~AesCbcInput() override;

protected:
    void DecryptBlocks(std::uint8_t* data, std::size_t size) override;

private:
    struct Cipher;

    std::unique_ptr<Cipher> cipher_;
    std::array<std::uint8_t, 16> iv_;
};

} // namespace unrar
