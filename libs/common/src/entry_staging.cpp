/*
 * Stages archive entries' data for a destination folder on top of KeptEntries. Open binds a
 * destination, then BeginEntry, Append and EndEntry stage one entry at a time. Find and Forget
 * look kept entries up by ordinal, size and a hash of the name. Kept entries outlive Close, but
 * Clear and every Open drop them.
 */
#include "twlib/entry_staging.h"

#include <functional>

namespace twlib {

void EntryStaging::ReadBudgets(const char* memoryVariable, const char* filesVariable) {
    kept_.SetBudgets(KeepingBudgets::Read(memoryVariable, filesVariable));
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
    kept_.EndEntry(false);
    destination_.reset();
}

void EntryStaging::Clear() noexcept {
    kept_.Clear();
    destination_.reset();
}

void EntryStaging::BeginEntry(std::uint64_t ordinal, const std::string& name, std::uint64_t size) {
    // Without an open destination nothing is staged, and any entry still in progress is dropped.
    if (destination_ == nullptr) {
        kept_.EndEntry(false);
        return;
    }
    // The name enters only as its std::hash, so Find must pass the same name to match.
    kept_.BeginEntry(*destination_, ordinal, size, std::hash<std::string>{}(name));
}

void EntryStaging::Append(const void* data, std::size_t size) {
    kept_.Append(data, size);
}

void EntryStaging::EndEntry(bool good) {
    kept_.EndEntry(good);
}

bool EntryStaging::Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size,
                        Kept& kept) {
    return kept_.Find(ordinal, size, std::hash<std::string>{}(name), kept);
}

void EntryStaging::Forget(std::uint64_t ordinal) {
    kept_.Forget(ordinal);
}

} // namespace twlib
