#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unpack::udf {

// The target a symbolic link's path components name, "/" between them; nothing when damaged.
std::optional<std::string> DecodeSymlink(const std::vector<std::uint8_t>& data);

} // namespace unpack::udf
