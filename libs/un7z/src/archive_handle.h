#pragma once

#include "aes_key.h"
#include "archive_database.h"
#include "coders/in_stream.h"
#include "un7z.h"
#include "volume_set.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <twlib/destination_folder.h>
#include <twlib/kept_entries.h>

namespace un7z {

// One open archive: its volumes, its header once read, and the solid block being decoded.
class ArchiveHandle {
public:
    // UN7Z_SUCCESS, UN7Z_EOPEN or UN7Z_BAD_ARCHIVE.
    int Open(const std::string& path, unsigned mode);
    int ReadHeader(Un7zHeaderData& header);
    int ProcessFile(int operation, const char* destination);

    void SetVolumeCallback(UN7ZCHANGEVOLPROC callback) { volumeCallback_ = callback; }
    void SetPassword(const std::string& password) { keys_.SetPassword(password); }
    void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
    void SetKeepBoth(bool keepBoth) { keepBoth_ = keepBoth; }
    void SetReplaceCallback(UN7ZREPLACEPROC callback) { replaceCallback_ = callback; }
    // The path the last UN7Z_EXTRACT wrote its entry under; "" when it wrote nothing.
    const std::string& WrittenName() const { return writtenName_; }
    // Another pass over the entries, from the header already read.
    void Rewind();
    // Whether a test with a destination keeps what it decodes for the extraction after it.
    void SetStaging(bool on);

    // The bytes of an entry's data, in order, for testing (`sink` may be empty) and extraction.
    using Sink = std::function<int(const std::uint8_t* data, std::size_t size)>;

private:
    int FindSignature();
    int Load();
    int LoadHeaderBytes(std::vector<std::uint8_t>& bytes);
    int DecodeEncodedHeader(std::vector<std::uint8_t>& bytes, bool& encrypted);
    bool PackStreamsInside(const StreamsInfo& streams) const;
    int Decode(const FileEntry& file, const Sink& sink);
    int PositionAt(const FileEntry& file);
    int Test(std::size_t index, const FileEntry& file, const char* destination);
    int Extract(std::size_t index, const FileEntry& file, const char* destination);
    int WriteFile(twlib::DestinationFolder& folder, const std::string& relative,
                  const FileEntry& file);
    // The entry's data as the test kept it (or an empty file), put in place; nothing when it
    // has to be decoded.
    std::optional<int> PlaceKept(std::size_t index, twlib::DestinationFolder& folder,
                                 const std::string& relative, const FileEntry& file);
    // A link's target as the test kept it, if it did.
    bool KeptTarget(std::size_t index, const FileEntry& file, std::string& target);
    twlib::DestinationFolder& DestinationFor(const char* folder);
    // Whether what holds the entry's name goes: only ever asked once the name is known taken.
    bool ReplacesTaken(const FileEntry& file) const;

    VolumeSet volumes_;
    unsigned mode_ = UN7Z_OM_LIST;
    std::uint64_t base_ = 0; // where the signature header lies: after a self-extractor's stub
    UN7ZCHANGEVOLPROC volumeCallback_ = nullptr;
    AesKeys keys_;
    bool overwrite_ = true;
    bool keepBoth_ = false;
    UN7ZREPLACEPROC replaceCallback_ = nullptr;
    std::string writtenName_;

    bool loaded_ = false;
    ArchiveDatabase database_;
    std::vector<std::size_t> firstSubStream_; // per folder
    std::size_t next_ = 0;
    std::optional<std::size_t> current_;

    // The solid block being decoded, and the next of its files that the stream stands at.
    InStreamPtr stream_;
    std::size_t streamFolder_ = 0;
    std::uint32_t streamNext_ = 0;
    // Decoded data on its way to the CRC and the file; one for the archive, as solid blocks of
    // small files would otherwise take a fresh one for every file.
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1 << 18);

    std::unique_ptr<twlib::DestinationFolder> destination_;
    std::string destinationPath_;

    // What a test kept, and for which destination.
    bool staging_ = false;
    twlib::KeptEntries kept_;
    std::string keptFor_;
};

} // namespace un7z
