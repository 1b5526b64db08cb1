#pragma once

#include "twlib/destination_folder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twlib {

// What a test decoded, kept for the extraction that follows so that no entry is decoded twice:
// small entries in memory, larger ones in nameless files in the destination's file system (a
// killed run leaves nothing of them). An entry that finds its budget spent is simply not kept
// and gets decoded again. Entries are known by their place in the archive's walk, their name
// and their size.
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
    std::size_t Count() const { return entries_.size(); }

    // One entry, ordinal as the walk counts entries, ordinals ascending. Begin decides where its
    // data goes (or that it is not kept); Append takes each decoded block; End keeps it when the
    // whole entry decoded and checked well.
    void BeginEntry(std::uint64_t ordinal, const std::string& name, std::uint64_t size);
    void Append(const void* data, std::size_t size);
    void EndEntry(bool good);

    struct Kept {
        const char* memory = nullptr; // the data when kept in memory
        std::uint64_t size = 0;
        OutputFile* file = nullptr; // the nameless file otherwise
    };
    // What was kept of this entry, if anything.
    bool Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size, Kept& kept);
    // The nameless file is spent (placed or failed): it must not be used again.
    void Forget(std::uint64_t ordinal);

private:
    struct Entry {
        std::uint64_t ordinal = 0;
        std::size_t nameHash = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0; // in memory_, when file is null
        std::unique_ptr<OutputFile> file;
    };
    Entry* Lookup(std::uint64_t ordinal);

    std::unique_ptr<DestinationFolder> destination_;
    std::unique_ptr<char[]> memory_;
    std::uint64_t memoryBudget_ = 0;
    std::uint64_t memoryUsed_ = 0;
    std::uint64_t filesBudget_ = 0;
    std::uint64_t filesOpen_ = 0;
    std::vector<Entry> entries_;
    // The entry being decoded now.
    enum class Target { None, Memory, File } target_ = Target::None;
    Entry current_;
    std::uint64_t written_ = 0;
};

} // namespace twlib
