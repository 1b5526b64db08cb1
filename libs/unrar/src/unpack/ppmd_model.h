#pragma once

#include <cstdint>
#include <memory>

namespace unrar {

class Rar3RangeDecoder;

// The arithmetic decoder as the model drives it. RAR 2.9 has its own; other containers of the
// same model differ only here.
class PpmdRangeDecoder {
public:
    virtual ~PpmdRangeDecoder() = default;
    // Where the next symbol lies in [0, total); total or more on damaged data.
    virtual std::uint32_t Threshold(std::uint32_t total) = 0;
    virtual void Decode(std::uint32_t start, std::uint32_t size) = 0;
    // A binary decision whose 0 has size0 of 1 << 14.
    virtual unsigned DecodeBit(std::uint32_t size0) = 0;
};

// The PPMd variant H context model: order-N contexts in a memory block of its own, with
// escapes to shorter contexts, secondary escape estimation and a restart when memory runs out.
// Any sequence of decoded symbols keeps the model consistent, so damaged input only gives
// wrong bytes or a failure, never a stray access. A failure can leave it halfway through a
// symbol, so it then decodes nothing more until it is restarted.
class PpmdModel {
public:
    static constexpr unsigned kMinOrder = 2;
    static constexpr unsigned kMaxOrder = 64;

    PpmdModel();
    ~PpmdModel();
    PpmdModel(const PpmdModel&) = delete;
    PpmdModel& operator=(const PpmdModel&) = delete;

    // Starts afresh with memorySize bytes (reusing the block when the size is unchanged) and
    // contexts of up to maxOrder symbols. False when the memory cannot be had.
    bool Restart(std::uint32_t memorySize, unsigned maxOrder);
    bool Ready() const { return base_ != nullptr; }

    // The next byte, or -1 when the input cannot be a valid stream (or escapes past the
    // shortest context, which this model's users treat alike), and from then on until Restart.
    int DecodeSymbol(PpmdRangeDecoder& rc);
    // The same with RAR 2.9's decoder called directly, as this model's hot loop wants.
    int DecodeSymbol(Rar3RangeDecoder& rc);

private:
    // The tests' encoder, which must walk the model exactly as the decoder does.
    friend class PpmdTestEncoder;

    // The layouts are the model's own: a context is one 12-byte unit, a symbol state 6 bytes, and
    // a context with a single symbol keeps its state in place of SummFreq and Stats.
    struct State {
        std::uint8_t symbol;
        std::uint8_t freq;
        std::uint16_t successorLow;
        std::uint16_t successorHigh;

        std::uint32_t Successor() const {
            return successorLow | (static_cast<std::uint32_t>(successorHigh) << 16);
        }
        void SetSuccessor(std::uint32_t v) {
            successorLow = static_cast<std::uint16_t>(v);
            successorHigh = static_cast<std::uint16_t>(v >> 16);
        }
    };

    struct Context {
        std::uint16_t numStats;
        std::uint16_t summFreq;
        std::uint32_t stats;
        std::uint32_t suffix;

        State* OneState() { return reinterpret_cast<State*>(&summFreq); }
    };
    struct See {
        std::uint16_t summ;
        std::uint8_t shift;
        std::uint8_t count;
    };
    static constexpr unsigned kNumIndexes = 38;

    std::uint8_t* Ptr(std::uint32_t offset) const { return base_ + offset; }
    std::uint32_t Offset(const void* p) const {
        return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base_);
    }
    Context* ContextAt(std::uint32_t offset) const;
    State* StatsOf(const Context* c) const;

    void RestartModel();
    void InsertNode(void* node, unsigned index);
    void* RemoveNode(unsigned index);
    void SplitBlock(void* block, unsigned oldIndex, unsigned newIndex);
    void GlueFreeBlocks();
    void* AllocUnitsRare(unsigned index);
    void* AllocUnits(unsigned index);
    void* ShrinkUnits(void* oldBlock, unsigned oldUnits, unsigned newUnits);
    Context* CreateSuccessors(bool skip);
    void UpdateModel();
    void Rescale();
    See* MakeEscapeFrequency(unsigned numMasked, std::uint32_t& escapeFrequency);
    void NextContext();
    void UpdateFirst();
    void UpdateLater();
    void UpdateBinary();
    void UpdateAfterEscape();
    template <class RangeDecoder> int Decode(RangeDecoder& rc);
    template <class RangeDecoder> int DecodeUnlessFailed(RangeDecoder& rc);
    // Steps of a symbol's coding, shared with the tests' encoder.
    void NoteEscape();
    std::uint16_t& BinaryProbability();
    void BinaryHit(std::uint16_t& probability);
    void BinaryMiss(std::uint16_t& probability);
    static void Adapt(See& see);

    std::unique_ptr<std::uint8_t[]> memory_;
    std::uint8_t* base_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t alignOffset_ = 0;
    std::uint8_t* loUnit_ = nullptr;
    std::uint8_t* hiUnit_ = nullptr;
    std::uint8_t* text_ = nullptr;
    std::uint8_t* unitsStart_ = nullptr;
    std::uint32_t glueCount_ = 0;
    std::uint32_t freeList_[kNumIndexes] = {};

    bool failed_ = false;
    Context* minContext_ = nullptr;
    Context* maxContext_ = nullptr;
    State* foundState_ = nullptr;
    unsigned orderFall_ = 0;
    unsigned initEscape_ = 0;
    unsigned prevSuccess_ = 0;
    unsigned maxOrder_ = 0;
    unsigned hiBitsFlag_ = 0;
    std::int32_t runLength_ = 0;
    std::int32_t initRunLength_ = 0;

    See dummySee_{};
    See see_[25][16] = {};
    std::uint16_t binSumm_[128][64] = {};
};

} // namespace unrar
