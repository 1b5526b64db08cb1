#include "staging.h"

namespace unrar {

Staging& Staging::Instance() {
    static Staging staging;
    return staging;
}

void Staging::Enable(bool on) {
    Drop();
    enabled_ = on;
    if (on)
        entries_.ReadBudgets("UNRAR_STAGING_MEMORY", "UNRAR_STAGING_FILES");
}

void Staging::Drop() noexcept {
    entries_.Clear();
    volumes_.clear();
    state_ = State::Idle;
    owner_ = nullptr;
}

twlib::EntryStaging* Staging::Testing(const void* owner, const std::string& destination) {
    if (state_ == State::Testing && owner_ == owner && destination_ == destination)
        return &entries_;
    Drop();
    if (!enabled_ || destination.empty() || !entries_.Open(destination))
        return nullptr;
    state_ = State::Testing;
    owner_ = owner;
    destination_ = destination;
    return &entries_;
}

twlib::EntryStaging* Staging::Extracting(const void* owner, const std::string& destination) {
    if (state_ == State::Extracting && owner_ == owner)
        return destination_ == destination ? &entries_ : nullptr;
    if (state_ == State::Waiting && destination_ == destination && VolumesUnchanged()) {
        state_ = State::Extracting;
        owner_ = owner;
        return &entries_;
    }
    Drop();
    return nullptr;
}

void Staging::Closed(const void* owner, const std::vector<std::string>& volumes) {
    if (owner != owner_)
        return;
    if (state_ != State::Testing || entries_.Count() == 0) {
        Drop();
        return;
    }
    entries_.Close();
    for (const std::string& path : volumes) {
        twlib::FileIdentity identity;
        if (!twlib::FileIdentity::Of(path, identity)) {
            Drop();
            return;
        }
        volumes_.emplace_back(path, identity);
    }
    state_ = State::Waiting;
    owner_ = nullptr;
}

bool Staging::VolumesUnchanged() const {
    for (const auto& [path, identity] : volumes_) {
        twlib::FileIdentity now;
        if (!twlib::FileIdentity::Of(path, now) || !(now == identity))
            return false;
    }
    return true;
}

} // namespace unrar
