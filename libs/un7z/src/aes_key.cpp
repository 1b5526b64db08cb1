/*
 * Turns a UTF-8 password and a 7zAES coder's property bytes into an AES key and IV. SetPassword
 * stores the password as UTF-16LE. When the password changes, it empties the cache of derived
 * keys. KeyFor reads the rounds, salt and IV from the properties. It then reuses a cached key for
 * the same salt and rounds, or hashes a new key and caches it. KeyFor reports a missing password
 * until SetPassword has been called.
 */
#include "aes_key.h"

#include "un7z.h"

#include <algorithm>
#include <nettle/sha2.h>

namespace un7z {
namespace {

constexpr unsigned kMaxRoundsPower = 24;
constexpr unsigned kNoHashing = 0x3F;

// Decodes UTF-8 without validating it: the lead byte alone sets the sequence length, and a
// sequence cut off at the end uses only the bytes present. Code points from 0x10000 become
// surrogate pairs; for example, U+1F600 leaves 0xF600, giving 0xD83D then 0xDE00, each stored low
// byte first.
std::vector<std::uint8_t> Utf16Le(const std::string& utf8) {
    std::vector<std::uint8_t> out;
    auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const unsigned length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::uint32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (unsigned k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

} // namespace

void AesKeys::SetPassword(const std::string& utf8) {
    // Clients hand the password over again for every encrypted entry; the keys stay.
    std::vector<std::uint8_t> password = Utf16Le(utf8);
    if (hasPassword_ && password == password_)
        return;
    password_ = std::move(password);
    hasPassword_ = true;
    derived_.clear();
}

int AesKeys::KeyFor(const std::vector<std::uint8_t>& properties, AesKey& key) {
    if (!hasPassword_)
        return UN7Z_MISSING_PASSWORD;
    if (properties.empty())
        return UN7Z_BAD_HEADER;
    const unsigned power = properties[0] & 0x3F;
    std::size_t saltSize = 0;
    std::size_t ivSize = 0;
    if (properties[0] & 0xC0) {
        if (properties.size() < 2)
            return UN7Z_BAD_HEADER;
        // Each of the two top bits adds one to the salt or IV size, and the second byte's nibbles
        // add up to 15 more. For example, 0x53 0x0F gives power 19, salt 0 and IV 1 + 15 = 16, so
        // the properties must be exactly 18 bytes.
        saltSize = ((properties[0] >> 7) & 1) + (properties[1] >> 4);
        ivSize = ((properties[0] >> 6) & 1) + (properties[1] & 0x0F);
        if (properties.size() != 2 + saltSize + ivSize)
            return UN7Z_BAD_HEADER;
    }
    if (power != kNoHashing && power > kMaxRoundsPower)
        return UN7Z_UNKNOWN_METHOD;
    const std::uint8_t* salt = properties.data() + 2;
    key.iv = {};
    std::copy_n(salt + saltSize, ivSize, key.iv.begin());

    // Each folder has an IV of its own; the key depends only on the rounds and the salt.
    std::vector<std::uint8_t> derivation(salt, salt + saltSize);
    derivation.push_back(static_cast<std::uint8_t>(power));
    // The cache key is the salt plus the power byte, so folders that differ only in IV share one
    // derivation.
    if (const auto known = derived_.find(derivation); known != derived_.end()) {
        key.key = known->second;
        return UN7Z_SUCCESS;
    }
    key.key = {};
    if (power == kNoHashing) {
        std::vector<std::uint8_t> raw(salt, salt + saltSize);
        raw.insert(raw.end(), password_.begin(), password_.end());
        // Without hashing, the key is the salt then the password, cut at 32 bytes; a shorter key
        // stays zero-padded from the reset above.
        std::copy_n(raw.begin(), std::min<std::size_t>(raw.size(), 32), key.key.begin());
    } else {
        // One buffer per round: salt, password, then the round number in 8 bytes.
        std::vector<std::uint8_t> round(salt, salt + saltSize);
        round.insert(round.end(), password_.begin(), password_.end());
        const std::size_t counter = round.size();
        round.resize(counter + 8, 0);
        sha256_ctx sha;
        sha256_init(&sha);
        // All rounds feed one SHA-256 context with the counter stored low byte first; power 19
        // means 524288 updates before the single digest.
        for (std::uint64_t i = 0; i < (std::uint64_t{1} << power); ++i) {
            for (int b = 0; b < 8; ++b)
                round[counter + b] = static_cast<std::uint8_t>(i >> (8 * b));
            sha256_update(&sha, round.size(), round.data());
        }
        sha256_digest(&sha, SHA256_DIGEST_SIZE, key.key.data());
    }
    derived_[derivation] = key.key;
    return UN7Z_SUCCESS;
}

} // namespace un7z
