#include "crypt/crypt15.h"

#include "crc32.h"

namespace unrar {
namespace {

std::uint16_t RotateRight(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 1) | (value << 15));
}

} // namespace

Crypt15Input::Crypt15Input(PackedInput& source, const std::string& password) : source_(source) {
    // The CRC as the format keeps it: without the final inversion.
    const std::uint32_t passwordCrc = ~Crc32(0, password.data(), password.size());
    key_[0] = static_cast<std::uint16_t>(passwordCrc);
    key_[1] = static_cast<std::uint16_t>(passwordCrc >> 16);
    for (const char c : password) {
        const auto byte = static_cast<std::uint8_t>(c);
        const std::uint32_t entry = Crc32TableEntry(byte);
        key_[2] = static_cast<std::uint16_t>(key_[2] ^ byte ^ entry);
        key_[3] = static_cast<std::uint16_t>(key_[3] + byte + (entry >> 16));
    }
}

std::uint8_t Crypt15Input::NextMask() {
    key_[0] = static_cast<std::uint16_t>(key_[0] + 0x1234);
    const std::uint32_t entry = Crc32TableEntry(static_cast<std::uint8_t>((key_[0] & 0x1fe) >> 1));
    key_[1] = static_cast<std::uint16_t>(key_[1] ^ entry);
    key_[2] = static_cast<std::uint16_t>(key_[2] - (entry >> 16));
    key_[0] ^= key_[2];
    key_[3] = RotateRight(static_cast<std::uint16_t>(RotateRight(key_[3]) ^ key_[1]));
    key_[0] ^= key_[3];
    return static_cast<std::uint8_t>(key_[0] >> 8);
}

std::ptrdiff_t Crypt15Input::Read(std::uint8_t* buffer, std::size_t size) {
    const std::ptrdiff_t got = source_.Read(buffer, size);
    for (std::ptrdiff_t i = 0; i < got; ++i)
        buffer[i] ^= NextMask();
    return got;
}

} // namespace unrar
