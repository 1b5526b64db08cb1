#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace unpack::udf {

// OSTA compressed Unicode as UTF-8: a compression byte (8: one byte a character, 16: UTF-16
// big-endian), then the characters. Nothing for an unknown compression.
std::optional<std::string> DecodeName(const std::uint8_t* bytes, std::size_t size);

struct Timestamp {
    std::time_t seconds = 0;
    long nanoseconds = 0;
};

// The 12-byte timestamp as UTC; nothing when its fields are out of range.
std::optional<Timestamp> DecodeTimestamp(const std::uint8_t* bytes);

} // namespace unpack::udf
