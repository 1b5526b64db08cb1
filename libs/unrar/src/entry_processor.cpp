#include "entry_processor.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <twlib/safe_path.h>
#include <unistd.h>
#include <vector>

namespace unrar {
namespace {

struct Target {
    std::string folder;
    std::string relative;
};

std::optional<Target> TargetOf(const WalkedEntry& entry, const char* destFolder,
                               const char* destName) {
    if (destName != nullptr && *destName != 0) {
        const std::string path = destName;
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return Target{"", path};
        if (slash + 1 == path.size())
            return std::nullopt;
        return Target{path.substr(0, slash + 1), path.substr(slash + 1)};
    }
    auto relative = twlib::SafeRelativePath(entry.header.name);
    if (!relative)
        return std::nullopt;
    return Target{destFolder ? destFolder : "", *relative};
}

// The destination refuses ".." over folders that do not exist yet, so a link that stays inside
// by its text gets its own folders first.
int CreateLink(twlib::DestinationFolder& destination, const std::string& relative,
               std::string target, bool overwrite, std::string* keptBothAs) {
    for (auto& c : target)
        if (c == '\\')
            c = '/';
    if (!twlib::LinkTargetStaysInside(relative, target))
        return ERAR_ECREATE;
    const auto slash = relative.rfind('/');
    if (slash != std::string::npos && destination.MakeFolders(relative.substr(0, slash)))
        return ERAR_ECREATE;
    const int error = destination.CreateSymlink(relative, target, overwrite, keptBothAs);
    return error == EEXIST && !overwrite ? ERAR_EXISTS : error ? ERAR_ECREATE : ERAR_SUCCESS;
}

} // namespace

twlib::DestinationFolder& EntryProcessor::DestinationFor(const std::string& folder) {
    if (!destination_ || destinationPath_ != folder || destination_->OpenError()) {
        destination_ = std::make_unique<twlib::DestinationFolder>(folder);
        destinationPath_ = folder;
    }
    return *destination_;
}

int EntryProcessor::Forward(const void* data, std::size_t size) const {
    if (dataCallback_ == nullptr)
        return ERAR_SUCCESS;
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    while (size > 0) {
        const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
        if (dataCallback_(bytes, piece) == 0)
            return ERAR_UNKNOWN;
        bytes += piece;
        size -= static_cast<std::size_t>(piece);
    }
    return ERAR_SUCCESS;
}

int EntryProcessor::Test(const WalkedEntry& entry, std::uint64_t ordinal,
                         twlib::EntryStaging* keep) {
    if (entry.header.folder)
        return ERAR_SUCCESS;
    if (const int result = decoder_.Prepare(entry))
        return result;
    if (entry.header.link) {
        std::string target;
        return decoder_.LinkTarget(entry, target);
    }
    if (entry.header.otherLink)
        return ERAR_SUCCESS;
    if (keep == nullptr || entry.header.sizeUnknown)
        return decoder_.Decode(
            entry, [this](const void* data, std::size_t size) { return Forward(data, size); });
    keep->BeginEntry(ordinal, entry.header.name, entry.header.unpSize);
    const int result = decoder_.Decode(entry, [&](const void* data, std::size_t size) {
        keep->Append(data, size);
        return Forward(data, size);
    });
    keep->EndEntry(result == ERAR_SUCCESS);
    return result;
}

int EntryProcessor::Extract(const WalkedEntry& entry, const char* destFolder, const char* destName,
                            std::uint64_t ordinal, twlib::EntryStaging* kept) {
    writtenName_.clear();
    const auto target = TargetOf(entry, destFolder, destName);
    if (!target && entry.header.folder && twlib::NamesDestinationItself(entry.header.name))
        return ERAR_SUCCESS;
    if (!target)
        return ERAR_ECREATE;
    twlib::DestinationFolder& destination = DestinationFor(target->folder);
    if (destination.OpenError())
        return ERAR_ECREATE;
    // A link to a folder carries the folder flag as well: it is made as the link. Junctions
    // name a volume path of the system that made them, which stays out of the destination.
    const bool linkInHeader = entry.header.link && !entry.header.linkTarget.empty();
    if (entry.header.folder && !linkInHeader)
        return destination.MakeFolders(target->relative) ? ERAR_ECREATE : ERAR_SUCCESS;
    if (entry.header.otherLink)
        return ExtractReference(entry.header, destination, target->relative);
    if (const int result = decoder_.Prepare(entry))
        return result;
    if (entry.header.link) {
        std::string linkTarget;
        if (const int result = decoder_.LinkTarget(entry, linkTarget))
            return result;
        std::string leaf;
        const int result = CreateLink(destination, target->relative, linkTarget, Overwrites(),
                                      keepBoth_ ? &leaf : nullptr);
        if (result == ERAR_SUCCESS)
            writtenName_ = keepBoth_ ? twlib::WithLeaf(target->relative, leaf) : target->relative;
        return result;
    }
    // What the caller's data callback would have seen passes no more: it gets the decoding.
    twlib::EntryStaging::Kept found;
    if (kept != nullptr && dataCallback_ == nullptr &&
        kept->Find(ordinal, entry.header.name, entry.header.unpSize, found)) {
        const auto placed = PlaceKept(destination, target->relative, entry.header.mtime, found);
        kept->Forget(ordinal);
        if (placed)
            return *placed;
    }
    return WriteFile(destination, target->relative, entry.header.mtime, entry.header.encrypted,
                     [&](const EntryDecoder::Sink& sink) { return decoder_.Decode(entry, sink); });
}

int EntryProcessor::WriteFile(twlib::DestinationFolder& destination, const std::string& relative,
                              std::time_t mtime, bool encrypted,
                              const std::function<int(const EntryDecoder::Sink&)>& produce) {
    // A wrong password may only show at the end of the data: what was made for it goes again.
    const auto missingFolders =
        encrypted ? destination.MissingFoldersAbove(relative) : std::vector<std::string>{};
    twlib::OutputFile output;
    if (const int error = destination.BeginFile(relative, Overwrites(), output)) {
        errno = error;
        return ERAR_ECREATE;
    }
    if (keepBoth_)
        output.KeepBoth();
    int writeError = 0;
    const int result = produce([&](const void* data, std::size_t size) {
        if (const int stop = Forward(data, size))
            return stop;
        writeError = output.Write(data, size);
        return writeError ? ERAR_EWRITE : ERAR_SUCCESS;
    });
    if (result != ERAR_SUCCESS) {
        output.Discard();
        for (auto folder = missingFolders.rbegin(); folder != missingFolders.rend(); ++folder)
            destination.RemoveEmptyFolder(*folder);
        errno = writeError;
        return result;
    }
    return Finish(output, relative, mtime);
}

std::optional<int> EntryProcessor::PlaceKept(twlib::DestinationFolder& destination,
                                             const std::string& relative, std::time_t mtime,
                                             const twlib::EntryStaging::Kept& kept) {
    if (kept.file == nullptr)
        return WriteFile(destination, relative, mtime, false, [&](const EntryDecoder::Sink& sink) {
            return sink(kept.memory, kept.size);
        });
    // Whatever fails here is met again, and reported, by decoding as before.
    twlib::OutputFile& output = *kept.file;
    if (destination.PlaceFile(relative, Overwrites(), output) != 0)
        return std::nullopt;
    if (keepBoth_)
        output.KeepBoth();
    return Finish(output, relative, mtime);
}

int EntryProcessor::Finish(twlib::OutputFile& output, const std::string& relative,
                           std::time_t mtime) {
    const int error = output.Commit(mtime);
    if (error == EEXIST && !Overwrites())
        return ERAR_EXISTS;
    if (error == 0)
        writtenName_ = twlib::WithLeaf(relative, output.Leaf());
    errno = error;
    // A name the file system refuses is a file that cannot be created, as a folder in its way is.
    if (error == EISDIR || error == ENAMETOOLONG)
        return ERAR_ECREATE;
    return error ? ERAR_ECLOSE : ERAR_SUCCESS;
}

// Hard links and file copies name an entry extracted before them, by its name in the archive.
int EntryProcessor::ExtractReference(const EntryHeader& header,
                                     twlib::DestinationFolder& destination,
                                     const std::string& relative) {
    const auto existing = twlib::SafeRelativePath(header.linkTarget);
    if (!existing)
        return ERAR_ECREATE;
    if (header.redirection == Redirection::HardLink) {
        std::string leaf;
        const int error = destination.CreateHardLink(relative, *existing, Overwrites(),
                                                     keepBoth_ ? &leaf : nullptr);
        if (error == EEXIST && !Overwrites())
            return ERAR_EXISTS;
        if (error == 0)
            writtenName_ = keepBoth_ ? twlib::WithLeaf(relative, leaf) : relative;
        return error ? ERAR_ECREATE : ERAR_SUCCESS;
    }
    if (header.redirection != Redirection::FileCopy)
        return ERAR_ECREATE;
    const int fd = destination.OpenForReading(*existing);
    if (fd < 0)
        return ERAR_ECREATE;
    const int result =
        WriteFile(destination, relative, header.mtime, false, [fd](const EntryDecoder::Sink& sink) {
            std::vector<char> buffer(256 * 1024);
            for (;;) {
                const ssize_t got = read(fd, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return got < 0 ? ERAR_EREAD : ERAR_SUCCESS;
                if (const int stop = sink(buffer.data(), static_cast<std::size_t>(got)))
                    return stop;
            }
        });
    close(fd);
    return result;
}

} // namespace unrar
