#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twlib {

class OutputFile;

// A file's modification time as an archive gives it; seconds of -1 leave the time the system
// gives the file. From seconds alone for the formats that keep no finer time.
struct FileTime {
    FileTime(std::time_t s = -1, long ns = 0) : seconds(s), nanoseconds(ns) {} // NOLINT: implicit
    std::time_t seconds;
    long nanoseconds;
};

// Where writing a file failed: starting it, writing its data, or giving it its name.
enum class WriteStep { Begin, Write, Commit };

// A folder kept open; closed when the last of the folder's cache and the files written into it
// lets it go, so that neither has to duplicate the descriptor.
struct OpenFolder {
    explicit OpenFolder(int folderFd) : fd(folderFd) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const int fd;
};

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
    // The folders above relPath that do not exist yet, outermost first: what an entry that may
    // fail would leave behind, for RemoveEmptyFolder to take again.
    std::vector<std::string> MissingFoldersAbove(std::string_view relPath) const;
    // Modification time of an existing entry, or -1.
    std::time_t ModificationTime(std::string_view relPath) const;

    // Starts writing relPath: the data goes to a file without a name in relPath's folder (a
    // named temporary beside it where the file system has no such files) that Commit puts in
    // place, so neither a failed entry nor a killed process leaves half a file anywhere. Whether
    // the name exists is decided by Commit, when the name is created: EEXIST without overwrite,
    // EISDIR for a directory in the way. Callers that want to spare the decoding ask Exists.
    int BeginFile(std::string_view relPath, bool overwrite, OutputFile& out);

    // Writes data that is all at hand straight under relPath when that name is free, in one go
    // with its modification time (when not -1): the name is created exclusively, so EEXIST
    // says it is taken and nothing was changed. A failed write takes the name away again.
    // `leaf` receives the name. Spares BeginFile's nameless file, whose creation and linking
    // cost the kernel more, at the price that a process killed in the middle of the one write
    // leaves the file short under its name.
    int WriteNewFile(std::string_view relPath, const void* data, std::size_t size,
                     FileTime modificationTime, std::string& leaf, WriteStep& failedAt);

    // Starts a file with neither name nor folder in the destination's file system, for data that
    // may never be kept; PlaceFile later gives it a folder and a name for Commit. Only where the
    // file system has nameless files: a named temporary could outlive a killed process.
    int BeginNamelessFile(OutputFile& out);
    // Readies a file from BeginNamelessFile for Commit under relPath, as BeginFile would have;
    // EXDEV when relPath's folder lies on another file system than the file.
    int PlaceFile(std::string_view relPath, bool overwrite, OutputFile& out);

    // Creates a symbolic link; targets that could resolve outside the destination give EPERM.
    // With keptBothAs a taken name is kept and the link gets the first free numbered name
    // (NumberedName), which keptBothAs receives, as OutputFile::KeepBoth does for files.
    int CreateSymlink(std::string_view relPath, std::string_view target, bool overwrite,
                      std::string* keptBothAs = nullptr);
    // Creates relPath as a hard link to the regular file at existingPath (both SafeRelativePath
    // results): a link in the way is never followed, anything else gives EPERM.
    int CreateHardLink(std::string_view relPath, std::string_view existingPath, bool overwrite,
                       std::string* keptBothAs = nullptr);
    // Opens the regular file at relPath for reading without following links; the fd or -errno.
    int OpenForReading(std::string_view relPath) const;
    // Sets the modification time of what relPath names (a link itself, never what it names).
    int SetModificationTime(std::string_view relPath, std::time_t seconds, long nanoseconds);

private:
    // Opens the folder that holds relPath's last part; creates missing folders when asked.
    // parentFd stays owned by the folders kept open: valid until the next call, or as long as
    // `held` is kept when asked for.
    int OpenParent(std::string_view relPath, bool create, int& parentFd, std::string& leaf,
                   std::shared_ptr<const OpenFolder>* held = nullptr) const;
    bool TargetStaysPhysicallyInside(std::string_view relPath, std::string_view target) const;
    void CloseOpenFolders() const;

    int rootFd_ = -1;
    int openError_ = 0;
    std::size_t blockSize_ = 0; // the file system's, for the files' holes; 0 when unknown
    // Looks a folder up by a view of its path, without making a string of it.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };
    // The folders entries went to lately, open: walking the chain again for each entry costs a
    // system call per component.
    mutable std::unordered_map<std::string, std::shared_ptr<const OpenFolder>, PathHash,
                               std::equal_to<>>
        openFolders_;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Writes on from where the last Write ended. Here and in WriteAt, whole file-system blocks
    // of zeros past the file's end so far are left as holes: the file reads the same, and
    // neither the copy nor the disk blocks are paid for them.
    int Write(const void* data, std::size_t size);
    // Writes at an offset: the gaps a sparse entry leaves stay holes.
    int WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Makes the file at least `size` bytes long, the rest a hole.
    int ExtendTo(std::uint64_t size);
    // Lets whoever may read the file run it too, as an archive's executable entry was.
    int MakeExecutable();
    // Sets the modification time (when not -1) and gives the file its name. EEXIST when the
    // name exists and overwriting was not asked for; the file then stays unfinished, so the
    // caller may AllowOverwrite and commit again, or drop it.
    int Commit(std::time_t modificationTime, long nanoseconds = 0);
    void AllowOverwrite() { overwrite_ = true; }
    // A taken name then keeps what holds it: Commit gives the file the first free name of
    // "NAME (2).EXT", "NAME (3).EXT", ..., each tried as it is created. Overwriting wins.
    void KeepBoth() { keepBoth_ = true; }
    // The name the file was given, without its folder; after KeepBoth it may differ from the
    // one asked for.
    const std::string& Leaf() const { return leaf_; }
    // Drops the unfinished file; also done by the destructor when not committed.
    void Discard();

private:
    friend class DestinationFolder;
    int LinkAnonymousFile();
    int TakeFreeName();
    int WriteWhole(std::uint64_t offset, const unsigned char* bytes, std::size_t size);
    // Gives the file the size its writes reached when zeros at their end were left as holes.
    int SettleSize();

    std::shared_ptr<const OpenFolder> parent_;
    int parentFd_ = -1; // parent_'s, while it is held
    int fd_ = -1;
    std::string tempName_; // empty while the file has no name
    std::string leaf_;
    bool overwrite_ = false;
    bool keepBoth_ = false;
    std::size_t blockSize_ = 0;  // no holes when 0
    std::uint64_t position_ = 0; // where Write goes on
    std::uint64_t end_ = 0;      // the size the writes reached, holes at the end included
    std::uint64_t sizeOnDisk_ = 0;
};

// "a.txt" as its n-th copy: "a (n).txt"; a leading dot starts no extension (".profile (2)").
std::string NumberedName(const std::string& leaf, int n);
// relPath with its last component replaced by leaf.
std::string WithLeaf(std::string_view relPath, const std::string& leaf);

} // namespace twlib
