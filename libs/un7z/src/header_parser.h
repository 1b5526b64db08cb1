#pragma once

#include "archive_database.h"

#include <cstddef>
#include <cstdint>

namespace un7z {

// The property identifiers that open a header.
constexpr std::uint8_t kIdHeader = 0x01;
constexpr std::uint8_t kIdEncodedHeader = 0x17;

// Reads a plain header (starting at its kHeader byte) into `database`. False when it is damaged:
// a field past its end, a count or size that cannot be, streams that do not add up.
bool ParseHeader(const std::uint8_t* data, std::size_t size, ArchiveDatabase& database);

// Reads the streams of an encoded header (starting at its kEncodedHeader byte): one folder whose
// unpacked stream is the real header.
bool ParseEncodedHeader(const std::uint8_t* data, std::size_t size, StreamsInfo& streams);

} // namespace un7z
