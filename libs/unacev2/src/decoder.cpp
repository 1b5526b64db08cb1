/*
 * Decodes one file at a time into a 4 MiB ring window addressed by absolute positions: pos_ counts
 * bytes written, flushed_ bytes passed on, and kWindowMask maps both into the ring. DecodeFile
 * repeatedly runs the current mode's decoder up to a limit, either a flush chunk or the end of a
 * delta run. It then either handles the mode switch that decoder stopped at or flushes, until
 * fileEnd_. Flush hands the span decoded since the last flush to the sink through the mode's
 * filter: the EXE filter, delta decoding or a plain copy. RunLz77 may stop in the middle of a
 * match and keeps the rest in pendingLength_/pendingDistance_ for its next call.
 */
#include "decoder.h"

#include <algorithm>
#include <cstring>

namespace unacev2 {
namespace {

// Masking works because kWindowSize is a power of two.
constexpr std::size_t kWindowMask = Decoder::kWindowSize - 1;
// Output is handed on in chunks of this size; large enough to keep the sink calls rare.
constexpr std::uint64_t kFlushChunk = 1 << 18;
// The main alphabet is laid out as 256 literals, 4 history repeats (256–259), 23 new-distance
// widths (260–282) and the switch symbol 283.
constexpr unsigned kMainSymbols = 284;
constexpr unsigned kLengthSymbols = 255;
// The length table is sent with one entry more than its alphabet, and encoders use it: 255 + 4
// is the longest match.
constexpr unsigned kLongestLengthCode = 255;
constexpr unsigned kLz77MaxWidth = 11;
constexpr unsigned kSwitchSymbol = 283;

} // namespace

// The window is not cleared; see the note on window_.
Decoder::Decoder() : window_(twlib::MakeZeroedBytes(kWindowSize)) {}

void Decoder::ResetStream() {
    pos_ = 0;
    flushed_ = 0;
}

// Does not flush. A copy that meets the ring's end is split: for example, with pos_ at kWindowSize
// - 2, 5 bytes go in as 2 at the end and 3 at the start.
void Decoder::PutBytes(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t at = static_cast<std::size_t>(pos_ & kWindowMask);
        const std::size_t n = std::min(size, kWindowSize - at);
        std::memcpy(window_.get() + at, data, n);
        data += n;
        size -= n;
        pos_ += n;
    }
}

// When more than a window's worth arrives, only the last kWindowSize bytes are kept, but pos_
// still advances by the full size so that later distances line up. flushed_ is set to pos_ because
// the caller writes these bytes out itself.
void Decoder::AppendToWindow(const std::uint8_t* data, std::size_t size) {
    if (size > kWindowSize) {
        data += size - kWindowSize;
        pos_ += size - kWindowSize;
        size = kWindowSize;
    }
    PutBytes(data, size);
    flushed_ = pos_;
}

void Decoder::CopyOut(std::uint64_t from, std::size_t size, std::uint8_t* dst) const {
    while (size > 0) {
        const std::size_t at = static_cast<std::size_t>(from & kWindowMask);
        const std::size_t n = std::min(size, kWindowSize - at);
        std::memcpy(dst, window_.get() + at, n);
        dst += n;
        size -= n;
        from += n;
    }
}

// Writes in at most two pieces per pass over the ring, split where the ring wraps.
bool Decoder::FlushPlain() {
    while (flushed_ < pos_) {
        const std::size_t at = static_cast<std::size_t>(flushed_ & kWindowMask);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(pos_ - flushed_, kWindowSize - at));
        if (!out_->Write(window_.get() + at, n))
            return false;
        flushed_ += n;
    }
    return true;
}

