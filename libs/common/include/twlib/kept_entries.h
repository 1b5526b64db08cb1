#pragma once

#include "twlib/destination_folder.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twlib {

// How much a test may keep of what it decodes.
struct KeepingBudgets {
    std::uint64_t memory = 0;
    std::uint64_t files = 0;

    // `memory` (4 MiB unless the library says otherwise) and half the open-file limit less a
    // reserve, at most 32,768 files, unless the environment variables named give other figures
    // (never more files than that limit). Raises the soft open-file limit to the hard one first.
    // A budget that even an archive of many thousand small files leaves modest.
    static constexpr std::uint64_t kDefaultMemory = std::uint64_t{4} << 20;
    static KeepingBudgets Read(const char* memoryVariable, const char* filesVariable,
                               std::uint64_t memory = kDefaultMemory);
};

// Entries a test decoded, kept for the extraction that follows it so that none is decoded twice:
// small ones in one block of memory, larger ones in nameless files in the destination's file
// system (a killed process leaves nothing of them). An entry that finds its budgets spent is
// simply not kept and gets decoded again. Entries are kept in the order of their ordinals.
class KeptEntries {
public:
    void SetBudgets(const KeepingBudgets& budgets);
    void Clear();
    std::size_t Count() const { return entries_.size(); }

    // One entry: Begin decides where its data goes (or that it is not kept), Append takes each
    // decoded block, End keeps it when the whole entry decoded and checked well. `tag` is what
    // identifies the entry beside its ordinal (a hash of its name, say). An ordinal not after the
    // last one kept starts over: what was kept goes. In memory only, when `memoryOnly`.
    void BeginEntry(DestinationFolder& destination, std::uint64_t ordinal, std::uint64_t size,
                    std::size_t tag, bool memoryOnly = false);
    void Append(const void* data, std::size_t size);
    void EndEntry(bool good);

    struct Kept {
        const char* memory = nullptr; // the data when kept in memory
        std::uint64_t size = 0;
        OutputFile* file = nullptr; // the nameless file otherwise
    };
    // What was kept of this entry, if anything.
    bool Find(std::uint64_t ordinal, std::uint64_t size, std::size_t tag, Kept& kept);
    // The nameless file is spent (placed or failed): it must not be used again.
    void Forget(std::uint64_t ordinal);

    // Puts what was kept of the entry under relPath, as DestinationFolder::BeginFile,
    // OutputFile::Write and OutputFile::Commit would have; `leaf` receives the name it got, and
    // `failedAt` which of the three an error came from. 0 or an errno value; EXDEV when it has
    // to be decoded again after all (its nameless file lies on another file system than its
    // folder). Without overwrite, `replaceTaken` (when given) is asked once the name turns out
    // taken: true replaces what holds it, as overwrite would have.
    using Step = WriteStep;
    int Place(std::uint64_t ordinal, const Kept& kept, DestinationFolder& destination,
              std::string_view relPath, bool overwrite, bool keepBoth, FileTime modified,
              std::string& leaf, Step& failedAt, const std::function<bool()>& replaceTaken = {});

private:
    struct Entry {
        std::uint64_t ordinal = 0;
        std::size_t tag = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0; // in memory_, when file is null
        std::unique_ptr<OutputFile> file;
    };
    Entry* Lookup(std::uint64_t ordinal);
    void Abandon();

    KeepingBudgets budgets_;
    std::unique_ptr<char[]> memory_;
    std::uint64_t memoryUsed_ = 0;
    std::uint64_t filesOpen_ = 0;
    std::vector<Entry> entries_;
    // The entry being decoded now.
    enum class Target { None, Memory, File } target_ = Target::None;
    Entry current_;
    std::uint64_t written_ = 0;
};

} // namespace twlib
