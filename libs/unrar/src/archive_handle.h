#pragma once

#include "entry_decoder.h"
#include "entry_processor.h"
#include "header_walker.h"
#include "unrar.h"

#include <optional>

namespace unrar {

// What a handle of the C interface holds: the volume chain, the walk through its headers, the
// entry read last, and the decoding and writing of entries.
class ArchiveHandle {
public:
    explicit ArchiveHandle(unsigned openMode,
                           EntryDecoder::UnpackerFactory unpackers = MakeUnpacker)
        : openMode_(openMode), walker_(chain_), decoder_(chain_, std::move(unpackers)),
          processor_(decoder_) {}
    ~ArchiveHandle();
    ArchiveHandle(const ArchiveHandle&) = delete;
    ArchiveHandle& operator=(const ArchiveHandle&) = delete;

    int Open(const std::string& path) { return chain_.OpenFirst(path); }
    const std::string& FirstVolume() const { return chain_.Volumes().front().path; }
    int ReadHeader(RARHeaderData& record);
    int ProcessFile(int operation, const char* destFolder, const char* destName);

    void SetVolumeCallback(CHANGEVOLPROC callback) { chain_.SetCallback(callback); }
    void SetDataCallback(PROCESSDATAPROC callback) { processor_.SetDataCallback(callback); }
    void SetOverwrite(bool overwrite) { processor_.SetOverwrite(overwrite); }
    // RARSetKeepBoth: `writtenName` receives each extracted entry's name as written.
    void SetKeepBoth(char* writtenName, unsigned size) {
        processor_.SetKeepBoth(writtenName != nullptr);
        writtenName_ = writtenName;
        writtenNameSize_ = size;
    }
    void SetPassword(const char* password) {
        const auto given = password ? std::optional<std::string>(password) : std::nullopt;
        chain_.SetPassword(given);
        decoder_.SetPassword(given);
    }

private:
    bool ListsOnly() const { return openMode_ != RAR_OM_EXTRACT; }
    // A skipped entry whose data a later solid entry may need.
    int PassOver(WalkedEntry& entry);
    void PassWrittenName() const;

    unsigned openMode_;
    VolumeChain chain_;
    HeaderWalker walker_;
    EntryDecoder decoder_;
    EntryProcessor processor_;
    std::optional<WalkedEntry> current_;
    // How many entries ReadHeader handed out: the test and the extraction count alike.
    std::uint64_t entriesRead_ = 0;
    char* writtenName_ = nullptr;
    unsigned writtenNameSize_ = 0;
};

} // namespace unrar
