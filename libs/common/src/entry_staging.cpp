#include "twlib/entry_staging.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace twlib {
namespace {

// Small entries cost less in memory than as files; the whole stays within a budget that even
// an archive of many thousand small files leaves modest.
constexpr std::uint64_t kMemoryBudget = std::uint64_t{4} << 20;
constexpr std::uint64_t kLargestInMemory = std::uint64_t{64} << 10;
// Descriptors left for everything else the process opens, and a bound on the kept files, each
// of which holds some kernel memory while it stays open.
constexpr std::uint64_t kDescriptorsSpared = 64;
constexpr std::uint64_t kMostFilesKept = 32768;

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

void EntryStaging::ReadBudgets(const char* memoryVariable, const char* filesVariable) {
    memoryBudget_ = EnvironmentNumber(memoryVariable, kMemoryBudget);
    const std::uint64_t descriptors = DescriptorsForFiles();
    filesBudget_ = std::min(EnvironmentNumber(filesVariable, descriptors), descriptors);
}

bool EntryStaging::Open(const std::string& destination) {
    Clear();
    destination_ = std::make_unique<DestinationFolder>(destination);
    if (destination_->OpenError() == 0)
        return true;
    destination_.reset();
    return false;
}

void EntryStaging::Close() noexcept {
    destination_.reset();
    target_ = Target::None;
    current_.file.reset();
}

void EntryStaging::Clear() noexcept {
    entries_.clear();
    memory_.reset();
    destination_.reset();
    memoryUsed_ = 0;
    filesOpen_ = 0;
    target_ = Target::None;
    current_.file.reset();
}

void EntryStaging::BeginEntry(std::uint64_t ordinal, const std::string& name, std::uint64_t size) {
    target_ = Target::None;
    if (destination_ == nullptr)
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
        current_.file = std::make_unique<OutputFile>();
        if (destination_->BeginNamelessFile(*current_.file) == 0)
            target_ = Target::File;
        else
            current_.file.reset();
    }
}

void EntryStaging::Append(const void* data, std::size_t size) {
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

void EntryStaging::EndEntry(bool good) {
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

EntryStaging::Entry* EntryStaging::Lookup(std::uint64_t ordinal) {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), ordinal,
        [](const Entry& entry, std::uint64_t wanted) { return entry.ordinal < wanted; });
    return found != entries_.end() && found->ordinal == ordinal ? &*found : nullptr;
}

bool EntryStaging::Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size,
                        Kept& kept) {
    Entry* entry = Lookup(ordinal);
    if (entry == nullptr || entry->size != size ||
        entry->nameHash != std::hash<std::string>{}(name))
        return false;
    kept.size = entry->size;
    kept.file = entry->file.get();
    kept.memory = kept.file == nullptr ? memory_.get() + entry->offset : nullptr;
    return true;
}

void EntryStaging::Forget(std::uint64_t ordinal) {
    if (Entry* entry = Lookup(ordinal); entry != nullptr && entry->file != nullptr) {
        entry->file.reset();
        entry->size = ~std::uint64_t{0};
    }
}

} // namespace twlib