// mode_ only ever takes values that SwitchMode accepted (at most kPic), so it stays within
// modeBytes_. The EXE filter gets offsets counted from the start of the file, and runEnds tells it
// whether its run stops here.
bool Decoder::Flush(bool runEnds) {
    const std::size_t size = static_cast<std::size_t>(pos_ - flushed_);
    modeBytes_[mode_] += size;
    if (mode_ == kExe) {
        work_.resize(size);
        CopyOut(flushed_, size, work_.data());
        const std::uint64_t offset = flushed_ - fileStart_;
        flushed_ = pos_;
        return exe_.Process(work_.data(), size, offset, exeMode_, runEnds, *out_);
    }
    if (mode_ == kDelta) {
        if (size == 0)
            return true;
        work_.resize(size);
        work2_.resize(size);
        CopyOut(flushed_, size, work_.data());
        flushed_ = pos_;
        deltaStart_ = pos_;
        // A failed delta decode does not fail the write. It sets corrupt_ and drops any pending
        // switch, and callers check corrupt_ after flushing.
        if (!DeltaDecode(work_.data(), size, deltaDistance_, deltaLast_, work2_.data())) {
            switchPending_ = false;
            corrupt_ = true;
            return true;
        }
        return out_->Write(work2_.data(), size);
    }
    return FlushPlain();
}

// Reads both tables, then a 15-bit count of the symbols they serve. A count of 0 or an overrun is
// corrupt.
bool Decoder::ReadLz77Tables() {
    BitReader& in = *in_;
    if (!ReadHuffmanTable(in, kMainSymbols, kLz77MaxWidth, mainTable_) ||
        !ReadHuffmanTable(in, kLengthSymbols, kLz77MaxWidth, lengthTable_))
        return false;
    symbolsLeft_ = in.Read(15);
    return symbolsLeft_ != 0 && !in.Overrun();
}

// Works on a local copy of pos and stores it back in pos_ before every return.
DecodeStatus Decoder::RunLz77(std::uint64_t limit) {
    BitReader& in = *in_;
    std::uint8_t* const w = window_.get();
    std::uint64_t pos = pos_;

    unsigned length = pendingLength_;
    std::uint32_t distance = pendingDistance_;
    pendingLength_ = 0;
    for (;;) {
        if (length > 0) {
            // A match that crosses the file's end is corrupt. One that crosses a chunk limit is
            // split: with pos 262140, limit 262144 and length 10, 4 bytes are copied now and
            // pendingLength_ keeps 6.
            if (pos + length > limit) {
                if (limit == fileEnd_) {
                    pos_ = pos;
                    return DecodeStatus::Corrupt;
                }
                pendingLength_ = static_cast<unsigned>(pos + length - limit);
                pendingDistance_ = distance;
                length = static_cast<unsigned>(limit - pos);
            }
            std::size_t src = static_cast<std::size_t>((pos - distance) & kWindowMask);
            std::size_t dst = static_cast<std::size_t>(pos & kWindowMask);
            pos += length;
            // Fast path for spans that do not wrap. The 8-byte copies need the source and
            // destination to be at least 8 bytes apart in either direction, which the distance
            // bounds ensure. Closer matches, such as a distance-1 run, are copied byte by byte so
            // each byte sees the one just written.
            if (src + length <= kWindowSize && dst + length <= kWindowSize) {
                std::uint8_t* d = w + dst;
                const std::uint8_t* s = w + src;
                if (distance >= 8 && distance <= kWindowSize - 8) {
                    while (length >= 8) {
                        std::memcpy(d, s, 8);
                        d += 8;
                        s += 8;
                        length -= 8;
                    }
                }
                while (length-- > 0)
                    *d++ = *s++;
            } else {
                while (length-- > 0) {
                    w[dst] = w[src];
                    dst = (dst + 1) & kWindowMask;
                    src = (src + 1) & kWindowMask;
                }
            }
            length = 0;
        }
        if (pos >= limit)
            break;
        if (in.Overrun()) {
            pos_ = pos;
            return DecodeStatus::Corrupt;
        }
        if (symbolsLeft_ == 0 && !ReadLz77Tables()) {
            pos_ = pos;
            return DecodeStatus::Corrupt;
        }
        --symbolsLeft_;
        const unsigned sym = mainTable_.Decode(in);
        if (sym < 256) {
            w[pos & kWindowMask] = static_cast<std::uint8_t>(sym);
            ++pos;
            continue;
        }
        unsigned base;
        // Symbols 256–259 reuse the k-th recent distance and move it to the front of the history.
        // Stored distances are one less than the real distance. The minimum length is 2 for the
        // first two entries and 3 for the others.
        if (sym < 260) {
            const unsigned k = sym - 256;
            const std::uint32_t d = history_[k];
            for (unsigned i = k; i > 0; --i)
                history_[i] = history_[i - 1];
            history_[0] = d;
            distance = d + 1;
            base = k < 2 ? 2 : 3;
        } else if (sym < kSwitchSymbol) {
            // Widths 0 and 1 give d = width; otherwise width - 1 bits are read and 2^(width-1) is
            // added. For example, width 5 with bits 9 gives d = 25 and distance 26. Longer
            // distances carry a larger minimum length: 2 up to 255, 3 up to 8191, and 4 beyond.
            const unsigned width = sym - 260;
            const std::uint32_t d =
                width < 2 ? width : in.Read(width - 1) + (std::uint32_t{1} << (width - 1));
            history_[3] = history_[2];
            history_[2] = history_[1];
            history_[1] = history_[0];
            history_[0] = d;
            distance = d + 1;
            base = d <= 255 ? 2 : d <= 8191 ? 3 : 4;
        } else if (sym == kSwitchSymbol && blocked_) {
            pos_ = pos;
            switchPending_ = true;
            return DecodeStatus::Ok;
        } else {
            pos_ = pos;
            return DecodeStatus::Corrupt;
        }
        const unsigned l = lengthTable_.Decode(in);
        // distance must not exceed pos, so a match never reaches before the first byte since
        // ResetStream; in a solid archive that includes earlier files.
        if (l > kLongestLengthCode || distance > pos || distance > kWindowSize) {
            pos_ = pos;
            return DecodeStatus::Corrupt;
        }
        length = l + base;
    }
    pos_ = pos;
    return DecodeStatus::Ok;
}

