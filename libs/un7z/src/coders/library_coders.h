/*
 * Declares the two coder outputs backed by system libraries. Each owns the stream below it, its
 * library state and a 64 KiB input buffer, and copying is deleted since each destructor releases
 * that state once.
 */
#pragma once

#include "in_stream.h"

#include <bzlib.h>
#include <vector>
#include <zlib.h>

namespace un7z {

// Deflate through zlib's raw inflate.
class InflateStream final : public SizedOutput {
public:
    InflateStream(InStreamPtr input, std::uint64_t size);
    ~InflateStream() override;
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

private:
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;

    InStreamPtr input_;
    z_stream stream_{};
    bool started_ = false;
    // Set once inflate reports the stream end; reads after that get no more output.
    bool ended_ = false;
    std::vector<std::uint8_t> in_;
};

// BZip2 through libbz2; streams written one after the other are read as one.
class Bzip2Stream final : public SizedOutput {
public:
    Bzip2Stream(InStreamPtr input, std::uint64_t size);
    ~Bzip2Stream() override;
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

private:
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;

    InStreamPtr input_;
    bz_stream stream_{};
    bool started_ = false;
    // Set when the input gave zero bytes, so the input is not read again.
    bool inputEnded_ = false;
    std::vector<std::uint8_t> in_;
};

} // namespace un7z
