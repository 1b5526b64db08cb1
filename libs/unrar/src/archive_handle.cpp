#include "archive_handle.h"

#include "attributes.h"
#include "staging.h"
#include "unpack/unpack50.h"

#include <cerrno>
#include <cstring>
#include <twlib/safe_path.h>

namespace unrar {
namespace {

// Copies text into a fixed field, cut before a partial UTF-8 character, always terminated.
void CopyField(char (&field)[260], const std::string& text) {
    std::size_t length = std::min(text.size(), sizeof field - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

// Larger than the RAR 5 decoder's window may be; said before any file is made for the entry.
bool DictionaryTooLarge(const EntryHeader& entry) {
    return entry.unpVer >= 50 && entry.method != 0x30 && entry.dictionarySize > kMaxDictionary50;
}

unsigned RecordFlags(const EntryHeader& entry) {
    unsigned flags = 0;
    if (entry.splitBefore)
        flags |= RHDF_SPLITBEFORE;
    if (entry.splitAfter)
        flags |= RHDF_SPLITAFTER;
    if (entry.encrypted)
        flags |= RHDF_ENCRYPTED;
    if (entry.solid)
        flags |= RHDF_SOLID;
    if (entry.folder)
        flags |= RHDF_DIRECTORY;
    return flags;
}

} // namespace

ArchiveHandle::~ArchiveHandle() {
    try {
        std::vector<std::string> volumes;
        for (const auto& volume : chain_.Volumes())
            volumes.push_back(volume.path);
        Staging::Instance().Closed(this, volumes);
    } catch (...) {
        Staging::Instance().Abandon(this);
    }
}

int ArchiveHandle::PassOver(WalkedEntry& entry) {
    if (ListsOnly() || entry.header.splitBefore || !decoder_.KeepsPassedOver(entry))
        return ERAR_SUCCESS;
    if (const int result = walker_.FollowSplit(entry))
        return result;
    decoder_.PassOver(std::move(entry));
    return ERAR_SUCCESS;
}

int ArchiveHandle::ReadHeader(RARHeaderData& record) {
    current_.reset();
    WalkedEntry entry;
    // Earlier versions of a file are passed over, as the archiver itself does by default.
    for (;;) {
        if (const int result = walker_.NextEntry(openMode_ == RAR_OM_LIST_INCSPLIT, entry))
            return result;
        if (!entry.header.olderVersion)
            break;
        if (const int result = PassOver(entry))
            return result;
    }
    const EntryHeader& header = entry.header;
    CopyField(record.ArcName, chain_.Volumes()[entry.volume].path);
    CopyField(record.FileName, twlib::VisibleName(header.name));
    record.Flags = RecordFlags(header);
    record.PackSize = static_cast<unsigned>(header.packSize);
    record.UnpSize = static_cast<unsigned>(header.unpSize);
    record.HostOS = header.hostOs;
    record.FileCRC = header.crc;
    record.FileTime = header.dosTime;
    record.UnpVer = header.unpVer;
    record.Method = header.method;
    record.FileAttr = WindowsAttributes(header);
    record.CmtSize = 0;
    record.CmtState = 0;
    current_ = std::move(entry);
    ++entriesRead_;
    return ERAR_SUCCESS;
}

void ArchiveHandle::PassWrittenName() const {
    if (writtenName_ == nullptr || writtenNameSize_ == 0)
        return;
    const std::string& name = processor_.WrittenName();
    std::size_t length = std::min<std::size_t>(name.size(), writtenNameSize_ - 1);
    // Never half a UTF-8 character: back off over continuation bytes.
    while (length > 0 && length < name.size() && (name[length] & 0xC0) == 0x80)
        --length;
    std::memcpy(writtenName_, name.data(), length);
    writtenName_[length] = '\0';
}

int ArchiveHandle::ProcessFile(int operation, const char* destFolder, const char* destName) {
    if (!current_)
        return ERAR_UNKNOWN;
    WalkedEntry entry = std::move(*current_);
    current_.reset();
    if (operation != RAR_SKIP && operation != RAR_TEST && operation != RAR_EXTRACT)
        return ERAR_UNKNOWN;
    if (operation == RAR_SKIP)
        return PassOver(entry);
    if (ListsOnly())
        return ERAR_SUCCESS;
    // Its first part lies in a volume before the one the set was opened at: the data is not whole.
    if (entry.header.splitBefore)
        return ERAR_BAD_DATA;
    if (const int result = walker_.FollowSplit(entry))
        return result;
    errno = 0;
    // With RARSetStaging a test given a destination keeps what it decodes for the extraction.
    const std::string folder = destFolder ? destFolder : "";
    const std::uint64_t ordinal = entriesRead_ - 1;
    Staging& staging = Staging::Instance();
    int result = ERAR_LARGE_DICT;
    if (!DictionaryTooLarge(entry.header))
        result = operation == RAR_TEST
                     ? processor_.Test(entry, ordinal,
                                       destFolder ? staging.Testing(this, folder) : nullptr)
                     : processor_.Extract(entry, destFolder, destName, ordinal,
                                          destName ? nullptr : staging.Extracting(this, folder));
    if (operation == RAR_EXTRACT)
        PassWrittenName();
    // Refused before its data was read: a later solid entry may still need that data.
    if (!decoder_.WasDecoded(entry))
        if (const int passed = PassOver(entry); result == ERAR_SUCCESS)
            return passed;
    return result;
}

} // namespace unrar
