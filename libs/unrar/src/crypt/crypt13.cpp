#include "crypt/crypt13.h"

namespace unrar {

Crypt13Input::Crypt13Input(PackedInput& source, const std::string& password) : source_(source) {
    for (const char c : password) {
        const auto byte = static_cast<std::uint8_t>(c);
        key_[0] = static_cast<std::uint8_t>(key_[0] + byte);
        key_[1] = static_cast<std::uint8_t>(key_[1] ^ byte);
        const auto sum = static_cast<std::uint8_t>(key_[2] + byte);
        key_[2] = static_cast<std::uint8_t>((sum << 1) | (sum >> 7));
    }
}

std::ptrdiff_t Crypt13Input::Read(std::uint8_t* buffer, std::size_t size) {
    const std::ptrdiff_t got = source_.Read(buffer, size);
    for (std::ptrdiff_t i = 0; i < got; ++i) {
        key_[1] = static_cast<std::uint8_t>(key_[1] + key_[2]);
        key_[0] = static_cast<std::uint8_t>(key_[0] + key_[1]);
        buffer[i] = static_cast<std::uint8_t>(buffer[i] - key_[0]);
    }
    return got;
}

} // namespace unrar
