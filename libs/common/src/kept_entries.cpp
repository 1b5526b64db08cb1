/*
 * Keeps the checked data of archive entries, each in a slice of one memory buffer or in a nameless
 * file of the destination, so a later pass can place it without decoding again. BeginEntry picks
 * where an entry goes under the memory and file budgets, Append fills it, and EndEntry records it
 * only when it is good and complete. Records stay sorted by ordinal for Lookup. Find hands a kept
 * entry out, and Place writes it under its name.
 */
#include "twlib/kept_entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace twlib {
namespace {

// Small entries cost less in memory than as files.
constexpr std::uint64_t kLargestInMemory = std::uint64_t{64} << 10;
// Descriptors left for everything else the process opens, and a bound on the kept files, each
// of which holds some kernel memory while it stays open.
constexpr std::uint64_t kDescriptorsSpared = 64;
constexpr std::uint64_t kMostFilesKept = 32768;

// An unset or empty variable, or one with anything after its digits such as "12k", gives the
// fallback.
std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = name != nullptr ? std::getenv(name) : nullptr;
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' ? value : fallback;
}

std::uint64_t DescriptorsForFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // Raises the soft descriptor limit to the hard one, keeping the old limit if that is refused.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const std::uint64_t usable = limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : limit.rlim_cur / 2;
    // Half the limit, less the spared descriptors, capped: a soft limit of 1024 raised to 4096
    // gives 2048 - 64 = 1984 files, a limit of 128 or less gives 0, and a very high one gives
    // 32768.
    return usable > kDescriptorsSpared ? std::min(usable - kDescriptorsSpared, kMostFilesKept) : 0;
}

} // namespace

KeepingBudgets KeepingBudgets::Read(const char* memoryVariable, const char* filesVariable,
                                    std::uint64_t memory) {
    KeepingBudgets budgets;
    budgets.memory = EnvironmentNumber(memoryVariable, memory);
    const std::uint64_t descriptors = DescriptorsForFiles();
    // The environment can lower the file budget but never raise it past what descriptors allow.
    budgets.files = std::min(EnvironmentNumber(filesVariable, descriptors), descriptors);
    return budgets;
}

void KeptEntries::SetBudgets(const KeepingBudgets& budgets) {
    // Clearing first drops the buffer, which was sized to the old memory budget.
    Clear();
    budgets_ = budgets;
}

void KeptEntries::Clear() {
    entries_.clear();
    memory_.reset();
    memoryUsed_ = 0;
    filesOpen_ = 0;
    Abandon();
}

void KeptEntries::Abandon() {
    target_ = Target::None;
    current_.file.reset();
}

void KeptEntries::BeginEntry(DestinationFolder& destination, std::uint64_t ordinal,
                             std::uint64_t size, std::size_t tag, bool memoryOnly) {
    Abandon();
    // Ordinals must rise: an entry at or before the last kept one drops everything, which keeps
    // entries_ sorted for Lookup.
    if (!entries_.empty() && entries_.back().ordinal >= ordinal)
        Clear();
    current_.ordinal = ordinal;
    current_.tag = tag;
    current_.size = size;
    written_ = 0;
    // The records count against the memory budget too: an archive of a million empty files
    // would otherwise keep a record of each, and none of their data.
    const std::uint64_t records = (entries_.size() + 1) * sizeof(Entry);
    // Memory must hold the data plus every record: with 3 entries kept, a fourth counts 4 *
    // sizeof(Entry) bytes besides memoryUsed_ and its own size.
    if (size <= kLargestInMemory && memoryUsed_ + records + size <= budgets_.memory) {
        // The whole budget is allocated at the first memory entry, so offsets into it never move.
        if (memory_ == nullptr)
            memory_.reset(new char[budgets_.memory]);
        current_.offset = memoryUsed_;
        target_ = Target::Memory;
    } else if (!memoryOnly && filesOpen_ < budgets_.files) {
        // An entry too large for memory, or beyond its budget, gets a nameless file while the file
        // budget lasts. If none can be begun, target_ stays None and the entry's data is ignored.
        current_.file = std::make_unique<OutputFile>();
        if (destination.BeginNamelessFile(*current_.file) == 0)
            target_ = Target::File;
        else
            current_.file.reset();
    }
}

