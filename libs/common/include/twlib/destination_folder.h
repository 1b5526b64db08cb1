#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

namespace twlib {

class OutputFile;

// Everything a library writes goes through here. Every path is a SafeRelativePath result, and
// every step opens one component relative to the one before without following symbolic links,
// so neither a hostile name nor a link planted by an earlier entry can lead a write outside.
// Results are 0 or an errno value.
class DestinationFolder {
public:
    explicit DestinationFolder(const std::string& path);
    ~DestinationFolder();
    DestinationFolder(const DestinationFolder&) = delete;
    DestinationFolder& operator=(const DestinationFolder&) = delete;

    // 0 when the destination folder could be opened, else its errno.
    int OpenError() const { return openError_; }

    int MakeFolders(std::string_view relPath);
    // Removes relPath when it is an empty folder: undoes folders made for an entry that failed.
    int RemoveEmptyFolder(std::string_view relPath);
    bool Exists(std::string_view relPath) const;
    // Modification time of an existing entry, or -1.
    std::time_t ModificationTime(std::string_view relPath) const;

    // Starts writing relPath: the data goes to a file without a name in relPath's folder (a
    // named temporary beside it where the file system has no such files) that Commit puts in
    // place, so neither a failed entry nor a killed process leaves half a file anywhere. Whether
    // the name exists is decided by Commit, when the name is created: EEXIST without overwrite,
    // EISDIR for a directory in the way. Callers that want to spare the decoding ask Exists.
    int BeginFile(std::string_view relPath, bool overwrite, OutputFile& out);

    // Starts a file with neither name nor folder in the destination's file system, for data that
    // may never be kept; PlaceFile later gives it a folder and a name for Commit. Only where the
    // file system has nameless files: a named temporary could outlive a killed process.
    int BeginNamelessFile(OutputFile& out);
    // Readies a file from BeginNamelessFile for Commit under relPath, as BeginFile would have.
    int PlaceFile(std::string_view relPath, bool overwrite, OutputFile& out);

    // Creates a symbolic link; targets that could resolve outside the destination give EPERM.
    int CreateSymlink(std::string_view relPath, std::string_view target, bool overwrite);
    // Creates relPath as a hard link to the regular file at existingPath (both SafeRelativePath
    // results): a link in the way is never followed, anything else gives EPERM.
    int CreateHardLink(std::string_view relPath, std::string_view existingPath, bool overwrite);
    // Opens the regular file at relPath for reading without following links; the fd or -errno.
    int OpenForReading(std::string_view relPath) const;

private:
    // Opens the folder that holds relPath's last part; creates missing folders when asked.
    // parentFd stays owned by the folders kept open: valid until the next call.
    int OpenParent(std::string_view relPath, bool create, int& parentFd, std::string& leaf) const;
    bool TargetStaysPhysicallyInside(std::string_view relPath, std::string_view target) const;
    void CloseOpenFolders() const;

    int rootFd_ = -1;
    int openError_ = 0;
    // The folders entries went to lately, open: walking the chain again for each entry costs a
    // system call per component.
    mutable std::unordered_map<std::string, int> openFolders_;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Write(const void* data, std::size_t size);
    // Sets the modification time (when not -1) and gives the file its name. EEXIST when the
    // name exists and overwriting was not asked for; the file then stays unfinished, so the
    // caller may AllowOverwrite and commit again, or drop it.
    int Commit(std::time_t modificationTime);
    void AllowOverwrite() { overwrite_ = true; }
    // Drops the unfinished file; also done by the destructor when not committed.
    void Discard();

private:
    friend class DestinationFolder;
    int LinkAnonymousFile();

    int parentFd_ = -1;
    int fd_ = -1;
    std::string tempName_; // empty while the file has no name
    std::string leaf_;
    bool overwrite_ = false;
};

} // namespace twlib
