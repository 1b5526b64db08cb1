#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace un7z {

struct AesKey {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> iv{};
};

// The keys of the 7zAES coder: SHA-256 over 2^N rounds of salt, the password in UTF-16LE and
// the round number, N and salt and IV from the coder's properties. Derived once per archive
// for each number of rounds and salt, which every folder of an archive usually shares.
class AesKeys {
public:
    void SetPassword(const std::string& utf8);
    bool HasPassword() const { return hasPassword_; }
    // UN7Z_SUCCESS, UN7Z_MISSING_PASSWORD, UN7Z_BAD_HEADER (properties that cannot be) or
    // UN7Z_UNKNOWN_METHOD (more rounds than any archiver uses: 2^N hashes would never end).
    int KeyFor(const std::vector<std::uint8_t>& properties, AesKey& key);

private:
    std::vector<std::uint8_t> password_; // UTF-16LE
    bool hasPassword_ = false;
    std::map<std::vector<std::uint8_t>, std::array<std::uint8_t, 32>> derived_; // by salt, N
};

} // namespace un7z
