/*
 * Turns encrypted input into plaintext. It reads 64 KiB chunks, decrypts their whole cipher blocks
 * and serves those from pending_. Bytes short of a whole block carry over to the front of the next
 * chunk.
 */
#include "crypt/block_cipher_input.h"

#include <algorithm>
#include <cstring>

namespace unrar {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

std::ptrdiff_t BlockCipherInput::Read(std::uint8_t* buffer, std::size_t size) {
    // A read can yield less than one whole block, so the loop reads again until there is plaintext
    // or the end.
    while (pendingStart_ == pending_.size()) {
        if (ended_)
            return 0;
        pending_.resize(kChunk);
        const std::size_t carried = partial_.size();
        std::copy(partial_.begin(), partial_.end(), pending_.begin());
        const std::ptrdiff_t got = encrypted_.Read(pending_.data() + carried, kChunk - carried);
        if (got < 0)
            return got;
        // After the source ends, bytes still short of a block are never decrypted or returned.
        ended_ = got == 0;
        const std::size_t have = carried + static_cast<std::size_t>(got);
        // For a 16-byte block, 100 bytes give 96 to decrypt and 4 to carry over.
        const std::size_t whole = have - have % kBlock;
        partial_.assign(pending_.begin() + static_cast<std::ptrdiff_t>(whole),
                        pending_.begin() + static_cast<std::ptrdiff_t>(have));
        pending_.resize(whole);
        pendingStart_ = 0;
        DecryptBlocks(pending_.data(), whole);
    }
    const std::size_t count = std::min(size, pending_.size() - pendingStart_);
    std::memcpy(buffer, pending_.data() + pendingStart_, count);
    pendingStart_ += count;
    return static_cast<std::ptrdiff_t>(count);
}

} // namespace unrar
