/*
 * Implements four more coder outputs: Deflate64 over a separate decoder, PPMd with the 7z range
 * coder, AES-256 in CBC mode through nettle, and BCJ2, which merges four input streams. Each is a
 * SizedOutput whose Produce pulls from the streams below it through buffers of its own; a read
 * error from below is kept and returned in place of the decoder's own status. PpmdStream needs
 * Start with the coder's properties before its first read.
 */
#include "own_coders.h"

#include "deflate64_decoder.h"
#include "un7z.h"
#include "unpack/ppmd_model.h"

#include <algorithm>
#include <cstring>
#include <nettle/aes.h>
#include <nettle/cbc.h>

namespace un7z {
namespace {

constexpr std::size_t kInputSize = 1 << 16;

} // namespace

// Feeds the stream below to the Deflate64 decoder; after the first read error it reports end of
// input and keeps the error for Produce.
class Deflate64Stream::Source final : public unzip32::methods::ByteSource {
public:
    explicit Source(InStreamPtr input) : input_(std::move(input)) {}
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override {
        std::size_t got = 0;
        if (error_ == UN7Z_SUCCESS)
            error_ = input_->Read(buffer, capacity, got);
        return error_ == UN7Z_SUCCESS ? got : 0;
    }
    int Error() const { return error_; }

private:
    InStreamPtr input_;
    int error_ = UN7Z_SUCCESS;
};

Deflate64Stream::Deflate64Stream(InStreamPtr input, std::uint64_t size)
    : SizedOutput(size), source_(std::make_unique<Source>(std::move(input))),
      decoder_(std::make_unique<unzip32::methods::Deflate64Decoder>(*source_)) {}

Deflate64Stream::~Deflate64Stream() = default;

int Deflate64Stream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    using Status = unzip32::methods::MethodDecoder::Status;
    // The decoder hands out blocks by pointer; Produce copies from the block it holds and asks for
    // the next one only when that is used up.
    while (pendingSize_ == 0) {
        const Status status = decoder_->Next(pending_, pendingSize_);
        if (source_->Error())
            return source_->Error();
        if (status == Status::Damaged)
            return UN7Z_BAD_DATA;
        if (status == Status::End && pendingSize_ == 0)
            return UN7Z_SUCCESS;
    }
    got = std::min(size, pendingSize_);
    std::memcpy(buffer, pending_, got);
    pending_ += got;
    pendingSize_ -= got;
    return UN7Z_SUCCESS;
}

// The 7z range coder: the model's frequencies divide the range directly, with a byte shifted in
// whenever the range falls below 2^24; the stream opens with a zero byte.
class PpmdStream::RangeDecoder final : public unrar::PpmdRangeDecoder {
public:
    explicit RangeDecoder(InStreamPtr input) : input_(std::move(input)), buffer_(kInputSize) {}

    // The first byte must be zero and the next four load code_; a code not below the full range
    // cannot be valid.
    bool Start() {
        if (Next() != 0)
            return false;
        for (int i = 0; i < 4; ++i)
            code_ = (code_ << 8) | Next();
        return code_ < range_ && error_ == UN7Z_SUCCESS;
    }
    std::uint32_t Threshold(std::uint32_t total) override {
        // The quotient is kept in range_ for Decode; a total above the range returns total here,
        // and no division by zero takes place.
        range_ /= total;
        if (range_ == 0)
            return total;
        return code_ / range_;
    }
    void Decode(std::uint32_t start, std::uint32_t size) override {
        code_ -= start * range_;
        range_ *= size;
        Normalize();
    }
    unsigned DecodeBit(std::uint32_t size0) override {
        // Binary decisions split the range by a 14-bit probability: range 2^32-1 with size0 8192
        // gives a bound of 262143 * 8192, about half.
        const std::uint32_t bound = (range_ >> 14) * size0;
        unsigned bit = 0;
        if (code_ < bound) {
            range_ = bound;
        } else {
            code_ -= bound;
            range_ -= bound;
            bit = 1;
        }
        Normalize();
        return bit;
    }
    int Error() const { return error_; }

private:
    void Normalize() {
        while (range_ < (1u << 24) && range_ != 0) {
            code_ = (code_ << 8) | Next();
            range_ <<= 8;
        }
    }
    std::uint8_t Next() {
        if (pos_ == size_) {
            pos_ = size_ = 0;
            if (error_ == UN7Z_SUCCESS)
                error_ = input_->Read(buffer_.data(), buffer_.size(), size_);
            // The encoder flushes all the decoder reads; a model fed zeros past the end would
            // go on making bytes for as long as the header claims.
            if (size_ == 0) {
                // Up to kSlack zero bytes past the end are allowed, since normalization may read a
                // little beyond the last real byte; the fifth sets the error.
                if (error_ == UN7Z_SUCCESS && ++pastEnd_ > kSlack)
                    error_ = UN7Z_BAD_DATA;
                return 0;
            }
        }
        return buffer_[pos_++];
    }

