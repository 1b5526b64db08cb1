#pragma once

#include "crypt/block_cipher_input.h"

#include <array>
#include <cstdint>
#include <string>

namespace unrar {

// The RAR 2.0 cipher: 32 rounds over 16-byte blocks, a byte substitution table shuffled by the
// password, and keys that every block's cipher text changes. The password is given as the
// bytes the archive was made with.
class Crypt20 {
public:
    static constexpr std::size_t kBlockSize = 16;

    explicit Crypt20(const std::string& password);

    void EncryptBlock(std::uint8_t* block);
    void DecryptBlock(std::uint8_t* block);

private:
    std::uint32_t Substitute(std::uint32_t word) const;
    void Rounds(std::array<std::uint32_t, 4>& words, bool forward) const;
    void UpdateKeys(const std::uint8_t* cipherText);

    std::array<std::uint32_t, 4> keys_;
    std::array<std::uint8_t, 256> substitution_;
};

class Crypt20Input final : public BlockCipherInput {
public:
    Crypt20Input(PackedInput& encrypted, const std::string& password)
        : BlockCipherInput(encrypted), cipher_(password) {}

protected:
    void DecryptBlocks(std::uint8_t* data, std::size_t size) override;

private:
    Crypt20 cipher_;
};

} // namespace unrar
