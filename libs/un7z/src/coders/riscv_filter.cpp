#include "riscv_filter.h"

#include "un7z.h"

#include <algorithm>
#include <cstring>

namespace un7z {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr std::size_t kLongestUnit = 8; // AUIPC and the instruction it pairs with
constexpr std::uint8_t kJalWithLinkRegister = 0xEF;
constexpr std::uint32_t kAuipc = 0x17;
constexpr std::uint32_t kStackPointer = 2;

std::uint32_t Load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint32_t Load32BigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

void Store32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The packed JAL keeps opcode and rd, and its upper 20 bits hold target bits 20..1 big endian.
void DecodeJal(std::uint8_t* at, std::uint32_t pc) {
    const std::uint32_t packed = Load32(at);
    const std::uint32_t target =
        (std::uint32_t{at[1]} & 0xF0) << 13 | std::uint32_t{at[2]} << 9 | std::uint32_t{at[3]} << 1;
    const std::uint32_t offset = target - pc;
    // J-type immediate: bit 20 at 31, bits 10..1 at 30..21, bit 11 at 20, bits 19..12 in place.
    const std::uint32_t immediate = (offset & 0x100000) << 11 | (offset & 0x7FE) << 20 |
                                    (offset & 0x800) << 9 | (offset & 0xFF000);
    Store32(at, (packed & 0xFFF) | immediate);
}

// An AUIPC whose rd is neither x0 nor x2, with a 32-bit instruction after it reading that
// register, is how the packer writes a pair that was not one; an AUIPC with rd x2 whose upper
// bits hold such an instruction's lower 20 is a real pair, its absolute address behind it big
// endian. Returns the bytes to step over.
std::size_t DecodeAuipc(std::uint8_t* at, std::uint32_t pc) {
    const std::uint32_t first = Load32(at);
    const std::uint32_t rd = (first >> 7) & 0x1F;
    std::uint32_t auipc = 0;
    std::uint32_t second = 0;
    if (rd != 0 && rd != kStackPointer) {
        const std::uint32_t next = Load32(at + 4);
        const bool pairs = ((next >> 15) & 0x1F) == rd && (next & 3) == 3;
        if (!pairs)
            return 6;
        auipc = kAuipc | kStackPointer << 7 | next << 12;
        second = (first & 0xFFFFF000) + (next >> 20);
    } else {
        const std::uint32_t rs1 = first >> 27;
        const bool packedPair =
            rd == kStackPointer && ((first >> 12) & 3) == 3 && rs1 != 0 && rs1 != kStackPointer;
        if (!packedPair)
            return 4;
        const std::uint32_t address = Load32BigEndian(at + 4) - pc;
        second = (first >> 12) | address << 20;
        // The second instruction's immediate is sign-extended, so the upper part rounds.
        auipc = kAuipc | rs1 << 7 | ((address + 0x800) & 0xFFFFF000);
    }
    Store32(at, auipc);
    Store32(at + 4, second);
    return 8;
}

} // namespace

std::size_t RiscvDecode(std::uint8_t* data, std::size_t size, std::uint32_t position) {
    std::size_t i = 0;
    // Instructions are 2-byte aligned (the compressed ones are 16-bit).
    while (i + kLongestUnit <= size) {
        const std::uint32_t pc = position + static_cast<std::uint32_t>(i);
        if (data[i] == kJalWithLinkRegister && (data[i + 1] & 0x0D) == 0) {
            // rd is x1 or x5: a call.
            DecodeJal(data + i, pc);
            i += 4;
        } else if ((data[i] & 0x7F) == kAuipc) {
            i += DecodeAuipc(data + i, pc);
        } else {
            i += 2;
        }
    }
    return i;
}

RiscvStream::RiscvStream(InStreamPtr input, std::uint64_t size, std::uint32_t startOffset)
    : SizedOutput(size), input_(std::move(input)), data_(kBufferSize), position_(startOffset) {}

int RiscvStream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (handedOut_ == converted_) {
        if (inputEnded_ && converted_ == filled_)
            return UN7Z_SUCCESS;
        if (const int result = Refill())
            return result;
    }
    got = std::min(size, converted_ - handedOut_);
    std::memcpy(buffer, data_.data() + handedOut_, got);
    handedOut_ += got;
    return UN7Z_SUCCESS;
}

// The bytes not converted yet move to the front, the buffer fills up behind them, and all that
// can be is converted; at the end of the input the last few bytes are plain as they are.
int RiscvStream::Refill() {
    std::memmove(data_.data(), data_.data() + converted_, filled_ - converted_);
    filled_ -= converted_;
    position_ += static_cast<std::uint32_t>(converted_);
    handedOut_ = converted_ = 0;
    while (!inputEnded_ && filled_ < data_.size()) {
        std::size_t got = 0;
        if (const int result = input_->Read(data_.data() + filled_, data_.size() - filled_, got))
            return result;
        inputEnded_ = got == 0;
        filled_ += got;
    }
    converted_ = RiscvDecode(data_.data(), filled_, position_);
    if (inputEnded_)
        converted_ = filled_;
    return UN7Z_SUCCESS;
}

} // namespace un7z
