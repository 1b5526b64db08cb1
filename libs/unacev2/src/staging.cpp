/*
 * Keeps one process-wide store of the entries a passing test decoded, and hands it once to the
 * next extraction of the same unchanged archive.
 */
#include "staging.h"

namespace unacev2 {

Staging& Staging::Instance() {
    static Staging staging;
    return staging;
}

void Staging::SetFolder(const std::string& folder) {
    // Dropping first means entries kept under the old folder are never offered after the switch.
    Drop();
    folder_ = folder;
    if (!folder.empty())
        entries_.ReadBudgets("UNACEV2_STAGING_MEMORY", "UNACEV2_STAGING_FILES");
}

void Staging::Drop() {
    entries_.Clear();
    kept_ = false;
}

twlib::EntryStaging* Staging::BeginTest(const std::string& archive) {
    Drop();
    // Without a folder, an identity for the archive, or a store that opens, the test keeps
    // nothing.
    if (folder_.empty() || !twlib::FileIdentity::Of(archive, identity_) || !entries_.Open(folder_))
        return nullptr;
    archive_ = archive;
    return &entries_;
}

void Staging::EndTest(bool passed) {
    entries_.Close();
    // A passing test that kept no entries keeps nothing.
    kept_ = passed && entries_.Count() > 0;
    if (!kept_)
        Drop();
}

twlib::EntryStaging* Staging::BeginExtract(const std::string& archive) {
    twlib::FileIdentity now;
    // The path must match and the file's identity must be unchanged since the test; kept_ is
    // cleared so the store is handed over once.
    if (kept_ && archive == archive_ && twlib::FileIdentity::Of(archive, now) && now == identity_) {
        kept_ = false;
        return &entries_;
    }
    Drop();
    return nullptr;
}

} // namespace unacev2
