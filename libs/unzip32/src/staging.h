#pragma once

#include "options.h"
#include "twlib/destination_folder.h"
#include "twlib/file_identity.h"
#include "twlib/kept_entries.h"
#include "zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace unzip32 {

// What a passing test decoded, kept for the extract call that follows it on the same archive
// and destination, so that no entry is decoded twice: small entries in memory, larger ones in
// nameless files in the destination's file system (a killed run leaves nothing of them). An
// entry that finds its budget spent is simply not kept and gets decoded again.
class Staging {
public:
    static Staging& Instance();

    // Off until the caller asks; the budgets come from the environment when it names them
    // (UNZIP32_STAGING_MEMORY in bytes, UNZIP32_STAGING_FILES), else from the defaults and the
    // open-file limit, whose soft value is raised to the hard one.
    void Enable(bool on);

    // A test call: whatever an earlier call kept goes; keeping starts when enabled.
    void BeginTest(const RunOptions& options);
    // The test's outcome: only a test that passed whole keeps anything.
    void EndTest(bool passed);
    // An extract call: true when what is kept belongs to it; otherwise it is dropped.
    bool BeginExtract(const RunOptions& options);
    void Drop();
    bool Active() const { return active_; }

    // One entry of the test, ordinal as the walk counts entries. Begin decides where its data
    // goes (or that it is not kept); Append takes each decoded block; End keeps it when the whole
    // entry decoded and checked well.
    void BeginEntry(std::uint64_t ordinal, const std::string& name, std::uint64_t size);
    void Append(const void* data, std::size_t size);
    void EndEntry(bool good);

    // Every entry the test's walk handed out, in order (null: one it could not read), as it came
    // from the archive's headers.
    void SawEntry(const EntryInfo* entry);
    // Takes the last entry back: the walk hands it out again.
    void UnseeLast();
    // The entries of the test's walk, when it kept the data of every file among them; null
    // otherwise.
    const std::vector<EntryInfo>* WholeWalk() const { return wholeWalk_ ? &walked_ : nullptr; }

    using Kept = twlib::KeptEntries::Kept;
    // What the test kept of this entry, if anything.
    bool Find(std::uint64_t ordinal, const std::string& name, std::uint64_t size, Kept& kept);
    // Puts what the test kept of the entry in place, as twlib::KeptEntries::Place does.
    int Place(std::uint64_t ordinal, const Kept& kept, twlib::DestinationFolder& destination,
              std::string_view relPath, bool overwrite, bool keepBoth, std::time_t modified,
              std::string& leaf);

private:
    struct Identity {
        twlib::FileIdentity archive;
        std::string destination;
        bool operator==(const Identity&) const = default;
    };
    static bool IdentityOf(const RunOptions& options, Identity& identity);

    bool enabled_ = false;
    bool active_ = false;
    bool kept_ = false; // a test passed and its data waits for the extract call
    Identity identity_;
    std::unique_ptr<twlib::DestinationFolder> destination_;
    twlib::KeptEntries entries_;
    std::vector<EntryInfo> walked_;
    std::uint64_t walkedFiles_ = 0;
    bool walkWhole_ = false; // while the test walks: no entry was left out so far
    bool wholeWalk_ = false; // the extraction may walk walked_
};

} // namespace unzip32
