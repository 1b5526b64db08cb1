#pragma once

#include "unpacker.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace unrar {

// The bits at hand and where the next ones come from.
struct BitState {
    std::uint64_t bits = 0; // the next bits, left-aligned
    unsigned held = 0;      // how many of bits are real
    std::size_t byte = 0;   // the next byte of the buffer not yet in bits

    void Skip(unsigned count) {
        bits <<= count;
        held -= count;
    }
    // Tops bits up to 56 or more with one load of the 8 bytes at data + byte. The load puts
    // more bits below the held ones than it counts: the next load ORs in the same bits again.
    void Load(const std::uint8_t* data) {
        std::uint64_t word;
        std::memcpy(&word, data + byte, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        bits |= word >> held;
        byte += (63 - held) >> 3;
        held |= 56;
    }
};

// The reading both BitInput and BitCursor offer over their BitState; Source::Fill() loads more
// bits when fewer than 16 are held.
template <class Source> class BitReading {
public:
    // The next 16 bits without moving.
    std::uint32_t Peek16() { return Peek(16); }
    // The next count bits (1 to 16) without moving.
    std::uint32_t Peek(unsigned count) {
        if (state_.held < 16) [[unlikely]]
            static_cast<Source*>(this)->Fill();
        return static_cast<std::uint32_t>(state_.bits >> (64 - count));
    }
    // Only over bits already peeked at.
    void Skip(unsigned count) { state_.Skip(count); }
    // count is 1 to 16.
    std::uint32_t Read(unsigned count) {
        const std::uint32_t value = Peek16() >> (16 - count);
        Skip(count);
        return value;
    }

protected:
    BitState state_;
};

// The packed stream as bits, most significant bit first, as every RAR generation stores them.
// Reads past the end give zero bits and set Overrun(), so a decoder on truncated or damaged
// data always ends: it checks Overrun() once per symbol or block instead of per bit.
class BitInput : public BitReading<BitInput> {
public:
    // Bytes a refill always leaves at hand from the next one on, zeros past the end of the
    // data included.
    static constexpr std::size_t kLookahead = 32;

    explicit BitInput(PackedInput& input);

    void AlignToByte() { Skip(state_.held & 7); }

    // Bytes consumed since the start (a started byte counts), for formats that give block
    // sizes in bytes.
    std::uint64_t BytePosition() const { return (BitPosition() + 7) >> 3; }
    // Bits consumed since the start, for formats that end blocks inside a byte.
    std::uint64_t BitPosition() const { return (consumedBefore_ + state_.byte) * 8 - state_.held; }
    // True once bits beyond the end of the packed data were consumed.
    bool Overrun() const { return dataEnd_ != UINT64_MAX && BytePosition() > dataEnd_; }
    bool ReadFailed() const { return readFailed_; }
    // What a decoder that cannot go on reports: the failed read, else damaged data.
    UnpackResult Failure() const {
        return readFailed_ ? UnpackResult::ReadError : UnpackResult::BadData;
    }

private:
    friend class BitReading<BitInput>;
    friend class BitCursor;

    void Fill() {
        if (state_.byte + 8 > end_)
            Refill();
        state_.Load(buffer_.data());
    }

    // Moves on to the next block once fewer than 8 bytes are left from state_.byte on, so that
    // a load never reads outside the buffer.
    void Refill();

    PackedInput& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t end_ = 0;              // bytes of buffer_ that hold data or end padding
    std::uint64_t consumedBefore_ = 0; // stream offset of buffer_[0]
    std::uint64_t dataEnd_ = UINT64_MAX;
    bool readFailed_ = false;
};

// Reads a BitInput's bits from a copy of its state in the decoder's own locals. The compiler
// must assume that a store into the decoder's window may change the BitInput, which is seen
// elsewhere, and so keeps its bits in memory; a cursor whose address stays in one function
// keeps them in registers. Hand the state back with Store() before anything else reads the
// BitInput, and take it again with Load() after.
class BitCursor : public BitReading<BitCursor> {
public:
    explicit BitCursor(BitInput& input) : input_(input) { Load(); }
    ~BitCursor() { Store(); }
    BitCursor(const BitCursor&) = delete;
    BitCursor& operator=(const BitCursor&) = delete;

    void Store() { input_.state_ = state_; }
    void Load() {
        state_ = input_.state_;
        data_ = input_.buffer_.data();
        end_ = input_.end_;
    }

private:
    friend class BitReading<BitCursor>;

    void Fill() {
        if (state_.byte + 8 > end_) [[unlikely]]
            Refill();
        state_.Load(data_);
    }

public:
    void Refill() {
        Store();
        input_.Refill();
        Load();
    }

private:
    friend class BitRun;

    BitInput& input_;
    const std::uint8_t* data_ = nullptr;
    std::size_t end_ = 0;
};

// Reads a BitCursor's bits from a copy of its own, for a decoding loop that makes no call at
// all: it never refills, and the loop decodes only as many symbols as SymbolsAtHand() says the
// bytes at hand hold. With no call in it, the compiler keeps the loop's state in registers. The
// copy goes back to the cursor when the run ends.
class BitRun : public BitReading<BitRun> {
public:
    explicit BitRun(BitCursor& cursor) : cursor_(cursor), data_(cursor.data_), end_(cursor.end_) {
        state_ = cursor.state_;
    }
    ~BitRun() { cursor_.state_ = state_; }
    BitRun(const BitRun&) = delete;
    BitRun& operator=(const BitRun&) = delete;

    // How many symbols of at most maxBits bits each the bytes at hand hold. A load reads 8
    // bytes from the first byte whose bits are not all held, and fewer than 64 bits are held:
    // it never reads more than 16 bytes past the bits consumed.
    std::size_t SymbolsAtHand(unsigned maxBits) const {
        const std::size_t left = end_ - state_.byte;
        return left < 16 ? 0 : (left - 16) * 8 / maxBits;
    }

    // Tops the bits held up to 56 or more, without a branch.
    void TopUp() { state_.Load(data_); }
    // The next count bits, which the caller knows are held, then TopUp(): the peeked bits do
    // not wait for the top-up's load.
    std::uint32_t PeekThenTopUp(unsigned count) {
        const std::uint32_t top = PeekHeld(count);
        TopUp();
        return top;
    }
    // The next count bits, which the caller knows are held.
    std::uint32_t PeekHeld(unsigned count) const {
        return static_cast<std::uint32_t>(state_.bits >> (64 - count));
    }

private:
    friend class BitReading<BitRun>;

    void Fill() { TopUp(); }

    BitCursor& cursor_;
    const std::uint8_t* data_;
    std::size_t end_;
};

} // namespace unrar