void KeptEntries::Append(const void* data, std::size_t size) {
    if (target_ == Target::None)
        return;
    // An entry whose data runs past its declared size is not kept: it is decoded again.
    if (written_ + size > current_.size) {
        Abandon();
        return;
    }
    // Writes land at the entry's offset plus what came before, and the size check above keeps them
    // inside its slice.
    if (target_ == Target::Memory)
        std::memcpy(memory_.get() + current_.offset + written_, data, size);
    else if (current_.file->Write(data, size) != 0) {
        Abandon();
        return;
    }
    written_ += size;
}

void KeptEntries::EndEntry(bool good) {
    if (target_ == Target::None)
        return;
    const Target target = target_;
    target_ = Target::None;
    // A failed or short entry is dropped. memoryUsed_ has not moved, so the next entry reuses its
    // memory slice.
    if (!good || written_ != current_.size) {
        current_.file.reset();
        return;
    }
    if (target == Target::Memory)
        memoryUsed_ += current_.size;
    else
        ++filesOpen_;
    entries_.push_back(std::move(current_));
    current_ = Entry{};
}

KeptEntries::Entry* KeptEntries::Lookup(std::uint64_t ordinal) {
    // Binary search, valid only because BeginEntry keeps ordinals ascending.
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), ordinal,
        [](const Entry& entry, std::uint64_t wanted) { return entry.ordinal < wanted; });
    return found != entries_.end() && found->ordinal == ordinal ? &*found : nullptr;
}

bool KeptEntries::Find(std::uint64_t ordinal, std::uint64_t size, std::size_t tag, Kept& kept) {
    Entry* entry = Lookup(ordinal);
    if (entry == nullptr || entry->size != size || entry->tag != tag)
        return false;
    kept.size = entry->size;
    kept.file = entry->file.get();
    kept.memory = kept.file == nullptr ? memory_.get() + entry->offset : nullptr;
    return true;
}

void KeptEntries::Forget(std::uint64_t ordinal) {
    if (Entry* entry = Lookup(ordinal); entry != nullptr && entry->file != nullptr) {
        entry->file.reset();
        // Memory entries stay. A file entry loses its file, and its size becomes the largest
        // value, so Find with any smaller size fails.
        entry->size = ~std::uint64_t{0};
    }
}

int KeptEntries::Place(std::uint64_t ordinal, const Kept& kept, DestinationFolder& destination,
                       std::string_view relPath, bool overwrite, bool keepBoth, FileTime modified,
                       std::string& leaf, Step& failedAt,
                       const std::function<bool()>& replaceTaken) {
    // Overwrite wins, and keeping both never asks. Otherwise replaceTaken runs only when a name
    // turns out to be taken.
    const auto replaces = [&] {
        return overwrite || (!keepBoth && replaceTaken && replaceTaken());
    };
    failedAt = Step::Begin;
    int error = 0;
    if (kept.file != nullptr) {
        error = destination.PlaceFile(relPath, overwrite, *kept.file);
        if (error == 0) {
            failedAt = Step::Commit;
            if (keepBoth)
                kept.file->KeepBoth();
            error = kept.file->Commit(modified.seconds, modified.nanoseconds);
            // When the name is taken and overwrite is off, replaces() is asked, and on yes the
            // commit is retried with overwriting allowed.
            if (error == EEXIST && !overwrite && replaces()) {
                kept.file->AllowOverwrite();
                error = kept.file->Commit(modified.seconds, modified.nanoseconds);
            }
            leaf = kept.file->Leaf();
        }
        // A file-held entry is placed at most once: it is forgotten whether or not placing worked.
        Forget(ordinal);
        return error;
    }
    // Under a free name the data goes straight in; a taken one is replaced, or kept beside,
    // through a nameless file, so that what holds it stays whole until the new file is.
    error = destination.WriteNewFile(relPath, kept.memory, kept.size, modified, leaf, failedAt);
    // Any result but a taken name, success included, ends here.
    if (error != EEXIST)
        return error;
    const bool replace = replaces();
    // Neither replacing nor keeping both leaves the taken name alone, reported as EEXIST at the
    // commit step.
    if (!replace && !keepBoth) {
        failedAt = Step::Commit;
        return EEXIST;
    }
    failedAt = Step::Begin;
    OutputFile out;
    if ((error = destination.BeginFile(relPath, replace, out)) != 0)
        return error;
    if (keepBoth)
        out.KeepBoth();
    failedAt = Step::Write;
    if ((error = out.Write(kept.memory, kept.size)) != 0)
        return error;
    failedAt = Step::Commit;
    error = out.Commit(modified.seconds, modified.nanoseconds);
    leaf = out.Leaf();
    return error;
}

} // namespace twlib
