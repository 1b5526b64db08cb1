#pragma once

#include "in_stream.h"

#include <lzma.h>
#include <vector>

namespace un7z {

// liblzma's raw decoder over a chain of filters: branch converters and Delta, ending in LZMA or
// LZMA2 as the 7z folder joins them. A chain whose bottom is some other coder's output gets
// that output framed as LZMA2 chunks stored uncompressed, since liblzma runs its filters only
// above an LZMA decoder.
class LzmaChain final : public SizedOutput {
public:
    // `filters` in liblzma's order (the one nearest the unpacked data first), their options
    // owned by this object from now on; without an LZMA filter at the end the input is framed.
    LzmaChain(std::vector<lzma_filter> filters, InStreamPtr input, std::uint64_t size);
    ~LzmaChain() override;
    LzmaChain(const LzmaChain&) = delete;
    LzmaChain& operator=(const LzmaChain&) = delete;

private:
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;
    int Refill();

    std::vector<lzma_filter> filters_;
    InStreamPtr input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    int startError_ = 0;
    bool framed_ = false;
    bool firstChunk_ = true;
    bool inputEnded_ = false;
    bool ended_ = false;
    std::vector<std::uint8_t> in_;
};

// The liblzma filter for a coder of the 7z method `method` with its properties; `outSize`, the
// coder's output size, bounds the dictionary. UN7Z_SUCCESS, UN7Z_UNKNOWN_METHOD, UN7Z_TOO_LARGE
// or UN7Z_BAD_HEADER (properties that cannot be).
int LzmaFilterFor(std::uint64_t method, const std::vector<std::uint8_t>& properties,
                  std::uint64_t outSize, lzma_filter& filter);
bool IsLzmaMethod(std::uint64_t method);
bool IsBranchOrDeltaMethod(std::uint64_t method);

} // namespace un7z
