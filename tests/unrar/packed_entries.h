#pragma once

#include "entry_header.h"
#include "support/memory_packed_input.h"
#include "unpack/unpacker.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

// A compressed entry of a real archive as the library's header walker finds it, with its packed
// bytes gathered from all its volumes.
struct PackedEntry {
    unrar::EntryHeader header;
    std::uint32_t crc = 0; // of the whole entry, from its last part
    std::string packed;
};

// The compressed file entries of an archive or volume set, in archive order, up to the first
// that cannot be read.
std::vector<PackedEntry> ReadPackedEntries(const std::filesystem::path& firstVolume);

// Packed bytes from memory, handed out `chunk` bytes at a time.
class StringInput : public MemoryPackedInput {
public:
    explicit StringInput(std::string_view data, std::size_t chunk = 1 << 16)
        : MemoryPackedInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                            chunk) {}
};

// Collects what a decoder writes; refuses more once `limit` bytes have come.
class StringOutput : public unrar::UnpackedOutput {
public:
    explicit StringOutput(std::size_t limit = SIZE_MAX) : limit_(limit) {}
    bool Write(const std::uint8_t* data, std::size_t size) override;
    std::string data;

private:
    std::size_t limit_;
};

} // namespace tw::test
