#pragma once

#include "udf_image.h"

namespace unpack::udf {

// What the Volume Recognition Sequence from byte 32768 announces.
struct VolumeKinds {
    bool udf = false;       // an NSR02 or NSR03 descriptor
    bool iso9660 = false;   // a CD001 primary volume descriptor
    bool rockRidge = false; // the ISO 9660 root carries the Rock Ridge (SUSP) indicator
};

VolumeKinds RecogniseVolume(const twlib::ArchiveFile& image);

} // namespace unpack::udf
