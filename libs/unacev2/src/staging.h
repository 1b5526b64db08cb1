#pragma once

#include <string>
#include <twlib/entry_staging.h>
#include <twlib/file_identity.h>

namespace unacev2 {

// What a test that passed decoded, kept for the extraction of the same unchanged archive that
// follows it (ACESetStaging), so that no entry is decoded twice. Listing in between keeps it;
// any other test or extraction drops it, and so does the extraction once done.
class Staging {
public:
    static Staging& Instance();

    // Keeping in `folder`'s file system from now on; empty turns it off. Drops what is kept.
    void SetFolder(const std::string& folder);
    // A test of `archive` begins: where its entries are kept, or null.
    twlib::EntryStaging* BeginTest(const std::string& archive);
    // Only a test that passed keeps anything.
    void EndTest(bool passed);
    // An extraction of `archive` begins: what the test kept for it, or null.
    twlib::EntryStaging* BeginExtract(const std::string& archive);
    void Drop();

private:
    std::string folder_;
    std::string archive_;
    twlib::FileIdentity identity_;
    bool kept_ = false;
    twlib::EntryStaging entries_;
};

} // namespace unacev2
