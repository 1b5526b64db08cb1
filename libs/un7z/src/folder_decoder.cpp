/*
 * Turns one folder's coder description into a tree of input streams that yields the folder's
 * unpacked data. Output finds the coder behind an out-stream index and builds that coder's stream
 * over its inputs. Input follows a bind pair to another coder's output, or else opens the packed
 * byte range that feeds it. Chain merges runs of one-in, one-out LZMA, branch and Delta coders
 * into a single liblzma filter chain. Every step carries a depth that stops bind-pair cycles at
 * kMaxDepth.
 */
#include "folder_decoder.h"

#include "aes_key.h"
#include "coders/library_coders.h"
#include "coders/lzma_chain.h"
#include "coders/own_coders.h"
#include "coders/pack_stream.h"
#include "coders/riscv_filter.h"
#include "un7z.h"

#include <new>

namespace un7z {
namespace {

// liblzma takes at most four filters in a chain, the LZMA one included.
constexpr std::size_t kMaxChainFilters = 4;
// Deeper than any real folder; a bind-pair cycle stops here.
constexpr int kMaxDepth = 32;

class FolderGraph {
public:
    FolderGraph(const StreamsInfo& streams, const Folder& folder, const VolumeSet& volumes,
                std::uint64_t packStart, AesKeys& keys)
        : streams_(streams), folder_(folder), volumes_(volumes), packStart_(packStart),
          keys_(keys) {
        // Stream indices are numbered across the folder in coder order: coders with 1/1, 4/1 and
        // 1/1 in/out streams give firstIn_ 0, 1, 5 and firstOut_ 0, 1, 2.
        std::uint32_t in = 0;
        std::uint32_t out = 0;
        for (const auto& coder : folder.coders) {
            firstIn_.push_back(in);
            firstOut_.push_back(out);
            in += coder.numInStreams;
            out += coder.numOutStreams;
        }
    }

    int Output(std::uint32_t outIndex, InStreamPtr& out, int depth);

private:
    int Input(std::uint32_t inIndex, InStreamPtr& out, int depth);
    int Chain(std::size_t coder, InStreamPtr& out, int depth);
    std::optional<std::size_t> CoderOfOutput(std::uint32_t outIndex) const;
    // The coder whose output feeds in-stream `inIndex`, if a bind pair joins them.
    std::optional<std::size_t> CoderFeeding(std::uint32_t inIndex) const;
    std::uint64_t OutSize(std::size_t coder) const { return folder_.unpackSizes[firstOut_[coder]]; }

