#pragma once

#include "method_decoder.h"

#include <memory>

struct inflate_state;

namespace unzip32::methods {

// Method 8, Deflate, by ISA-L's inflate: several times the speed of zlib's on the same data,
// which is most of what extracting a large entry costs.
class InflateDecoder final : public MethodDecoder {
public:
    explicit InflateDecoder(ByteSource& input);
    ~InflateDecoder() override;
    InflateDecoder(const InflateDecoder&) = delete;
    InflateDecoder& operator=(const InflateDecoder&) = delete;

    Status Next(const unsigned char*& data, std::size_t& size) override;

private:
    bool Refill();

    ByteSource& input_;
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<unsigned char[]> in_;
    std::unique_ptr<unsigned char[]> out_;
    bool inputEnded_ = false;
    bool anyInput_ = false;
    bool finished_ = false;
};

} // namespace unzip32::methods
