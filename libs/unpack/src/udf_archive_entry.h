#pragma once

#include "udf_reader.h"

struct archive_entry;

namespace unpack {

// A UDF entry in libarchive's form, which the writer of every other format reads.
void FillArchiveEntry(const udf::Entry& entry, archive_entry* out);

} // namespace unpack
