#pragma once

#include "unpack/unpacker.h"

#include <cstdint>
#include <vector>

namespace unrar {

// Packed data decrypted on the way through by a cipher of 16-byte blocks. A trailing piece
// shorter than a block is damage and is dropped.
class BlockCipherInput : public PackedInput {
public:
    static constexpr std::size_t kBlock = 16;

    explicit BlockCipherInput(PackedInput& encrypted) : encrypted_(encrypted) {}
    BlockCipherInput(const BlockCipherInput&) = delete;
    BlockCipherInput& operator=(const BlockCipherInput&) = delete;

    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) final;

protected:
    // Decrypts whole blocks in place, in the order they come.
    virtual void DecryptBlocks(std::uint8_t* data, std::size_t size) = 0;

private:
    PackedInput& encrypted_;
    std::vector<std::uint8_t> pending_; // decrypted, not handed out yet
    std::size_t pendingStart_ = 0;
    std::vector<std::uint8_t> partial_; // encrypted bytes short of a whole block
    bool ended_ = false;
};

} // namespace unrar
