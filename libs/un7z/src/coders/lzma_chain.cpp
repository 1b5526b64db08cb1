/*
 * Maps 7z coder methods to liblzma filters and runs them through liblzma's raw decoder.
 * LzmaFilterFor decodes one coder's properties into a filter and bounds its dictionary by the
 * output size; these filters form the chain that LzmaChain takes. A chain with no LZMA or LZMA2 at
 * its bottom gets a minimal LZMA2 filter appended, and its input is wrapped in stored chunks so
 * the filters above still run.
 */
#include "lzma_chain.h"

#include "archive_database.h"
#include "un7z.h"

#include <cstdlib>

namespace un7z {
namespace {

constexpr std::size_t kInputSize = 1 << 16;
// Each stored chunk starts with one control byte and then the size less one, as two big-endian
// bytes.
constexpr std::size_t kChunkHeader = 3;
// LZMA2's dictionary property 40 is 4 GiB - 1; anything above names a larger one.
constexpr std::uint8_t kLargestLzma2Dictionary = 40;

lzma_vli FilterIdFor(std::uint64_t method) {
    switch (method) {
    case method::kLzma:
        return LZMA_FILTER_LZMA1EXT;
    case method::kLzma2:
        return LZMA_FILTER_LZMA2;
    case method::kDelta:
        return LZMA_FILTER_DELTA;
    case method::kX86:
    case method::kBcjX86:
        return LZMA_FILTER_X86;
    case method::kPpc:
    case method::kBcjPpc:
        return LZMA_FILTER_POWERPC;
    case method::kIa64:
    case method::kBcjIa64:
        return LZMA_FILTER_IA64;
    case method::kArm:
    case method::kBcjArm:
        return LZMA_FILTER_ARM;
    case method::kArmThumb:
    case method::kBcjArmThumb:
        return LZMA_FILTER_ARMTHUMB;
    case method::kSparc:
    case method::kBcjSparc:
        return LZMA_FILTER_SPARC;
#ifdef LZMA_FILTER_ARM64
    case method::kArm64:
        return LZMA_FILTER_ARM64;
#endif
    default:
        return LZMA_VLI_UNKNOWN;
    }
}

} // namespace

bool IsLzmaMethod(std::uint64_t method) {
    return method == method::kLzma || method == method::kLzma2;
}

bool IsBranchOrDeltaMethod(std::uint64_t method) {
    return !IsLzmaMethod(method) && FilterIdFor(method) != LZMA_VLI_UNKNOWN;
}

int LzmaFilterFor(std::uint64_t method, const std::vector<std::uint8_t>& properties,
                  std::uint64_t outSize, lzma_filter& filter) {
    filter.id = FilterIdFor(method);
    filter.options = nullptr;
    // A filter that liblzma knows by id but cannot decode in this build is refused like an unknown
    // method.
    if (filter.id == LZMA_VLI_UNKNOWN || !lzma_filter_decoder_is_supported(filter.id))
        return UN7Z_UNKNOWN_METHOD;
    if (method == method::kLzma2 && properties.size() == 1 &&
        properties[0] > kLargestLzma2Dictionary)
        return UN7Z_TOO_LARGE;
    // The branch converters' start offset is optional in 7z.
    const bool noProperties = properties.empty() && IsBranchOrDeltaMethod(method);
    // Empty properties are accepted only for branch and Delta filters, whose options then stay
    // null.
    if (!noProperties &&
        lzma_properties_decode(&filter, nullptr, properties.data(), properties.size()) != LZMA_OK)
        return UN7Z_BAD_HEADER;
    if (IsLzmaMethod(method)) {
        auto* options = static_cast<lzma_options_lzma*>(filter.options);
        // A window larger than all the data never holds more than the data: the header
        // cannot justify the memory.
        if (options->dict_size > outSize)
            options->dict_size =
                static_cast<std::uint32_t>(std::max<std::uint64_t>(outSize, LZMA_DICT_SIZE_MIN));
        // The ext options give liblzma the known output size of an LZMA1 coder and let it also
        // accept an end marker.
        if (method == method::kLzma) {
            options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            options->ext_size_low = static_cast<std::uint32_t>(outSize);
            options->ext_size_high = static_cast<std::uint32_t>(outSize >> 32);
        }
    }
    return UN7Z_SUCCESS;
}

LzmaChain::LzmaChain(std::vector<lzma_filter> filters, InStreamPtr input, std::uint64_t size)
    : SizedOutput(size), filters_(std::move(filters)), input_(std::move(input)), in_(kInputSize) {
    // A chain is framed when it is empty or when its last filter, the one nearest the packed data,
    // is neither LZMA nor LZMA2.
    framed_ = filters_.empty() || (filters_.back().id != LZMA_FILTER_LZMA1EXT &&
                                   filters_.back().id != LZMA_FILTER_LZMA2);
    if (framed_) {
        // The added filter is given options from calloc so that the destructor's free releases
        // them like the others; preset 0 with the smallest dictionary keeps its memory low.
        auto* options = static_cast<lzma_options_lzma*>(std::calloc(1, sizeof(lzma_options_lzma)));
        if (options) {
            lzma_lzma_preset(options, 0);
            options->dict_size = LZMA_DICT_SIZE_MIN;
        }
        filters_.push_back({LZMA_FILTER_LZMA2, options});
    }
    filters_.push_back({LZMA_VLI_UNKNOWN, nullptr});
    // If the calloc above failed, the decoder is not built and out of memory is kept for the first
    // read.
    const lzma_ret ret = filters_[filters_.size() - 2].options
                             ? lzma_raw_decoder(&stream_, filters_.data())
                             : LZMA_MEM_ERROR;
    startError_ = ret == LZMA_OK          ? UN7Z_SUCCESS
                  : ret == LZMA_MEM_ERROR ? UN7Z_NO_MEMORY
                                          : UN7Z_UNKNOWN_METHOD;
}

LzmaChain::~LzmaChain() {
    lzma_end(&stream_);
    for (auto& filter : filters_)
        std::free(filter.options);
}

// Framed input goes to the decoder as chunks of up to 64 KiB stored uncompressed, the first
// resetting the dictionary, and the end marker after the last.
int LzmaChain::Refill() {
    std::size_t got = 0;
    if (!framed_) {
        if (const int result = input_->Read(in_.data(), in_.size(), got))
            return result;
        inputEnded_ = got == 0;
        stream_.next_in = in_.data();
        stream_.avail_in = got;
        return UN7Z_SUCCESS;
    }
    // ReadFully fills each chunk, so every stored chunk but the last is full: 65533 bytes after
    // the three-byte header.
    if (const int result =
            ReadFully(*input_, in_.data() + kChunkHeader, in_.size() - kChunkHeader, got))
        return result;
    if (got == 0) {
        in_[0] = 0x00;
        stream_.avail_in = 1;
        inputEnded_ = true;
    } else {
        in_[0] = firstChunk_ ? 0x01 : 0x02;
        // For a full chunk got is 65533, so got - 1 = 65532 goes out as the bytes 0xFF, 0xFC.
        in_[1] = static_cast<std::uint8_t>((got - 1) >> 8);
        in_[2] = static_cast<std::uint8_t>(got - 1);
        stream_.avail_in = got + kChunkHeader;
        firstChunk_ = false;
    }
    stream_.next_in = in_.data();
    return UN7Z_SUCCESS;
}

int LzmaChain::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (startError_)
        return startError_;
    stream_.next_out = buffer;
    stream_.avail_out = size;
    while (stream_.avail_out == size && !ended_) {
        if (stream_.avail_in == 0 && !inputEnded_)
            if (const int result = Refill())
                return result;
        // LZMA_FINISH once the input is spent tells liblzma that no more is coming, so a cut
        // stream becomes an error and does not wait.
        const lzma_ret ret = lzma_code(&stream_, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
        if (ret == LZMA_STREAM_END) {
            ended_ = true;
        } else if (ret == LZMA_MEM_ERROR || ret == LZMA_MEMLIMIT_ERROR) {
            return UN7Z_NO_MEMORY;
        } else if (ret != LZMA_OK) {
            return UN7Z_BAD_DATA;
        } else if (inputEnded_ && stream_.avail_in == 0 && stream_.avail_out == size) {
            return UN7Z_BAD_DATA; // the input ended in the middle of the data
        }
    }
    got = size - stream_.avail_out;
    return UN7Z_SUCCESS;
}

} // namespace un7z
