#include "support/rar3_lz_archive.h"

#include "crc32.h"
#include "support/rar3_lz_writer.h"

namespace tw::test {
namespace {

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i));
}

std::string Block(std::uint8_t type, std::uint16_t flags, const std::string& rest) {
    std::string body;
    body += static_cast<char>(type);
    PutLe(body, flags, 2);
    PutLe(body, static_cast<std::uint32_t>(rest.size() + 7), 2);
    body += rest;
    std::string block;
    PutLe(block, unrar::Crc32(0, body.data(), body.size()) & 0xFFFF, 2);
    return block + body;
}

} // namespace

std::vector<std::uint8_t> CompressRar3Lz(const std::string& text) {
    constexpr std::size_t kMaxDistance = 1u << 20;
    std::vector<std::uint32_t> head(1 << 16, UINT32_MAX);
    auto hash = [&](std::size_t at) {
        return ((static_cast<unsigned char>(text[at]) << 8) ^
                (static_cast<unsigned char>(text[at + 1]) << 4) ^
                static_cast<unsigned char>(text[at + 2])) &
               0xFFFF;
    };
    LzWriter lz;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        std::size_t distance = 0;
        if (at + 3 <= text.size()) {
            const std::uint32_t candidate = head[hash(at)];
            head[hash(at)] = static_cast<std::uint32_t>(at);
            if (candidate != UINT32_MAX && at - candidate <= kMaxDistance) {
                distance = at - candidate;
                while (at + length < text.size() && length < 258 &&
                       text[candidate + length] == text[at + length])
                    ++length;
            }
        }
        const std::size_t minimum = 3 + (distance >= 0x2000) + (distance >= 0x40000);
        if (length >= minimum) {
            lz.Match(static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(distance));
            at += length;
        } else {
            lz.Literals(text.substr(at, 1));
            ++at;
        }
    }
    lz.EndOfEntry(false);
    return lz.Bytes();
}

std::string Rar29Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string archive = "Rar!\x1A\x07";
    archive += '\0';
    archive += Block(0x73, 0, std::string(6, '\0'));
    for (const auto& [name, content] : files) {
        const std::vector<std::uint8_t> packed = CompressRar3Lz(content);
        std::string file;
        PutLe(file, static_cast<std::uint32_t>(packed.size()), 4);
        PutLe(file, static_cast<std::uint32_t>(content.size()), 4);
        file += '\x02'; // Windows
        PutLe(file, unrar::Crc32(0, content.data(), content.size()), 4);
        PutLe(file, 0x5A2F8000, 4); // a DOS time
        file += '\x1D';             // version 2.9
        file += '\x33';             // normal compression
        PutLe(file, static_cast<std::uint32_t>(name.size()), 2);
        PutLe(file, 0x20, 4);
        file += name;
        archive += Block(0x74, 0x8000 | 0x00C0, file); // data follows; 4 MiB dictionary
        archive.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    }
    archive += Block(0x7B, 0x4000, "");
    return archive;
}

} // namespace tw::test
