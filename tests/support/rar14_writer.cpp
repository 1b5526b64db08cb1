#include "support/rar14_writer.h"

#include "support/fixtures.h"

#include <array>
#include <cstdio>

namespace tw::test {
namespace {

constexpr unsigned kMainVolume = 0x01;
constexpr unsigned kMainSolid = 0x08;
constexpr unsigned kSplitBefore = 0x01;
constexpr unsigned kSplitAfter = 0x02;
constexpr unsigned kPassword = 0x04;
constexpr char kRar13Version = 2;

// RAR 1.3's cipher adds a running sum of three password-keyed bytes to every byte.
std::string Seal(std::string data, const std::string& password) {
    std::array<std::uint8_t, 3> key{};
    for (const char c : password) {
        const auto byte = static_cast<std::uint8_t>(c);
        key[0] = static_cast<std::uint8_t>(key[0] + byte);
        key[1] = static_cast<std::uint8_t>(key[1] ^ byte);
        const auto sum = static_cast<std::uint8_t>(key[2] + byte);
        key[2] = static_cast<std::uint8_t>((sum << 1) | (sum >> 7));
    }
    for (char& c : data) {
        key[1] = static_cast<std::uint8_t>(key[1] + key[2]);
        key[0] = static_cast<std::uint8_t>(key[0] + key[1]);
        c = static_cast<char>(static_cast<std::uint8_t>(c) + key[0]);
    }
    return data;
}

std::string MainHeader(unsigned flags) {
    std::string out = "RE~^";
    PutRar16(out, 7);
    out += static_cast<char>(flags);
    return out;
}

// One header and the part of the entry's packed data that this volume holds.
std::string FileBlock(const RarTestEntry& e, const std::string& part, unsigned splitFlags,
                      std::uint16_t checksum) {
    std::string name = e.name;
    for (auto& c : name)
        if (c == '/')
            c = '\\';
    std::string out;
    PutRar32(out, static_cast<std::uint32_t>(part.size()));
    PutRar32(out, static_cast<std::uint32_t>(e.data.size()));
    PutRar16(out, e.wrongCrc ? checksum ^ 0x5A5A : checksum);
    PutRar16(out, static_cast<std::uint32_t>(21 + name.size()));
    PutRar32(out, RarDosTime(e.mtime));
    out += static_cast<char>(e.folder ? 0x10 : e.attributes);
    out += static_cast<char>(splitFlags | (e.encrypted ? kPassword : 0));
    out += kRar13Version;
    out += static_cast<char>(name.size());
    out += static_cast<char>(e.packed.empty() ? 0 : 3);
    return out + name + part;
}

std::string PackedData(const RarTestEntry& e, const std::string& password) {
    const std::string packed = e.packed.empty() ? e.data : e.packed;
    return e.encrypted ? Seal(packed, password) : packed;
}

} // namespace

std::uint16_t Rar14Checksum(const std::string& data) {
    std::uint32_t sum = 0;
    for (const unsigned char c : data) {
        sum = (sum + c) & 0xFFFF;
        sum = ((sum << 1) | (sum >> 15)) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(sum);
}

std::string MakeRar14(const std::vector<RarTestEntry>& entries, const Rar14Options& options) {
    std::string out = MainHeader(options.solid ? kMainSolid : 0);
    for (const auto& e : entries)
        out += FileBlock(e, PackedData(e, options.password), 0, Rar14Checksum(e.data));
    return out;
}

std::vector<std::filesystem::path> WriteRar14Volumes(const std::filesystem::path& folder,
                                                     const std::string& baseName,
                                                     const std::vector<RarTestEntry>& entries,
                                                     std::size_t dataPerVolume) {
    std::vector<std::string> volumes(1, MainHeader(kMainVolume));
    std::size_t left = dataPerVolume;
    for (const auto& e : entries) {
        const std::string data = PackedData(e, "");
        std::size_t done = 0;
        do {
            if (left == 0) {
                volumes.push_back(MainHeader(kMainVolume));
                left = dataPerVolume;
            }
            const std::string part = data.substr(done, left);
            done += part.size();
            left -= part.size();
            const bool after = done < data.size();
            // Every part but the last checks only itself.
            const std::uint16_t checksum = after ? Rar14Checksum(part) : Rar14Checksum(e.data);
            volumes.back() += FileBlock(
                e, part, (done > part.size() ? kSplitBefore : 0) | (after ? kSplitAfter : 0),
                checksum);
        } while (done < data.size());
    }
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        char extension[8];
        std::snprintf(extension, sizeof extension, ".r%02zu", i - 1);
        paths.push_back(folder / (baseName + (i == 0 ? std::string(".rar") : extension)));
        WriteFile(paths.back(), volumes[i]);
    }
    return paths;
}

} // namespace tw::test
