/*
 * Handles one reported entry in one of two modes, test or extract, and tells the caller through
 * AfterEntry whether to go on, stop, reopen the reader or first supply the entry's data. Testing
 * reads a file's blocks into Staging, which may keep them, so that extraction can later put a kept
 * file into place without decoding it again. Extraction resolves the output path, asks
 * DecideTarget about an existing file, and writes folders, links or files through the destination.
 * Every failure is noted in run.result and printed as a row, and all reading of data starts in
 * StartData.
 */
#include "entry_processor.h"

#include "memory_limits.h"
#include "staging.h"
#include "target_policy.h"

#include <cerrno>
#include <optional>
#include <twlib/safe_path.h>

namespace unzip32 {
namespace {

// The central record's method number, where 0 means stored, is preferred over the reader's method
// text when a record was found.
bool IsStored(const EntryInfo& entry, const CentralRecord* record) {
    return record != nullptr ? record->method == 0 : entry.method == "uncompressed";
}

// Whatever ended the data of an entry, once the first block was good. While extracting, the
// entry's name goes with it: no other row speaks of that entry.
AfterEntry FinishWithDataError(RunContext& run, ZipReader& reader, ZipReader::Block block,
                               const EntryInfo* extracted = nullptr) {
    // Running out of memory stops the whole run and prints no row for the entry.
    if (block == ZipReader::Block::Memory) {
        run.result.Note(UZ_MEMORY);
        return AfterEntry::Stop;
    }
    // While extracting, the error goes into the entry's NotExtracted row; while testing, a CRC or
    // data-error row follows the Testing row already printed.
    const bool badCrc = block == ZipReader::Block::BadCrc;
    if (extracted != nullptr)
        run.printer.NotExtracted(
            extracted->name, badCrc ? Printer::BadCrcText(reader.ActualCrc(), reader.ExpectedCrc())
                                    : reader.Error());
    else if (badCrc)
        run.printer.BadCrc(reader.ActualCrc(), reader.ExpectedCrc());
    else
        run.printer.DataError(reader.Error());
    run.result.Note(UZ_BADDATA);
    run.dataErrors = true;
    // Only a Fatal block asks for Reopen; any other error lets the next entry be tried with the
    // same reader.
    return block == ZipReader::Block::Fatal ? AfterEntry::Reopen : AfterEntry::Continue;
}

// Checks what the entry declares, asks for its password and reads the first block. Returns
// false when the entry is done with: skipped for memory, password or method, or a failure.
bool StartData(RunContext& run, ZipReader& reader, const EntryInfo& entry,
               const CentralRecord* record, ZipReader::Block& first, const void*& data,
               std::size_t& size, AfterEntry& after) {
    // Defaulting to Continue means every false return except the Memory case lets the run go on.
    after = AfterEntry::Continue;
    // The declared-memory check needs the central record, so without one only the block read's own
    // Memory result can stop the entry.
    if (record != nullptr && !DeclaredMemoryWithinLimits(reader.Archive(), *record)) {
        run.printer.TooMuchMemory(entry.name);
        run.result.Note(UZ_MEMORY);
        return false;
    }
    // A refused password counts as missing, kept apart from a wrong one, which only the first
    // block read can reveal.
    if (entry.encrypted && run.passwords.AskFor(entry.name) == PasswordSource::Answer::Refused) {
        run.printer.PasswordSkipped(entry.name, false);
        ++run.missingPasswords;
        run.result.Note(UZ_PASSWORD);
        return false;
    }
    // The first block and its data are handed back, so the caller's loop starts with a block that
    // was already read.
    first = reader.ReadBlock(data, size);
    switch (first) {
    case ZipReader::Block::WrongPassword:
        run.printer.PasswordSkipped(entry.name, true);
        ++run.incorrectPasswords;
        run.result.Note(UZ_PASSWORD);
        return false;
    case ZipReader::Block::Unsupported:
        run.printer.Unsupported(entry.name);
        // A test that failed would keep the readable entries from being extracted at all.
        if (run.options.mode == Mode::Extract)
            run.result.Note(UZ_SKIPPED);
        return false;
    case ZipReader::Block::Memory:
        run.result.Note(UZ_MEMORY);
        after = AfterEntry::Stop;
        return false;
    // Data, End and the data errors return true; the caller's loop and FinishWithDataError deal
    // with them, and an empty entry's first block may already be End.
    default:
        return true;
    }
}

AfterEntry TestFile(RunContext& run, ZipReader& reader, const EntryInfo& entry,
                    const CentralRecord* record) {
    ZipReader::Block block{};
    const void* data = nullptr;
    std::size_t size = 0;
    AfterEntry after{};
    // Without a reader that decodes itself, the caller has to supply data first; this returns
    // before any password prompt or row.
    if (run.readerless && !reader.DecodesItself())
        return AfterEntry::NeedsData;
    if (!StartData(run, reader, entry, record, block, data, size, after))
        return after;
    run.printer.Testing(entry.name);
    Staging& staging = Staging::Instance();
    // Only unencrypted entries are begun in staging, which matches extraction, whose Find calls
    // skip encrypted entries.
    if (!entry.encrypted)
        staging.BeginEntry(run.ordinal, entry.name, entry.size);
    while (block == ZipReader::Block::Data) {
        staging.Append(data, size);
        block = reader.ReadBlock(data, size);
    }
    // Staging is told whether the data reached End; a CRC or data error passes false.
    staging.EndEntry(block == ZipReader::Block::End);
    if (block == ZipReader::Block::End) {
        run.printer.Ok();
        return AfterEntry::Continue;
    }
    return FinishWithDataError(run, reader, block);
}

// The entry's name in its line, or where keeping both put it, relative to the destination.
std::string WrittenName(const EntryInfo& entry, const std::string& path, const std::string* leaf) {
    // When no leaf was chosen, or the leaf leaves the path unchanged, the row shows the archive's
    // name; otherwise it shows the path carrying the keep-both leaf.
    if (leaf == nullptr || path == twlib::WithLeaf(path, *leaf))
        return entry.name;
    return twlib::WithLeaf(path, *leaf);
}

AfterEntry CannotCreate(RunContext& run, const EntryInfo& entry, int error,
                        ZipReader::Block lastBlock) {
    run.printer.CannotCreate(entry.name, error);
    run.result.Note(UZ_WRITEFAILED);
    // Also on a full disk: each later entry gets its own row, and a smaller one may still fit.
    return lastBlock == ZipReader::Block::Fatal ? AfterEntry::Reopen : AfterEntry::Continue;
}

AfterEntry KeptExisting(RunContext& run, const EntryInfo& entry, bool becauseNewer) {
    run.printer.TargetKept(entry.name, becauseNewer);
    run.result.Note(UZ_SKIPPED);
    return AfterEntry::Continue;
}

// An entry the test kept goes into place without being decoded again; nothing when it has to
// be decoded after all (its nameless file lies on another file system than the folder).
std::optional<AfterEntry> PlaceKept(RunContext& run, const EntryInfo& entry,
                                    const CentralRecord* record, const std::string& path,
                                    bool replace, const Staging::Kept& kept) {
    std::string leaf;
    const int error = Staging::Instance().Place(run.ordinal, kept, *run.destination, path, replace,
                                                run.options.keepBoth, entry.modified, leaf);
    // Only EXDEV with a nameless file gives nullopt, so the caller decodes again; EXDEV without
    // one becomes a CannotCreate row.
    if (error == EXDEV && kept.file != nullptr)
        return std::nullopt;
    // When not replacing, EEXIST means the name was taken by the time of placing, so the existing
    // file counts as kept.
    if (error == EEXIST && !replace)
        return KeptExisting(run, entry, false);
    // Passing End makes CannotCreate return Continue, because no reader state is involved here.
    if (error)
        return CannotCreate(run, entry, error, ZipReader::Block::End);
    // An empty leaf means Place used the path as given.
    run.printer.Writing(WrittenName(entry, path, leaf.empty() ? nullptr : &leaf),
                        IsStored(entry, record));
    return AfterEntry::Continue;
}

// Keeping every existing file, with no times to compare and nobody to ask: creating the name
// decides, and a look before it would spare no decoding to data a test kept.
bool CreationDecides(const RunOptions& options) {
    // For example, with no option set, creating the name decides at once; with onlyNewer set,
    // DecideTarget must compare times before anything is placed.
    return !options.alwaysOverwrite && !options.onlyNewer && !options.freshen &&
           !options.promptToOverwrite;
}

// The entry's row is printed only once the file stands complete under its name.
AfterEntry ExtractFile(RunContext& run, ZipReader& reader, const EntryInfo& entry,
                       const CentralRecord* record, const std::string& path, bool replace) {
    Staging::Kept kept;
    // A kept copy is tried first; a nullopt from PlaceKept falls through to decoding.
    if (!entry.encrypted && Staging::Instance().Find(run.ordinal, entry.name, entry.size, kept))
        if (const auto after = PlaceKept(run, entry, record, path, replace, kept))
            return *after;
    if (run.readerless && !reader.DecodesItself())
        return AfterEntry::NeedsData;
    ZipReader::Block block{};
    const void* data = nullptr;
    std::size_t size = 0;
    AfterEntry after{};
    if (!StartData(run, reader, entry, record, block, data, size, after))
        return after;
    twlib::OutputFile out;
    // The first block is passed on, so a Fatal first block still makes CannotCreate ask for
    // Reopen.
    if (const int error = run.destination->BeginFile(path, replace, out))
        return CannotCreate(run, entry, error, block);
    if (run.options.keepBoth)
        out.KeepBoth();
    while (block == ZipReader::Block::Data) {
        // A failed write ends the entry at once with the current block, so the rest of its data is
        // left unread.
        if (const int error = out.Write(data, size))
            return CannotCreate(run, entry, error, block);
        block = reader.ReadBlock(data, size);
    }
    if (block != ZipReader::Block::End)
        return FinishWithDataError(run, reader, block, &entry);
    // Committing only after End is reached is what lets no row print until the file stands
    // complete under its name.
    const int error = out.Commit(entry.modified);
    if (error == EEXIST && !replace)
        return KeptExisting(run, entry, false);
    if (error)
        return CannotCreate(run, entry, error, block);
    run.printer.Writing(WrittenName(entry, path, &out.Leaf()), IsStored(entry, record));
    return AfterEntry::Continue;
}

AfterEntry ExtractLink(RunContext& run, const EntryInfo& entry, const CentralRecord* record,
                       const std::string& path, bool replace) {
    std::string keptBothAs;
    const int error = run.destination->CreateSymlink(path, entry.linkTarget, replace,
                                                     run.options.keepBoth ? &keptBothAs : nullptr);
    if (error == EEXIST && !replace)
        return KeptExisting(run, entry, false);
    // CreateSymlink's EPERM is reported as an unsafe path and a skip, not as a failed write.
    if (error == EPERM) {
        run.printer.UnsafePath(entry.name);
        run.result.Note(UZ_SKIPPED);
    } else if (error != 0) {
        return CannotCreate(run, entry, error, ZipReader::Block::End);
    } else {
        run.printer.Writing(WrittenName(entry, path, keptBothAs.empty() ? nullptr : &keptBothAs),
                            IsStored(entry, record));
    }
    return AfterEntry::Continue;
}

AfterEntry ExtractFolder(RunContext& run, const EntryInfo& entry, const std::string& path) {
    // With folder recreation off, folder entries print no row and note nothing.
    if (!run.options.recreateFolders)
        return AfterEntry::Continue;
    if (const int error = run.destination->MakeFolders(path))
        return CannotCreate(run, entry, error, ZipReader::Block::End);
    run.printer.Creating(entry.name);
    return AfterEntry::Continue;
}

AfterEntry Extract(RunContext& run, ZipReader& reader, const EntryInfo& entry,
                   const CentralRecord* record) {
    const auto path = OutputPathFor(entry.name, run.options);
    // A folder entry naming the destination itself has no output path, yet it passes silently
    // instead of being reported as unsafe.
    if (!path && entry.isFolder && twlib::NamesDestinationItself(entry.name))
        return AfterEntry::Continue;
    if (!path) {
        run.printer.UnsafePath(entry.name);
        run.result.Note(UZ_SKIPPED);
        return AfterEntry::Continue;
    }
    if (entry.isFolder)
        return ExtractFolder(run, entry, *path);
    Staging::Kept kept;
    // Links and encrypted entries are never looked up in staging, so they always go through
    // DecideTarget or CreateSymlink.
    const bool isKept = !entry.isLink && !entry.encrypted &&
                        Staging::Instance().Find(run.ordinal, entry.name, entry.size, kept);
    // Kept files and links need no data from the reader, so only the other entries ask for it.
    if (!isKept && !entry.isLink && run.readerless && !reader.DecodesItself())
        return AfterEntry::NeedsData;
    // When creation decides, placing with replace false skips DecideTarget; an existing file then
    // comes back as EEXIST and is kept.
    if (isKept && CreationDecides(run.options))
        if (const auto after = PlaceKept(run, entry, record, *path, false, kept))
            return *after;
    const auto decision = DecideTarget(run.options, *run.destination, *path, entry.modified,
                                       run.functions, entry.name);
    switch (decision) {
    case TargetDecision::SkipQuietly:
        return AfterEntry::Continue;
    case TargetDecision::KeepExisting:
    case TargetDecision::KeepNewer:
        return KeptExisting(run, entry, decision == TargetDecision::KeepNewer);
    default:
        break;
    }
    // Past the switch, only Replace overwrites; any other remaining decision creates the name
    // anew.
    const bool replace = decision == TargetDecision::Replace;
    if (entry.isLink)
        return ExtractLink(run, entry, record, *path, replace);
    return ExtractFile(run, reader, entry, record, *path, replace);
}

} // namespace

AfterEntry ProcessEntry(RunContext& run, ZipReader& reader, const EntryInfo& entry,
                        const CentralRecord* record) {
    if (run.options.mode == Mode::Extract)
        return Extract(run, reader, entry, record);
    // Testing has no data to check for folders and links, so their Testing and Ok rows print at
    // once.
    if (entry.isFolder || entry.isLink) {
        run.printer.Testing(entry.name);
        run.printer.Ok();
        return AfterEntry::Continue;
    }
    return TestFile(run, reader, entry, record);
}

} // namespace unzip32
