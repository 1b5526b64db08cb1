#pragma once

#include <string>
#include <twlib/entry_staging.h>
#include <twlib/file_identity.h>
#include <utility>
#include <vector>

namespace unrar {

// What the entries a test handle checked decoded to, kept for the extraction handle opened
// right after it on the same unchanged volumes and destination (RARSetStaging). The library
// walks handles entry by entry and cannot tell a test that passed: the caller drops what a
// failed one kept.
class Staging {
public:
    static Staging& Instance();

    // Every call drops what is kept; the budgets come from UNRAR_STAGING_MEMORY and
    // UNRAR_STAGING_FILES when set.
    void Enable(bool on);
    // A RAR_TEST on `owner` with a destination: where its entries are kept, or null.
    twlib::EntryStaging* Testing(const void* owner, const std::string& destination);
    // A RAR_EXTRACT on `owner`: what the test kept when it belongs to this extraction, or null.
    twlib::EntryStaging* Extracting(const void* owner, const std::string& destination);
    // The handle closes; `volumes` are the paths of the volumes it opened.
    void Closed(const void* owner, const std::vector<std::string>& volumes);
    // The handle closes and what it kept cannot be vouched for: it goes.
    void Abandon(const void* owner) noexcept {
        if (owner == owner_)
            Drop();
    }

private:
    void Drop() noexcept;
    bool VolumesUnchanged() const;

    enum class State { Idle, Testing, Waiting, Extracting };
    bool enabled_ = false;
    State state_ = State::Idle;
    const void* owner_ = nullptr;
    std::string destination_;
    std::vector<std::pair<std::string, twlib::FileIdentity>> volumes_;
    twlib::EntryStaging entries_;
};

} // namespace unrar