// Decodes straight into the window, in spans that stop where the ring wraps.
DecodeStatus Decoder::RunSound(std::uint64_t limit) {
    while (pos_ < limit) {
        const std::size_t at = static_cast<std::size_t>(pos_ & kWindowMask);
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(limit - pos_, kWindowSize - at));
        std::size_t produced = 0;
        bool switched = false;
        const DecodeStatus st = sound_.Decode(*in_, window_.get() + at, want, produced, switched);
        pos_ += produced;
        if (st != DecodeStatus::Ok)
            return st;
        if (switched) {
            switchPending_ = true;
            break;
        }
    }
    return DecodeStatus::Ok;
}

// Rows are clipped to the bytes left in the file, not to limit, so pos_ can pass the chunk limit
// by part of a row.
DecodeStatus Decoder::RunPic(std::uint64_t limit) {
    while (pos_ < limit) {
        bool switched = false;
        const DecodeStatus st = pic_.NextRow(*in_, switched);
        if (st != DecodeStatus::Ok)
            return st;
        if (switched) {
            switchPending_ = true;
            break;
        }
        PutBytes(pic_.Row(),
                 static_cast<std::size_t>(std::min<std::uint64_t>(pic_.Width(), fileEnd_ - pos_)));
    }
    return DecodeStatus::Ok;
}

