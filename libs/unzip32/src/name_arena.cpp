#include "name_arena.h"

#include <algorithm>
#include <cstring>

namespace unzip32 {

std::string_view NameArena::Keep(std::string_view name) {
    if (name.empty())
        return {};
    if (capacity_ - used_ < name.size()) {
        // A name longer than a block gets a block of its own.
        capacity_ = std::max(kBlockSize, name.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, name.data(), name.size());
    used_ += name.size();
    return {at, name.size()};
}

} // namespace unzip32
