#include "libarchive_setup.h"

#include <archive.h>

namespace unpack {

void EnableCompressors(archive* reader) {
    // gzip only for the payload of RPM packages: a gzip file itself goes to our own reader.
    archive_read_support_filter_gzip(reader);
    archive_read_support_filter_bzip2(reader);
    archive_read_support_filter_xz(reader);
    archive_read_support_filter_lzma(reader);
    archive_read_support_filter_lzip(reader);
    archive_read_support_filter_zstd(reader);
    archive_read_support_filter_lz4(reader);
    archive_read_support_filter_compress(reader);
    archive_read_support_filter_rpm(reader);
}

void EnableArchiveFormats(archive* reader) {
    archive_read_support_format_tar(reader);
    archive_read_support_format_cpio(reader);
    archive_read_support_format_iso9660(reader);
    archive_read_support_format_cab(reader);
    archive_read_support_format_ar(reader);
}

} // namespace unpack
