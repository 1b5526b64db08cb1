/*
 * Decrypts AES-CBC for BlockCipherInput. A 256-bit key schedule is used when the key is
 * AES256_KEY_SIZE bytes, and a 128-bit one otherwise. Cipher keeps the Nettle contexts out of the
 * header.
 */
#include "crypt/aes_cbc_input.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>

namespace unrar {

struct AesCbcInput::Cipher {
    bool wide = false;
    aes128_ctx narrow128{};
    aes256_ctx wide256{};

    // The IV is updated in place, so calls made one after another continue a single CBC chain.
    // Size must be a whole number of blocks.
    void Decrypt(std::uint8_t* iv, std::uint8_t* data, std::size_t size) {
        if (wide)
            cbc_decrypt(&wide256, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kBlock, iv,
                        size, data, data);
        else
            cbc_decrypt(&narrow128, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), kBlock,
                        iv, size, data, data);
    }
};

AesCbcInput::AesCbcInput(PackedInput& encrypted, const std::uint8_t* key, std::size_t keySize,
                         const std::array<std::uint8_t, 16>& iv)
    : BlockCipherInput(encrypted), cipher_(std::make_unique<Cipher>()), iv_(iv) {
    cipher_->wide = keySize == AES256_KEY_SIZE;
    if (cipher_->wide)
        aes256_set_decrypt_key(&cipher_->wide256, key);
    else
        aes128_set_decrypt_key(&cipher_->narrow128, key);
}

AesCbcInput::~AesCbcInput() = default;

// BlockCipherInput passes only whole blocks here.
void AesCbcInput::DecryptBlocks(std::uint8_t* data, std::size_t size) {
    cipher_->Decrypt(iv_.data(), data, size);
}

} // namespace unrar
