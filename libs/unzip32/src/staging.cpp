#include "staging.h"

#include <functional>

namespace unzip32 {
namespace {

// The test's walk is kept for archives of up to this many entries (some 100 bytes each).
constexpr std::size_t kMostEntriesWalked = 50000;

} // namespace

Staging& Staging::Instance() {
    static Staging staging;
    return staging;
}

void Staging::Enable(bool on) {
    Drop();
    enabled_ = on;
    if (on)
        entries_.SetBudgets(
            twlib::KeepingBudgets::Read("UNZIP32_STAGING_MEMORY", "UNZIP32_STAGING_FILES"));
}

bool Staging::IdentityOf(const RunOptions& options, Identity& identity) {
    identity.destination = options.destination;
    return !options.destination.empty() &&
           twlib::FileIdentity::Of(options.archivePath, identity.archive);
}

void Staging::Drop() {
    entries_.Clear();
    walked_ = std::vector<EntryInfo>();
    walkedFiles_ = 0;
    walkWhole_ = false;
    wholeWalk_ = false;
    destination_.reset();
    active_ = false;
    kept_ = false;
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
    entries_.EndEntry(false);
    if (!passed || !active_ || entries_.Count() == 0) {
        Drop();
        return;
    }
    active_ = false;
    kept_ = true;
    destination_.reset();
    wholeWalk_ = walkWhole_ && walkedFiles_ == entries_.Count();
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
    entries_.EndEntry(false);
    if (active_)
        entries_.BeginEntry(*destination_, ordinal, size, std::hash<std::string>{}(name));
}

void Staging::Append(const void* data, std::size_t size) {
    entries_.Append(data, size);
}

void Staging::EndEntry(bool good) {
    entries_.EndEntry(good);
}

bool Staging::Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size, Kept& kept) {
    return active_ && entries_.Find(ordinal, size, std::hash<std::string>{}(name), kept);
}

int Staging::Place(std::uint64_t ordinal, const Kept& kept, twlib::DestinationFolder& destination,
                   std::string_view relPath, bool overwrite, bool keepBoth, std::time_t modified,
                   std::string& leaf) {
    auto failedAt = twlib::KeptEntries::Step::Begin;
    return entries_.Place(ordinal, kept, destination, relPath, overwrite, keepBoth, modified, leaf,
                          failedAt);
}

} // namespace unzip32
