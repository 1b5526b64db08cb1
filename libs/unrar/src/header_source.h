#pragma once

#include "crypt/header_keys.h"
#include "twlib/archive_file.h"

#include <vector>

namespace unrar {

// The bytes of one header block as the format readers see them: straight from the file, or,
// when the headers are encrypted, decrypted from behind their salt or IV.
class HeaderSource {
public:
    HeaderSource(const twlib::ArchiveFile& file, std::uint64_t offset, HeaderKeys* keys)
        : file_(file), offset_(offset), keys_(keys) {}

    // Like twlib::ArchiveFile::ReadAt, counted from the start of the block's header.
    long long ReadAt(std::uint64_t at, void* buffer, std::size_t size);
    bool AtEndOfFile() const { return offset_ == file_.Size(); }
    // Where a header of `length` bytes ends in the file (encrypted ones are padded).
    std::uint64_t EndInFile(std::uint64_t length) const;
    bool Encrypted() const { return keys_ != nullptr; }

private:
    const twlib::ArchiveFile& file_;
    std::uint64_t offset_;
    HeaderKeys* keys_;
    std::vector<std::uint8_t> plain_; // decrypted from the header's start
};

} // namespace unrar
