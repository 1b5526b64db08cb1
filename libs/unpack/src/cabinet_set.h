#pragma once

#include "stream_source.h"

#include <memory>
#include <string>

namespace unpack {

// The cabinets of a set, given by any of them, as the one cabinet libarchive reads: nothing when
// `path` is no cabinet with a neighbour. When the set cannot be joined, nothing either, with the
// path of the cabinet that is not there in `missing`, or else the reason in `error`.
std::unique_ptr<StreamSource> OpenCabinetSet(const std::string& path, std::string& missing,
                                             std::string& error);

} // namespace unpack
