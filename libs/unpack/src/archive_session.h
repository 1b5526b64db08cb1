#pragma once

#include "stream_cache.h"
#include "stream_source.h"
#include "twlib/destination_folder.h"
#include "unpack.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct archive;
struct archive_entry;

namespace unpack {

namespace udf {
class Reader;
}

// One open archive: the entries of its container, or the one entry of a compressed file that
// holds none, read in turn and written below a destination through the shared writer.
class ArchiveSession {
public:
    ~ArchiveSession();

    static std::unique_ptr<ArchiveSession> Open(UnpackOpenData& data);

    int ReadHeader(UnpackHeaderData& header);
    int ProcessFile(int operation, const char* destination);
    void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
    void SetKeepBoth(bool keepBoth) { keepBoth_ = keepBoth; }
    // The path the last UNPACK_EXTRACT wrote its entry under; "" when it wrote nothing.
    const std::string& WrittenName() const { return writtenName_; }
    const std::string& LastError() const { return error_; }

private:
    struct FolderTime {
        std::string path;
        timespec time;
    };

    ArchiveSession(std::string path, bool extractMode);
    int Start(std::string& format);
    int OpenSource(std::string& format);
    int OpenContainer();
    int StartSingleFile();
    // A disc image with UDF is read through its UDF tree, which libarchive has no reader for.
    int StartUdf();
    int NextUdfEntry();
    // Reads what is left of the compressed stream: its checksums come at the end.
    int CheckStreamEnd();
    int Damaged(const std::string& reason);
    // Damage the reader reported: the stream's own reason first, then the reader's.
    int ReaderDamaged(const char* fallback);
    bool IsSymbolTable() const;

    int ReadData(twlib::OutputFile* out);
    int Extract(const std::string& destination);
    int ExtractFile(const std::string& relPath);
    int ExtractHardLink(const std::string& relPath);
    void ApplyFolderTimes();
    // Where an entry extracted before was written: another name when both were kept.
    std::string WrittenAs(const std::string& relPath) const;
    void Written(const std::string& relPath, const std::string& written);

    static long ReadFromStream(archive*, void* session, const void** block);
    void Record(const void* block, long size);

    std::string path_;
    bool extractMode_;
    bool overwrite_ = true;
    bool keepBoth_ = false;
    std::string writtenName_;
    std::unique_ptr<StreamSource> stream_;
    std::optional<FileIdentity> identity_;
    // The stream as a listing pass decompresses it, kept for the extraction pass when sound.
    int recordFd_ = -1;
    off_t recorded_ = 0;
    bool recordComplete_ = false;
    // The kept stream an extraction pass reads instead of decompressing.
    int keptFd_ = -1;
    archive* reader_ = nullptr;
    archive_entry* entry_ = nullptr;
    // A UDF image: its reader, and the entry it gave last in libarchive's form, so that every
    // entry is written the same way.
    std::unique_ptr<udf::Reader> udf_;
    archive_entry* udfEntry_ = nullptr;

    // A compressed file that holds no archive: its one entry.
    bool single_ = false;
    std::string singleName_;
    std::time_t singleTime_ = -1;
    bool singleHeaderGiven_ = false;

    bool headerWaiting_ = false; // the first header, read when opening
    bool headerRead_ = false;
    bool dataPending_ = false;
    bool atEnd_ = false;
    bool streamChecked_ = false;
    bool failed_ = false;
    bool writeFailed_ = false;
    std::string error_;

    std::unique_ptr<twlib::DestinationFolder> destination_;
    std::string destinationPath_;
    std::vector<FolderTime> folderTimes_;
    // What this handle extracted: data a later hard link brings may fill them again.
    std::unordered_set<std::string> created_;
    // The names hard-linked to each extracted file, by that file.
    std::unordered_map<std::string, std::vector<std::string>> linkedNames_;
    // The entries written under another name than their own, by their own.
    std::unordered_map<std::string, std::string> renamed_;
};

} // namespace unpack