// The mode byte is followed by its parameters: for delta, an 8-bit distance and a 17-bit length,
// both nonzero; for EXE, a mode of 0 or 1; the other modes up to kPic take none. Bytes decoded so
// far are flushed under the old mode before mode_ changes.
DecodeStatus Decoder::SwitchMode() {
    BitReader& in = *in_;
    switchPending_ = false;
    const unsigned mode = in.Read(8);
    unsigned exeMode = exeMode_;
    unsigned deltaDistance = 0;
    unsigned deltaLength = 0;
    if (mode == kDelta) {
        deltaDistance = in.Read(8);
        deltaLength = in.Read(17);
        if (deltaDistance == 0 || deltaLength == 0)
            return DecodeStatus::Corrupt;
    } else if (mode == kExe) {
        exeMode = in.Read(8);
        if (exeMode > 1)
            return DecodeStatus::Corrupt;
    } else if (mode > kPic) {
        return DecodeStatus::Corrupt;
    }
    if (in.Overrun())
        return DecodeStatus::Corrupt;

    // An EXE run goes on through a switch to EXE again; anything else ends it.
    if (!Flush(mode != kExe))
        return DecodeStatus::Cancelled;
    if (corrupt_)
        return DecodeStatus::Corrupt;
    // The EXE filter is finished only when leaving EXE.
    if (mode_ == kExe && mode != kExe && !exe_.Finish(*out_))
        return DecodeStatus::Cancelled;

    const bool changed = mode != mode_;
    mode_ = mode;
    exeMode_ = exeMode;
    if (mode == kDelta) {
        deltaDistance_ = deltaDistance;
        deltaLength_ = deltaLength;
        deltaStart_ = pos_;
    } else if (mode >= kSound8 && mode <= kSound32B) {
        // The sound decoder is set up again only when the sound kind changes, but every switch
        // starts a new block. PIC reads its setup from the stream only on a change.
        if (changed)
            sound_.Init(mode);
        sound_.BeginBlock();
    } else if (mode == kPic && changed) {
        return pic_.Init(in);
    }
    return DecodeStatus::Ok;
}

// Only the window and pos_ carry over from the previous file; fileStart_ and fileEnd_ are absolute
// positions.
DecodeStatus Decoder::DecodeFile(unsigned method, std::uint64_t size, BitReader& in,
                                 ByteSink& out) {
    in_ = &in;
    out_ = &out;
    blocked_ = method == kMethodBlocked;
    switchPending_ = false;
    corrupt_ = false;
    fileStart_ = pos_;
    fileEnd_ = pos_ + size;
    flushed_ = pos_;
    std::fill(std::begin(history_), std::end(history_), 0u);
    symbolsLeft_ = 0;
    pendingLength_ = 0;
    mode_ = kLz77;
    exeMode_ = 0;
    exe_.Reset();
    deltaLast_ = 0;

    while (pos_ < fileEnd_) {
        // The chunk is measured from flushed_, so each plain flush hands on at most about
        // kFlushChunk bytes.
        const std::uint64_t chunkEnd = std::min(fileEnd_, flushed_ + kFlushChunk);
        DecodeStatus st;
        switch (mode_) {
        case kDelta:
            st = RunLz77(std::min(fileEnd_, deltaStart_ + deltaLength_));
            break;
        case kLz77:
        case kExe:
            st = RunLz77(chunkEnd);
            break;
        case kPic:
            st = RunPic(chunkEnd);
            break;
        default:
            st = RunSound(chunkEnd);
            break;
        }
        // When a switch is pending, SwitchMode does the flush itself.
        if (st == DecodeStatus::Ok && switchPending_)
            st = SwitchMode();
        else if (st == DecodeStatus::Ok && !Flush(false))
            st = DecodeStatus::Cancelled;
        if (st == DecodeStatus::Ok && corrupt_)
            st = DecodeStatus::Corrupt;
        if (st == DecodeStatus::Ok && in.ReadFailed())
            st = DecodeStatus::ReadError;
        if (st != DecodeStatus::Ok)
            return st;
    }
    // The last flush ends the run, and then the EXE filter writes whatever it still holds.
    if (!Flush(true) || !exe_.Finish(out))
        return DecodeStatus::Cancelled;
    if (corrupt_)
        return DecodeStatus::Corrupt;
    return in.ReadFailed() ? DecodeStatus::ReadError : DecodeStatus::Ok;
}

} // namespace unacev2
