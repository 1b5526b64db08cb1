/*
 * Wraps zlib's raw inflate and libbz2's decompressor as coder outputs that pull compressed bytes
 * from the stream below in 64 KiB pieces. Each Produce fills the caller's buffer until at least
 * one byte appears or the coder ends, and SizedOutput then holds it to the folder's size. A failed
 * library setup is remembered and reported as out of memory on the first read.
 */
#include "library_coders.h"

#include "un7z.h"

namespace un7z {
namespace {

constexpr std::size_t kInputSize = 1 << 16;

} // namespace

InflateStream::InflateStream(InStreamPtr input, std::uint64_t size)
    : SizedOutput(size), input_(std::move(input)), in_(kInputSize) {
    // Negative window bits select raw deflate with no zlib header; a failure is kept in started_
    // for Produce to report.
    started_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

InflateStream::~InflateStream() {
    if (started_)
        inflateEnd(&stream_);
}

int InflateStream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!started_)
        return UN7Z_NO_MEMORY;
    stream_.next_out = buffer;
    // avail_out is a 32-bit count, so one call asks for at most 1 GiB: a 4 GiB request yields up
    // to 1 GiB, and the caller reads again.
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    const uInt wanted = stream_.avail_out;
    // The loop stops as soon as any output appears, so Read returns what inflate gives without
    // waiting for a full buffer.
    while (stream_.avail_out == wanted && !ended_) {
        if (stream_.avail_in == 0) {
            std::size_t read = 0;
            if (const int result = input_->Read(in_.data(), in_.size(), read))
                return result;
            if (read == 0)
                return UN7Z_BAD_DATA;
            stream_.next_in = in_.data();
            stream_.avail_in = static_cast<uInt>(read);
        }
        const int ret = inflate(&stream_, Z_NO_FLUSH);
        if (ret == Z_STREAM_END)
            ended_ = true;
        else if (ret == Z_MEM_ERROR)
            return UN7Z_NO_MEMORY;
        else if (ret != Z_OK && ret != Z_BUF_ERROR)
            return UN7Z_BAD_DATA;
    }
    got = wanted - stream_.avail_out;
    return UN7Z_SUCCESS;
}

Bzip2Stream::Bzip2Stream(InStreamPtr input, std::uint64_t size)
    : SizedOutput(size), input_(std::move(input)), in_(kInputSize) {
    started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
}

Bzip2Stream::~Bzip2Stream() {
    if (started_)
        BZ2_bzDecompressEnd(&stream_);
}

int Bzip2Stream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!started_)
        return UN7Z_NO_MEMORY;
    stream_.next_out = reinterpret_cast<char*>(buffer);
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const unsigned wanted = stream_.avail_out;
    while (stream_.avail_out == wanted) {
        if (stream_.avail_in == 0 && !inputEnded_) {
            std::size_t read = 0;
            if (const int result = input_->Read(in_.data(), in_.size(), read))
                return result;
            inputEnded_ = read == 0;
            stream_.next_in = reinterpret_cast<char*>(in_.data());
            stream_.avail_in = static_cast<unsigned>(read);
        }
        // Input spent with no output yet means the compressed data was cut short.
        if (stream_.avail_in == 0 && inputEnded_)
            return UN7Z_BAD_DATA;
        const int ret = BZ2_bzDecompress(&stream_);
        // At the end of one bzip2 stream the decoder is torn down and started again, and the
        // unread input and the output position carry over, so the next stream continues in the
        // same buffers.
        if (ret == BZ_STREAM_END) {
            // Another stream may follow.
            BZ2_bzDecompressEnd(&stream_);
            const bz_stream ended = stream_;
            stream_ = bz_stream{};
            started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
            if (!started_)
                return UN7Z_NO_MEMORY;
            stream_.next_in = ended.next_in;
            stream_.avail_in = ended.avail_in;
            stream_.next_out = ended.next_out;
            stream_.avail_out = ended.avail_out;
        } else if (ret == BZ_MEM_ERROR) {
            return UN7Z_NO_MEMORY;
        } else if (ret != BZ_OK) {
            return UN7Z_BAD_DATA;
        }
    }
    got = wanted - stream_.avail_out;
    return UN7Z_SUCCESS;
}

} // namespace un7z
