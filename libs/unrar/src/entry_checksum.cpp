#include "entry_checksum.h"

#include "crc32.h"
#include "crypt/rar_keys.h"

namespace unrar {
namespace {

// Each byte is added, then the 16 bits rotate left by one.
std::uint32_t Rar14Checksum(std::uint32_t sum, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        sum = (sum + bytes[i]) & 0xFFFF;
        sum = ((sum << 1) | (sum >> 15)) & 0xFFFF;
    }
    return sum;
}

} // namespace

EntryChecksum::EntryChecksum(const WalkedEntry& entry) : entry_(entry) {
    if (entry_.header.hasBlake2)
        blake2sp_init(&blake2_, BLAKE2S_OUTBYTES);
}

void EntryChecksum::Add(const void* data, std::size_t size) {
    if (entry_.finalHasCrc && entry_.header.rar14Checksum)
        crc_ = Rar14Checksum(crc_, data, size);
    else if (entry_.finalHasCrc)
        crc_ = Crc32(crc_, data, size);
    if (entry_.header.hasBlake2)
        blake2sp_update(&blake2_, static_cast<const std::uint8_t*>(data), size);
}

bool EntryChecksum::Matches(const std::optional<std::array<std::uint8_t, 32>>& hashKey) const {
    if (entry_.finalHasCrc && (hashKey ? TweakCrc32(crc_, *hashKey) : crc_) != entry_.finalCrc)
        return false;
    if (!entry_.header.hasBlake2)
        return true;
    blake2sp_state finished = blake2_;
    std::array<std::uint8_t, 32> digest{};
    blake2sp_final(&finished, digest.data(), digest.size());
    return (hashKey ? TweakBlake2(digest, *hashKey) : digest) == entry_.header.blake2;
}

} // namespace unrar
