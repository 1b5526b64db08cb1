/*
 * Inflates gzip data from a descriptor with ISA-L, handing out up to 256 KiB of output per Next
 * call, and separately reads the modification time and stored name from a gzip header. GzipStream
 * reads another 256 KiB of input only once the inflater has taken everything buffered. After a
 * member ends, it either resets the inflater for a following member, or ends the stream. Zero
 * padding is accepted only as the last thing in the file. The stream owns the descriptor and
 * closes it when destroyed.
 */
#include "gzip_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <vector>

namespace unpack {
namespace {

constexpr std::size_t kInputSize = 256 * 1024;
constexpr std::size_t kOutputSize = 256 * 1024;

const char* Problem(int result) {
    switch (result) {
    case ISAL_INCORRECT_CHECKSUM:
        return "gzip data damaged: checksum mismatch";
    case ISAL_INVALID_WRAPPER:
    case ISAL_UNSUPPORTED_METHOD:
        return "gzip header damaged";
    default:
        return "gzip data damaged";
    }
}

class GzipStream final : public StreamSource {
public:
    explicit GzipStream(int fd) : fd_(fd), in_(kInputSize), out_(kOutputSize) {
        isal_inflate_init(&state_);
        // ISAL_GZIP makes the inflater parse the gzip header and trailer and check the stored CRC.
        state_.crc_flag = ISAL_GZIP;
        state_.avail_in = 0;
    }
    ~GzipStream() override { close(fd_); }

    // An inflate call can consume input without producing output, so the loop runs until there is
    // output, a clean end (0) or an error (-1). `block` points at `out_`, which the next call
    // overwrites.
    long long Next(const void*& block) override {
        block = out_.data();
        if (!error_.empty())
            return -1;
        for (;;) {
            if (memberEnded_ && !StartNextMember())
                return error_.empty() ? 0 : -1;
            state_.next_out = out_.data();
            state_.avail_out = static_cast<std::uint32_t>(out_.size());
            const bool refilled = Refill();
            if (!error_.empty())
                return -1;
            const std::uint32_t inBefore = state_.avail_in;
            const int result = isal_inflate(&state_);
            const auto produced = static_cast<long long>(out_.size() - state_.avail_out);
            if (result < 0)
                return Fail(Problem(result));
            // Set once the inflater has passed a member's trailer. Output of that same call is
            // still returned first, and the next call looks for another member.
            memberEnded_ = state_.block_state == ISAL_BLOCK_FINISH;
            if (produced > 0)
                return produced;
            if (memberEnded_)
                continue;
            // Without this check, input that ends mid-member would make the loop spin forever.
            // When nothing new was read, no input was consumed and the file is at its end, the
            // data is truncated.
            if (!refilled && state_.avail_in == inBefore && inputEnded_)
                return Fail("gzip data cut short");
        }
    }
    const std::string& Error() const override { return error_; }
    std::string Compression() const override { return "gzip"; }

private:
    // Returns true only when new bytes arrived. It also returns false when input is still
    // buffered, at end of file, and after a read error, which callers tell apart through `error_`.
    bool Refill() {
        if (state_.avail_in > 0 || inputEnded_)
            return false;
        ssize_t got;
        do
            got = read(fd_, in_.data(), in_.size());
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            Fail(std::string("read error: ") + std::strerror(errno));
            return false;
        }
        inputEnded_ = got == 0;
        state_.next_in = in_.data();
        state_.avail_in = static_cast<std::uint32_t>(got);
        return got > 0;
    }

    // After a member: another member, or the end. Zeros after the last member (padding a
    // tape block) end the file; anything else is a member damaged at its start.
    bool StartNextMember() {
        for (;;) {
            if (state_.avail_in == 0 && !Refill())
                return false;
            // Zero bytes are skipped as padding.
            while (state_.avail_in > 0 && *state_.next_in == 0) {
                ++state_.next_in;
                --state_.avail_in;
                sawPadding_ = true;
            }
            // Everything buffered was padding, so more is read. At end of file Refill returns
            // false with no error, and Next reports the end.
            if (state_.avail_in == 0)
                continue;
            // Once padding was seen, any further byte is an error, as is any start other than the
            // first gzip magic byte.
            if (sawPadding_ || *state_.next_in != 0x1f) {
                Fail("gzip data damaged: unexpected bytes after the end");
                return false;
            }
            // The read position is saved around the reset so that the bytes already buffered for
            // the next member are fed to it.
            uint8_t* next = state_.next_in;
            const std::uint32_t avail = state_.avail_in;
            isal_inflate_reset(&state_);
            state_.crc_flag = ISAL_GZIP;
            state_.next_in = next;
            state_.avail_in = avail;
            memberEnded_ = false;
            return true;
        }
    }

    // Only the first problem is kept. It returns -1 so that Next can return its result directly.
    long long Fail(const std::string& problem) {
        if (error_.empty())
            error_ = problem;
        return -1;
    }

    int fd_;
    inflate_state state_{};
    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    bool inputEnded_ = false;
    bool memberEnded_ = false;
    bool sawPadding_ = false;
    std::string error_;
};

std::uint32_t Little32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

std::unique_ptr<StreamSource> OpenGzipStream(int fd) {
    return std::make_unique<GzipStream>(fd);
}

bool StartsLikeGzip(const unsigned char* bytes, std::size_t size) {
    // The two magic bytes, then compression method 8, deflate.
    return size >= 3 && bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 8;
}

// Only the first 4096 bytes are looked at. The time comes from bytes 4 to 7. An extra field is
// skipped by its 2-byte length, and the name is taken only when its terminator lies within the
// bytes read, otherwise it stays empty.
std::optional<GzipOrigin> ReadGzipOrigin(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    unsigned char header[4096];
    const ssize_t got = read(fd, header, sizeof header);
    close(fd);
    if (got < 10 || !StartsLikeGzip(header, static_cast<std::size_t>(got)))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(got);
    constexpr unsigned char kExtra = 4, kName = 8;
    GzipOrigin origin;
    origin.modificationTime = static_cast<std::time_t>(Little32(header + 4));
    std::size_t at = 10;
    if (header[3] & kExtra) {
        // When the extra field's length itself is cut off, only the time is returned.
        if (at + 2 > size)
            return origin;
        at += 2 + (header[at] | (header[at + 1] << 8));
    }
    if (header[3] & kName) {
        const std::size_t start = at;
        while (at < size && header[at] != 0)
            ++at;
        if (at < size)
            origin.name.assign(reinterpret_cast<const char*>(header + start), at - start);
    }
    return origin;
}

} // namespace unpack
