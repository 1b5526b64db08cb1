#include "staging.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace unzip32 {
namespace {

// Small entries cost less in memory than as files; the whole stays within a budget that even
// an archive of many thousand small files leaves modest.
constexpr std::uint64_t kMemoryBudget = std::uint64_t{4} << 20;
constexpr std::uint64_t kLargestInMemory = std::uint64_t{64} << 10;
// Descriptors left for everything else the process opens, and a bound on the kept files, each
// of which holds some kernel memory while it stays open.
constexpr std::uint64_t kDescriptorsSpared = 64;
constexpr std::uint64_t kMostFilesKept = 32768;
// The test's walk is kept for archives of up to this many entries (some 100 bytes each).
constexpr std::size_t kMostEntriesWalked = 50000;

std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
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
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const std::uint64_t usable = limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : limit.rlim_cur / 2;
    return usable > kDescriptorsSpared ? std::min(usable - kDescriptorsSpared, kMostFilesKept) : 0;
}

} // namespace

Staging& Staging::Instance() {
    static Staging staging;
    return staging;
}

void Staging::ReadBudgets() {
    memoryBudget_ = EnvironmentNumber("UNZIP32_STAGING_MEMORY", kMemoryBudget);
    const std::uint64_t descriptors = DescriptorsForFiles();
    filesBudget_ = std::min(EnvironmentNumber("UNZIP32_STAGING_FILES", descriptors), descriptors);
}

void Staging::Enable(bool on) {
    Drop();
    enabled_ = on;
    if (on)
        ReadBudgets();
}

bool Staging::IdentityOf(const RunOptions& options, Identity& identity) {
    identity.destination = options.destination;
    return !options.destination.empty() &&
           ArchiveIdentity::Of(options.archivePath, identity.archive);
}

void Staging::Drop() {
    entries_.clear();
    walked_ = std::vector<EntryInfo>();
    walkedFiles_ = 0;
    walkWhole_ = false;
    wholeWalk_ = false;
    memory_.reset();
    destination_.reset();
    memoryUsed_ = 0;
    filesOpen_ = 0;
    active_ = false;
    kept_ = false;
    target_ = Target::None;
    current_.file.reset();
}

void Staging::BeginTest(const RunOptions& options) {
    Drop();
    if (!enabled_ || !IdentityOf(options, identity_))
        return;
    destination_ = std::make_unique<twlib::DestinationFolder>(options.destination);
    active_ = destination_->OpenError() == 0;
    walkWhole_ = active_ && options.includeNames.empty();
}

void Staging::SawEntry(const EntryInfo* entry) {
    if (!walkWhole_)
        return;
    if (entry == nullptr || walked_.size() >= kMostEntriesWalked) {
        walkWhole_ = false;
        walked_ = std::vector<EntryInfo>();
        return;
    }
    walked_.push_back(*entry);
    if (!entry->isFolder && !entry->isLink)
        ++walkedFiles_;
}

void Staging::UnseeLast() {
    if (!walkWhole_ || walked_.empty())
        return;
    if (!walked_.back().isFolder && !walked_.back().isLink)
        --walkedFiles_;
    walked_.pop_back();
}

void Staging::EndTest(bool passed) {
    target_ = Target::None;
    current_.file.reset();
    if (!passed || !active_ || entries_.empty()) {
        Drop();
        return;
    }
    active_ = false;
    kept_ = true;
    destination_.reset();
    wholeWalk_ = walkWhole_ && walkedFiles_ == entries_.size();
    if (!wholeWalk_)
        walked_ = std::vector<EntryInfo>();
}

bool Staging::BeginExtract(const RunOptions& options) {
    Identity identity;
    if (kept_ && IdentityOf(options, identity) && identity == identity_) {
        kept_ = false;
        active_ = true;
        return true;
    }
    Drop();
    return false;
}

void Staging::BeginEntry(std::uint64_t ordinal, const std::string& name, std::uint64_t size) {
    target_ = Target::None;
    if (!active_)
        return;
    current_.ordinal = ordinal;
    current_.nameHash = std::hash<std::string>{}(name);
    current_.size = size;
    written_ = 0;
    if (size <= kLargestInMemory && memoryUsed_ + size <= memoryBudget_) {
        if (memory_ == nullptr)
            memory_.reset(new char[memoryBudget_]);
        current_.offset = memoryUsed_;
        target_ = Target::Memory;
    } else if (filesOpen_ < filesBudget_) {
        current_.file = std::make_unique<twlib::OutputFile>();
        if (destination_->BeginNamelessFile(*current_.file) == 0)
            target_ = Target::File;
        else
            current_.file.reset();
    }
}

void Staging::Append(const void* data, std::size_t size) {
    if (target_ == Target::None)
        return;
    // An entry whose data runs past its declared size is not kept: it is decoded again.
    if (written_ + size > current_.size) {
        target_ = Target::None;
        current_.file.reset();
        return;
    }
    if (target_ == Target::Memory)
        std::memcpy(memory_.get() + current_.offset + written_, data, size);
    else if (current_.file->Write(data, size) != 0) {
        target_ = Target::None;
        current_.file.reset();
        return;
    }
    written_ += size;
}

void Staging::EndEntry(bool good) {
    if (target_ == Target::None)
        return;
    const Target target = target_;
    target_ = Target::None;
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

Staging::Entry* Staging::Lookup(std::uint64_t ordinal) {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), ordinal,
        [](const Entry& entry, std::uint64_t wanted) { return entry.ordinal < wanted; });
    return found != entries_.end() && found->ordinal == ordinal ? &*found : nullptr;
}

bool Staging::Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size, Kept& kept) {
    if (!active_)
        return false;
    Entry* entry = Lookup(ordinal);
    if (entry == nullptr || entry->size != size ||
        entry->nameHash != std::hash<std::string>{}(name))
        return false;
    kept.size = entry->size;
    kept.file = entry->file.get();
    kept.memory = kept.file == nullptr ? memory_.get() + entry->offset : nullptr;
    return true;
}

void Staging::Forget(std::uint64_t ordinal) {
    if (Entry* entry = Lookup(ordinal); entry != nullptr && entry->file != nullptr) {
        entry->file.reset();
        entry->size = ~std::uint64_t{0};
    }
}

} // namespace unzip32
