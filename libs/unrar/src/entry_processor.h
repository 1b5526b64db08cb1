#pragma once

#include "entry_decoder.h"
#include "unrar.h"

#include <functional>
#include <memory>
#include <optional>
#include <twlib/destination_folder.h>
#include <twlib/entry_staging.h>

namespace unrar {

// Test and extraction of one entry: where it goes, what may be written, and in which order, so
// that a refused or damaged entry leaves nothing behind.
class EntryProcessor {
public:
    explicit EntryProcessor(EntryDecoder& decoder) : decoder_(decoder) {}
    void SetDataCallback(PROCESSDATAPROC callback) { dataCallback_ = callback; }
    void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
    // A taken name is kept and the entry written under a numbered one; overrules overwriting.
    void SetKeepBoth(bool keepBoth) { keepBoth_ = keepBoth; }
    // Where the last Extract wrote its file or link, below the destination; "" for nothing.
    const std::string& WrittenName() const { return writtenName_; }

    // keep, when given, receives a file's data once it checked well, as entry `ordinal`.
    int Test(const WalkedEntry& entry, std::uint64_t ordinal, twlib::EntryStaging* keep);
    // destFolder may be null (the current folder); destName, when given, is the file's path.
    // kept, when given, may hold the file's data from its test: it is placed, not decoded.
    int Extract(const WalkedEntry& entry, const char* destFolder, const char* destName,
                std::uint64_t ordinal, twlib::EntryStaging* kept);

private:
    int Forward(const void* data, std::size_t size) const;
    bool Overwrites() const { return overwrite_ && !keepBoth_; }
    // Writes relative from what produce hands its sink, or leaves no file behind (nor, for an
    // encrypted entry, the folders made for it).
    int WriteFile(twlib::DestinationFolder& destination, const std::string& relative,
                  std::time_t mtime, bool encrypted,
                  const std::function<int(const EntryDecoder::Sink&)>& produce);
    // The tail of every file's writing: its name, as Commit gave it or refused it.
    int Finish(twlib::OutputFile& output, const std::string& relative, std::time_t mtime);
    // Places what the test kept of the entry; nullopt when it must be decoded after all (its
    // nameless file lies on another file system than the folder it goes to, say).
    std::optional<int> PlaceKept(twlib::DestinationFolder& destination, const std::string& relative,
                                 std::time_t mtime, const twlib::EntryStaging::Kept& kept);
    int ExtractReference(const EntryHeader& header, twlib::DestinationFolder& destination,
                         const std::string& relative);
    // The destination folder of the previous entry is kept open while entries go to the same one.
    twlib::DestinationFolder& DestinationFor(const std::string& folder);

    EntryDecoder& decoder_;
    PROCESSDATAPROC dataCallback_ = nullptr;
    bool overwrite_ = true;
    bool keepBoth_ = false;
    std::string writtenName_;
    std::string destinationPath_;
    std::unique_ptr<twlib::DestinationFolder> destination_;
};

} // namespace unrar
