#include "staging.h"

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
        keptEntries_.ReadBudgets("UNZIP32_STAGING_MEMORY", "UNZIP32_STAGING_FILES");
}

bool Staging::IdentityOf(const RunOptions& options, Identity& identity) {
    identity.destination = options.destination;
    return !options.destination.empty() &&
           twlib::FileIdentity::Of(options.archivePath, identity.archive);
}

void Staging::Drop() {
    keptEntries_.Clear();
    walked_ = std::vector<EntryInfo>();
    walkedFiles_ = 0;
    walkWhole_ = false;
    wholeWalk_ = false;
    active_ = false;
    kept_ = false;
}

void Staging::BeginTest(const RunOptions& options) {
    Drop();
    if (!enabled_ || !IdentityOf(options, identity_))
        return;
    active_ = keptEntries_.Open(options.destination);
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

void Staging::EndTest(bool passed) {
    if (!passed || !active_ || keptEntries_.Count() == 0) {
        Drop();
        return;
    }
    keptEntries_.Close();
    active_ = false;
    kept_ = true;
    wholeWalk_ = walkWhole_ && walkedFiles_ == keptEntries_.Count();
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

bool Staging::Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size, Kept& kept) {
    return active_ && keptEntries_.Find(ordinal, name, size, kept);
}

} // namespace unzip32