    InStreamPtr input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    std::uint32_t range_ = 0xFFFFFFFF;
    std::uint32_t code_ = 0;
    int error_ = UN7Z_SUCCESS;
    static constexpr unsigned kSlack = 4;
    unsigned pastEnd_ = 0;
};

PpmdStream::PpmdStream(InStreamPtr input, std::uint64_t size)
    : SizedOutput(size), range_(std::make_unique<RangeDecoder>(std::move(input))),
      model_(std::make_unique<unrar::PpmdModel>()) {}

PpmdStream::~PpmdStream() = default;

int PpmdStream::Start(const std::vector<std::uint8_t>& properties) {
    if (properties.size() != 5)
        return UN7Z_BAD_HEADER;
    // Five property bytes: the model order, then the memory size in little-endian order; 06 00 00
    // 00 01 is order 6 with 16 MiB.
    const unsigned order = properties[0];
    std::uint32_t memory = 0;
    for (int i = 0; i < 4; ++i)
        memory |= static_cast<std::uint32_t>(properties[1 + i]) << (8 * i);
    // The format's bounds: at least 2 KiB, at most 4 GiB less the model's bookkeeping.
    if (order < unrar::PpmdModel::kMinOrder || order > unrar::PpmdModel::kMaxOrder ||
        memory < (1u << 11))
        return UN7Z_BAD_HEADER;
    // The limit sits 36 bytes, three 12-byte units, short of the 32-bit maximum.
    if (memory > 0xFFFFFFFFu - 12 * 3)
        return UN7Z_TOO_LARGE;
    // The model needs room for 256 of its 12-byte units; no archiver writes less.
    if (memory < 12 * 256)
        return UN7Z_UNKNOWN_METHOD;
    if (!model_->Restart(memory, order))
        return UN7Z_NO_MEMORY;
    if (!range_->Start())
        return range_->Error() ? range_->Error() : UN7Z_BAD_DATA;
    return UN7Z_SUCCESS;
}

int PpmdStream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    for (; got < size; ++got) {
        const int symbol = model_->DecodeSymbol(*range_);
        if (range_->Error())
            return range_->Error();
        if (symbol < 0)
            return UN7Z_BAD_DATA;
        buffer[got] = static_cast<std::uint8_t>(symbol);
    }
    return UN7Z_SUCCESS;
}

// nettle's cbc_decrypt advances the IV kept here, so blocks chain across reads.
struct AesStream::Cipher {
    aes256_ctx context;
    std::array<std::uint8_t, 16> iv;
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(kInputSize);
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kInputSize);
    std::size_t outPos = 0;
    std::size_t outSize = 0;
};

AesStream::AesStream(InStreamPtr input, std::uint64_t size, const std::array<std::uint8_t, 32>& key,
                     const std::array<std::uint8_t, 16>& iv)
    : SizedOutput(size), input_(std::move(input)), cipher_(std::make_unique<Cipher>()) {
    aes256_set_decrypt_key(&cipher_->context, key.data());
    cipher_->iv = iv;
}

AesStream::~AesStream() {
    std::memset(&cipher_->context, 0, sizeof cipher_->context);
}

int AesStream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    Cipher& c = *cipher_;
    if (c.outPos == c.outSize) {
        std::size_t read = 0;
        // ReadFully collects 64 KiB, a whole number of 16-byte blocks, so only the last read can
        // be short; a length that is not whole blocks is damaged.
        if (const int result = ReadFully(*input_, c.in.data(), c.in.size(), read))
            return result;
        if (read % AES_BLOCK_SIZE != 0)
            return UN7Z_BAD_DATA; // the cipher works on whole blocks
        cbc_decrypt(&c.context, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt),
                    AES_BLOCK_SIZE, c.iv.data(), read, c.out.data(), c.in.data());
        c.outPos = 0;
        c.outSize = read;
    }
    // One call gives out at most what is left of the decrypted batch; a read of zero bytes leaves
    // the batch empty, so got is 0 and the stream ends.
    got = std::min(size, c.outSize - c.outPos);
    std::memcpy(buffer, c.out.data() + c.outPos, got);
    c.outPos += got;
    return UN7Z_SUCCESS;
}