    const StreamsInfo& streams_;
    const Folder& folder_;
    const VolumeSet& volumes_;
    std::uint64_t packStart_;
    AesKeys& keys_;
    std::vector<std::uint32_t> firstIn_;
    std::vector<std::uint32_t> firstOut_;
};

// Linear scan for the coder whose out-stream range holds outIndex; nullopt when the index lies
// past every coder's range.
std::optional<std::size_t> FolderGraph::CoderOfOutput(std::uint32_t outIndex) const {
    for (std::size_t c = 0; c < folder_.coders.size(); ++c)
        if (outIndex >= firstOut_[c] && outIndex < firstOut_[c] + folder_.coders[c].numOutStreams)
            return c;
    return std::nullopt;
}

std::optional<std::size_t> FolderGraph::CoderFeeding(std::uint32_t inIndex) const {
    for (const auto& pair : folder_.bindPairs)
        if (pair.inIndex == inIndex)
            return CoderOfOutput(pair.outIndex);
    return std::nullopt;
}

// A bound in-stream becomes another coder's output, one level deeper; an unbound one must be among
// the folder's packed streams, and an index that is neither is a bad header.
int FolderGraph::Input(std::uint32_t inIndex, InStreamPtr& out, int depth) {
    for (const auto& pair : folder_.bindPairs)
        if (pair.inIndex == inIndex)
            return Output(pair.outIndex, out, depth + 1);
    for (std::size_t k = 0; k < folder_.packedStreams.size(); ++k) {
        if (folder_.packedStreams[k] != inIndex)
            continue;
        // A folder's packed streams lie back to back, so the k-th starts after the sizes of those
        // before it: sizes 100 and 40 put the third at packStart + packOffset + 140.
        std::uint64_t offset = packStart_ + folder_.packOffset;
        for (std::size_t i = 0; i < k; ++i)
            offset += streams_.packSizes[folder_.firstPackStream + i];
        out = std::make_unique<PackStream>(volumes_, offset,
                                           streams_.packSizes[folder_.firstPackStream + k]);
        return UN7Z_SUCCESS;
    }
    return UN7Z_BAD_HEADER;
}

// Branch converters and Delta stacked on each other, down to an LZMA coder where there is one.
int FolderGraph::Chain(std::size_t coder, InStreamPtr& out, int depth) {
    std::vector<lzma_filter> filters;
    // The gathered filters hold options that are freed with std::free on every error path; on
    // success the vector is handed to LzmaChain instead.
    auto release = [&filters] {
        for (auto& filter : filters)
            std::free(filter.options);
    };
    std::size_t current = coder;
    InStreamPtr input;
    // Walks down from the requested coder, adding one filter per step, so the filters run from the
    // requested coder to the lowest one joined. The walk ends at an LZMA coder or at a coder whose
    // feeder cannot join, and that last coder's input becomes the chain's input.
    for (;;) {
        const Coder& c = folder_.coders[current];
        lzma_filter filter{};
        if (const int result = LzmaFilterFor(c.method, c.properties, OutSize(current), filter)) {
            release();
            return result;
        }
        filters.push_back(filter);
        if (IsLzmaMethod(c.method)) {
            if (const int result = Input(firstIn_[current], input, depth + 1)) {
                release();
                return result;
            }
            break;
        }
        const auto below = CoderFeeding(firstIn_[current]);
        // Only a one-in, one-out LZMA, branch or Delta coder can join; any other feeder is built
        // on its own through Input.
        const bool joins = below && folder_.coders[*below].numInStreams == 1 &&
                           folder_.coders[*below].numOutStreams == 1 &&
                           (IsLzmaMethod(folder_.coders[*below].method) ||
                            IsBranchOrDeltaMethod(folder_.coders[*below].method));
        // The size test leaves room for the filter the next step would add: with two filters
        // gathered, 2 + 1 < 4 lets a third coder join; with three the walk stops and reads that
        // coder's input. Each joined coder also raises depth, so a cycle of joinable coders ends
        // too.
        if (!joins || filters.size() + 1 >= kMaxChainFilters || ++depth > kMaxDepth) {
            if (const int result = Input(firstIn_[current], input, depth + 1)) {
                release();
                return result;
            }
            break;
        }
        current = *below;
    }
    out = std::make_unique<LzmaChain>(std::move(filters), std::move(input), OutSize(coder));
    return UN7Z_SUCCESS;
}

// Only single-output coders are built; BCJ2 needs exactly four inputs, and every other method
// exactly one.
int FolderGraph::Output(std::uint32_t outIndex, InStreamPtr& out, int depth) {
    if (depth > kMaxDepth)
        return UN7Z_BAD_HEADER;
    const auto found = CoderOfOutput(outIndex);
    if (!found)
        return UN7Z_BAD_HEADER;
    const std::size_t index = *found;
    const Coder& coder = folder_.coders[index];
    if (coder.numOutStreams != 1)
        return UN7Z_UNKNOWN_METHOD;
    const std::uint64_t size = OutSize(index);
    if (coder.method == method::kBcj2) {
        if (coder.numInStreams != 4)
            return UN7Z_UNKNOWN_METHOD;
        std::array<InStreamPtr, 4> inputs;
        for (std::uint32_t i = 0; i < 4; ++i)
            if (const int result = Input(firstIn_[index] + i, inputs[i], depth))
                return result;
        out = std::make_unique<Bcj2Stream>(std::move(inputs), size);
        return UN7Z_SUCCESS;
    }
    if (coder.numInStreams != 1)
        return UN7Z_UNKNOWN_METHOD;
    if (IsLzmaMethod(coder.method) || IsBranchOrDeltaMethod(coder.method))
        return Chain(index, out, depth);
    const bool known = coder.method == method::kCopy || coder.method == method::kDeflate ||
                       coder.method == method::kDeflate64 || coder.method == method::kBzip2 ||
                       coder.method == method::kPpmd || coder.method == method::kAes ||
                       coder.method == method::kRiscV;
    if (!known)
        return UN7Z_UNKNOWN_METHOD;
    // The converter's start address, optional like the other branch converters'.
    std::uint32_t startOffset = 0;
    // The properties are either absent, giving start 0, or a 4-byte little-endian start offset:
    // bytes 00 10 00 00 give 0x1000. Any other length is a bad header.
    if (coder.method == method::kRiscV) {
        if (coder.properties.size() == 4)
            for (int i = 0; i < 4; ++i)
                startOffset |= std::uint32_t{coder.properties[i]} << (8 * i);
        else if (!coder.properties.empty())
            return UN7Z_BAD_HEADER;
    }
    // A key error returns before the input stream is built.
    AesKey key;
    if (coder.method == method::kAes)
        if (const int result = keys_.KeyFor(coder.properties, key))
            return result;
    InStreamPtr input;
    if (const int result = Input(firstIn_[index], input, depth))
        return result;
    switch (coder.method) {
    case method::kCopy:
        out = std::make_unique<CopyStream>(std::move(input), size);
        break;
    case method::kDeflate:
        out = std::make_unique<InflateStream>(std::move(input), size);
        break;
    case method::kDeflate64:
        out = std::make_unique<Deflate64Stream>(std::move(input), size);
        break;
    case method::kBzip2:
        out = std::make_unique<Bzip2Stream>(std::move(input), size);
        break;
    case method::kRiscV:
        out = std::make_unique<RiscvStream>(std::move(input), size, startOffset);
        break;
    case method::kAes:
        out = std::make_unique<AesStream>(std::move(input), size, key.key, key.iv);
        break;
    // Start checks the PPMd properties; if they are refused, the stream is dropped and Start's
    // error is returned.
    case method::kPpmd: {
        auto ppmd = std::make_unique<PpmdStream>(std::move(input), size);
        if (const int result = ppmd->Start(coder.properties))
            return result;
        out = std::move(ppmd);
        break;
    }
    default:
        return UN7Z_UNKNOWN_METHOD;
    }
    return UN7Z_SUCCESS;
}

} // namespace

// OutSize indexes unpackSizes by out-stream, so a folder whose unpack size count differs from its
// out-stream count is refused here. So is one with no unbound output. The build starts from the
// main out-stream at depth 0.
int BuildFolderStream(const StreamsInfo& streams, std::size_t folderIndex, const VolumeSet& volumes,
                      std::uint64_t packStart, AesKeys& keys, InStreamPtr& out) {
    const Folder& folder = streams.folders[folderIndex];
    const auto main = folder.MainOutStream();
    if (!main || folder.unpackSizes.size() != folder.NumOutStreams())
        return UN7Z_BAD_HEADER;
    // Any allocation in the recursive build can throw bad_alloc, which becomes UN7Z_NO_MEMORY.
    try {
        FolderGraph graph(streams, folder, volumes, packStart, keys);
        return graph.Output(*main, out, 0);
    } catch (const std::bad_alloc&) {
        return UN7Z_NO_MEMORY;
    }
}

} // namespace un7z
