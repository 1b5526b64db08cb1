#pragma once

#include "twlib/destination_folder.h"
#include "twlib/kept_entries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace twlib {

// KeptEntries for a library that keeps one destination per test: entries are known by their
// place in the archive's walk, their name and their size.
class EntryStaging {
public:
    // The budgets: the environment variables named, when set (bytes of memory; files), else
    // the defaults and the open-file limit, whose soft value is raised to the hard one.
    void ReadBudgets(const char* memoryVariable, const char* filesVariable);

    // Keeping starts for an extraction to `destination`; false when it cannot be opened.
    bool Open(const std::string& destination);
    // No more entries come: what is kept stays for Find.
    void Close() noexcept;
    // Drops everything kept.
    void Clear() noexcept;
    std::size_t Count() const { return kept_.Count(); }

    // One entry, ordinal as the walk counts entries, ordinals ascending. Begin decides where its
    // data goes (or that it is not kept); Append takes each decoded block; End keeps it when the
    // whole entry decoded and checked well.
    void BeginEntry(std::uint64_t ordinal, const std::string& name, std::uint64_t size);
    void Append(const void* data, std::size_t size);
    void EndEntry(bool good);

    using Kept = KeptEntries::Kept;
    // What was kept of this entry, if anything.
    bool Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size, Kept& kept);
    // The nameless file is spent (placed or failed): it must not be used again.
    void Forget(std::uint64_t ordinal);

private:
    std::unique_ptr<DestinationFolder> destination_;
    KeptEntries kept_;
};

} // namespace twlib
