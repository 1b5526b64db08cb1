#pragma once

#include "archive_view.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <locale.h>
#include <memory>
#include <string>

struct archive;
struct archive_entry;

namespace unzip32 {

struct CentralRecord;
class PasswordSource;
namespace methods {
class DecodedEntry;
}

// One entry as libarchive reports it.
struct EntryInfo {
    std::string name; // UTF-8, "/" between folders, folders end in "/"
    bool isFolder = false;
    bool isLink = false;
    std::string linkTarget;
    std::uint64_t size = 0;
    std::time_t modified = -1;
    bool encrypted = false;
    std::string method; // libarchive's name, for example "deflation"
};

// libarchive converts names to the thread's locale; this makes that UTF-8 for as long as it
// lives, without touching the process's locale.
class Utf8LocaleScope {
public:
    Utf8LocaleScope();
    ~Utf8LocaleScope();
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    locale_t utf8_ = nullptr;
    locale_t previous_ = nullptr;
};

// libarchive's seekable ZIP reader over one archive (its ArchiveView). Within a
// Utf8LocaleScope names come out as UTF-8: entries not marked UTF-8 are read as CP437.
class ZipReader {
public:
    ZipReader(const ArchiveBytes& archive, const CentralDirectory& directory,
              PasswordSource& passwords, const DirectoryWindow& window = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool Open();

    enum class Next { Entry, End, BadEntry, Fatal };
    Next NextEntry(EntryInfo& entry);

    // What the central directory says of the current entry, when it has a record: the data of
    // Store, Deflate and the methods libarchive does not read then comes from our own decoders.
    // Also ends what was decoded of the entry before: a walk without the reader has no
    // NextEntry to do that.
    void UseCentralRecord(const CentralRecord* record);

    // Whether the current entry's data comes from our own decoders, which need no open reader.
    bool DecodesItself() const;

    enum class Block { Data, End, BadCrc, WrongPassword, Unsupported, Damaged, Fatal, Memory };
    // `data` stays valid until the next call.
    Block ReadBlock(const void*& data, std::size_t& size);

    std::string Error() const;
    bool OutOfMemory() const;
    // The two values of the last bad CRC: computed and expected.
    std::uint32_t ActualCrc() const { return actualCrc_; }
    std::uint32_t ExpectedCrc() const { return expectedCrc_; }
    // The archive, for reading at fixed offsets.
    const ArchiveBytes& Archive() const { return view_.Archive(); }
    // Where the current entry's header starts, to notice a reader that stopped moving.
    std::int64_t HeaderPosition() const;

private:
    Block ReadOwnBlock(const void*& data, std::size_t& size);

    archive* reader_ = nullptr;
    PasswordSource& passwords_;
    ArchiveView view_;
    bool currentEncrypted_ = false;
    std::uint32_t actualCrc_ = 0;
    std::uint32_t expectedCrc_ = 0;
    const CentralRecord* record_ = nullptr;
    std::unique_ptr<methods::DecodedEntry> own_;
};

} // namespace unzip32
