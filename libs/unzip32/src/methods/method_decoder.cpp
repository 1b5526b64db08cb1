#include "method_decoder.h"

#include "deflate64_decoder.h"
#include "implode_decoder.h"
#include "inflate_decoder.h"
#include "reduce_decoder.h"
#include "shrink_decoder.h"
#include "stored_copy.h"

namespace unzip32::methods {
namespace {

constexpr std::uint16_t kStore = 0;
constexpr std::uint16_t kShrink = 1;
constexpr std::uint16_t kReduceFactor1 = 2;
constexpr std::uint16_t kReduceFactor4 = 5;
constexpr std::uint16_t kImplode = 6;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kDeflate64 = 9;

} // namespace

bool DecodesMethod(std::uint16_t method) {
    return method <= kImplode || method == kDeflate || method == kDeflate64;
}

std::unique_ptr<MethodDecoder> MakeDecoder(std::uint16_t method, std::uint16_t flags,
                                           std::uint64_t size, ByteSource& input) {
    if (method == kStore)
        return std::make_unique<StoredCopy>(input);
    if (method == kShrink)
        return std::make_unique<ShrinkDecoder>(input, size);
    if (method >= kReduceFactor1 && method <= kReduceFactor4)
        return std::make_unique<ReduceDecoder>(input, method - 1u, size);
    if (method == kImplode)
        return std::make_unique<ImplodeDecoder>(input, flags, size);
    if (method == kDeflate)
        return std::make_unique<InflateDecoder>(input);
    if (method == kDeflate64)
        return std::make_unique<Deflate64Decoder>(input);
    return nullptr;
}

} // namespace unzip32::methods
