/*
 * Opens a compressed file as a StreamSource. OpenCompressedStream reads the first eight bytes. A
 * gzip start hands the open descriptor to OpenGzipStream. Anything else closes the descriptor and
 * lets libarchive's filters, with the raw format, decode the file by its path. FilteredStream
 * wraps that libarchive reader, turns its results into the size, 0 or -1 convention, and keeps the
 * first error. After an error, every later call returns -1.
 */
#include "stream_source.h"

#include "gzip_stream.h"
#include "libarchive_setup.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace unpack {
namespace {

// Every other compressor through libarchive's filters, whose decoders check what their formats
// store (bzip2, xz, lzip and zstd checksums, lz4 frame checksums). The "raw" reader hands out
// the decompressed bytes as they are.
class FilteredStream final : public StreamSource {
public:
    explicit FilteredStream(archive* reader) : reader_(reader) {}
    ~FilteredStream() override { archive_read_free(reader_); }

    // A null or empty reason becomes "damaged data", so Error() is never empty once a stream has
    // failed.
    void Fail(const char* reason) { error_ = reason && *reason ? reason : "damaged data"; }

    long long Next(const void*& block) override {
        if (!error_.empty())
            return -1;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(reader_, &block, &size, &offset);
        if (result == ARCHIVE_EOF)
            return 0;
        // ARCHIVE_WARN still counts as a good block. Only the more serious results, ARCHIVE_FAILED
        // and ARCHIVE_FATAL, fail the stream.
        if (result < ARCHIVE_WARN) {
            Fail(archive_error_string(reader_));
            return -1;
        }
        return static_cast<long long>(size);
    }
    const std::string& Error() const override { return error_; }
    std::string Compression() const override {
        const char* name = archive_filter_name(reader_, 0);
        return name ? name : "";
    }

private:
    archive* reader_;
    std::string error_;
};

// The signatures of the compressors read through libarchive (lzma's own has too few bytes to
// tell).
bool StartsCompressed(const unsigned char* bytes, std::size_t size) {
    // "\xfd" and "7zXZ" are written as two literals so that the '7' is not read as part of the hex
    // escape.
    static const std::vector<std::string_view> signatures = {"BZh",
                                                             "\x04\x22\x4d\x18",
                                                             "\xfd"
                                                             "7zXZ",
                                                             "\x28\xb5\x2f\xfd",
                                                             "LZIP",
                                                             "\x1f\x9d",
                                                             "\xed\xab\xee\xdb"};
    // A file shorter than a signature can never match that signature.
    const std::string_view start(reinterpret_cast<const char*>(bytes), size);
    for (const auto signature : signatures)
        if (start.starts_with(signature))
            return true;
    return false;
}

// There are three outcomes: a failed stream when opening fails on a recognised signature, nullptr
// when no decompressor applies, and otherwise a stream placed at the single raw entry. openError
// is set only when the reader cannot be allocated.
std::unique_ptr<StreamSource> OpenFiltered(const std::string& path, bool startsCompressed,
                                           int& openError) {
    archive* reader = archive_read_new();
    if (!reader) {
        openError = ENOMEM;
        return nullptr;
    }
    EnableCompressors(reader);
    // The raw format presents the whole decompressed stream as one entry, whose data is then read
    // block by block.
    archive_read_support_format_raw(reader);
    archive_entry* entry = nullptr;
    const int opened = archive_read_open_filename(reader, path.c_str(), kReadBlockSize);
    // Opening decodes the start: a stream damaged there fails it, and is still compressed.
    if (opened != ARCHIVE_OK && startsCompressed) {
        auto stream = std::make_unique<FilteredStream>(reader);
        stream->Fail(archive_error_string(reader));
        return stream;
    }
    // A filter count below two means only libarchive's own file reading is present, with no
    // decompressor recognised. In that case the file is treated as not compressed, and openError
    // keeps its 0.
    if (opened != ARCHIVE_OK || archive_filter_count(reader) < 2) {
        archive_read_free(reader);
        return nullptr;
    }
    auto stream = std::make_unique<FilteredStream>(reader);
    // The header must be read before archive_read_data_block can give data. A failure here still
    // returns the stream, already failed, so the caller reports damage rather than an uncompressed
    // file.
    if (archive_read_next_header(reader, &entry) < ARCHIVE_WARN)
        stream->Fail(archive_error_string(reader));
    return stream;
}

} // namespace

std::unique_ptr<StreamSource> OpenCompressedStream(const std::string& path, int& openError) {
    openError = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        openError = errno;
        return nullptr;
    }
    unsigned char start[8] = {};
    // Fewer than eight bytes, or a failed pread (got <= 0), simply means no signature can match.
    // The zero-filled buffer past got is never compared.
    const ssize_t got = pread(fd, start, sizeof start, 0);
    if (got > 0 && StartsLikeGzip(start, static_cast<std::size_t>(got)))
        return OpenGzipStream(fd);
    // This descriptor is closed because libarchive opens the file again by its path. On the gzip
    // branch above, the descriptor is owned by the gzip stream instead.
    close(fd);
    return OpenFiltered(path, got > 0 && StartsCompressed(start, static_cast<std::size_t>(got)),
                        openError);
}

} // namespace unpack