// Input 0 is the main stream, 1 and 2 hold the targets for the two kinds of jump, and 3 feeds the
// range coder; only the main stream gets a 64 KiB buffer.
Bcj2Stream::Bcj2Stream(std::array<InStreamPtr, 4> inputs, std::uint64_t size) : SizedOutput(size) {
    for (unsigned i = 0; i < 4; ++i) {
        inputs_[i].stream = std::move(inputs[i]);
        inputs_[i].data.resize(i == 0 ? kInputSize : 4096);
    }
    probabilities_.fill(1 << 10);
}

int Bcj2Stream::Byte(unsigned stream, std::uint8_t& byte) {
    Buffered& in = inputs_[stream];
    if (in.pos == in.size) {
        in.pos = 0;
        if (const int result = in.stream->Read(in.data.data(), in.data.size(), in.size))
            return result;
        if (in.size == 0)
            return UN7Z_BAD_DATA;
    }
    byte = in.data[in.pos++];
    return UN7Z_SUCCESS;
}

int Bcj2Stream::DecodeBit(unsigned index, unsigned& bit) {
    std::uint16_t& probability = probabilities_[index];
    const std::uint32_t bound = (range_ >> 11) * probability;
    if (code_ < bound) {
        range_ = bound;
        // A probability moves a 32nd of the way toward the decoded bit: 1024 becomes 1056 after a
        // 0 and 992 after a 1.
        probability = static_cast<std::uint16_t>(probability + (((1 << 11) - probability) >> 5));
        bit = 0;
    } else {
        range_ -= bound;
        code_ -= bound;
        probability = static_cast<std::uint16_t>(probability - (probability >> 5));
        bit = 1;
    }
    while (range_ < (1u << 24)) {
        std::uint8_t next = 0;
        if (const int result = Byte(3, next))
            return result;
        range_ <<= 8;
        code_ = (code_ << 8) | next;
    }
    return UN7Z_SUCCESS;
}

int Bcj2Stream::Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!started_) {
        // Five bytes load the range coder, so the first of them is shifted out of the 32-bit
        // code_.
        for (int i = 0; i < 5; ++i) {
            std::uint8_t next = 0;
            if (const int result = Byte(3, next))
                return result;
            code_ = (code_ << 8) | next;
        }
        started_ = true;
    }
    while (got < size) {
        if (pending_ > 0) {
            // A converted target goes out one byte at a time, low byte first, and may span calls.
            buffer[got++] = pendingAddress_[4 - pending_--];
            ++position_;
            continue;
        }
        std::uint8_t byte = 0;
        Buffered& main = inputs_[0];
        // Once bytes have been produced, Produce returns them and does not wait on the next read
        // of the main stream.
        if (main.pos == main.size && got > 0)
            break; // hand out what there is before reading on
        if (const int result = Byte(0, byte))
            return got > 0 ? UN7Z_SUCCESS : result;
        buffer[got++] = byte;
        ++position_;
        // A candidate byte is E8 or E9, or one of 80 to 8F right after 0F.
        const bool jump = (byte & 0xFE) == 0xE8 || (previous_ == 0x0F && (byte & 0xF0) == 0x80);
        if (!jump) {
            previous_ = byte;
            continue;
        }
        // The probability slot: after E8 the previous byte picks one of 256 slots, E9 uses 256,
        // and the 0F pair uses 257.
        const unsigned index = byte == 0xE8 ? previous_ : byte == 0xE9 ? 256 : 257;
        unsigned converted = 0;
        if (const int result = DecodeBit(index, converted))
            return result;
        if (!converted) {
            previous_ = byte;
            continue;
        }
        std::uint32_t target = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t next = 0;
            if (const int result = Byte(byte == 0xE8 ? 1 : 2, next))
                return result;
            target = (target << 8) | next;
        }
        // The stored target is absolute and big-endian, and the output gets it relative to the end
        // of its four bytes: target 0x1000 at position_ 0x100 gives 0x1000 - 0x104 = 0xEFC.
        const std::uint32_t relative = target - (position_ + 4);
        for (int i = 0; i < 4; ++i)
            pendingAddress_[i] = static_cast<std::uint8_t>(relative >> (8 * i));
        pending_ = 4;
        previous_ = static_cast<std::uint8_t>(relative >> 24);
    }
    return UN7Z_SUCCESS;
}

} // namespace un7z
