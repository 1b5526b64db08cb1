#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace unzip32 {

// Names kept one after the other in large blocks: a directory of a million entries holds its
// names without a heap block of their own each. A kept name stays where it is for as long as the
// arena lives, also when the arena is moved.
class NameArena {
public:
    std::string_view Keep(std::string_view name);

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace unzip32
