#include "ppmd_model.h"

#include "rar3_range_decoder.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace unrar {

namespace {

constexpr std::uint32_t kUnitSize = 12;
constexpr unsigned kMaxFrequency = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr std::uint32_t kBinScale = 1u << (kIntBits + kPeriodBits);

// A free block while free blocks are glued together; overlays a unit.
struct Node {
    std::uint16_t stamp; // 0 marks a free block; a used unit never starts with two zero bytes
    std::uint16_t nu;
    std::uint32_t next;
    std::uint32_t prev;
};
static_assert(sizeof(Node) == kUnitSize);

constexpr std::uint16_t kInitBinEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                             0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

struct Tables {
    std::array<std::uint8_t, 38> indexToUnits{};
    std::array<std::uint8_t, 128> unitsToIndex{};
    std::array<std::uint8_t, 256> ns2Index{};
    std::array<std::uint8_t, 256> ns2BinIndex{};
    std::array<std::uint8_t, 256> hb2Flag{};

    constexpr Tables() {
        unsigned k = 0;
        for (unsigned i = 0; i < 38; ++i) {
            unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
            while (step-- > 0)
                unitsToIndex[k++] = static_cast<std::uint8_t>(i);
            indexToUnits[i] = static_cast<std::uint8_t>(k);
        }
        ns2BinIndex[0] = 0;
        ns2BinIndex[1] = 2;
        for (unsigned i = 2; i < 11; ++i)
            ns2BinIndex[i] = 4;
        for (unsigned i = 11; i < 256; ++i)
            ns2BinIndex[i] = 6;
        for (unsigned i = 0; i < 3; ++i)
            ns2Index[i] = static_cast<std::uint8_t>(i);
        for (unsigned i = 3, m = 3, step = 1; i < 256; ++i) {
            ns2Index[i] = static_cast<std::uint8_t>(m);
            if (--step == 0)
                step = ++m - 2;
        }
        for (unsigned i = 0x40; i < 256; ++i)
            hb2Flag[i] = 8;
    }
};
constexpr Tables kTables;

unsigned UnitsOf(unsigned index) {
    return kTables.indexToUnits[index];
}
unsigned IndexOf(unsigned units) {
    return kTables.unitsToIndex[units - 1];
}
std::uint32_t BytesOf(unsigned units) {
    return units * kUnitSize;
}

void CopyUnits(void* dest, const void* source, unsigned units) {
    std::memmove(dest, source, BytesOf(units));
}

unsigned Mean(unsigned summ) {
    return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

} // namespace

PpmdModel::PpmdModel() {
    static_assert(sizeof(State) == 6 && sizeof(Context) == kUnitSize);
}
PpmdModel::~PpmdModel() = default;

PpmdModel::Context* PpmdModel::ContextAt(std::uint32_t offset) const {
    return reinterpret_cast<Context*>(Ptr(offset));
}

PpmdModel::State* PpmdModel::StatsOf(const Context* c) const {
    return reinterpret_cast<State*>(Ptr(c->stats));
}

bool PpmdModel::Restart(std::uint32_t memorySize, unsigned maxOrder) {
    if (memorySize < kUnitSize * 256 || maxOrder < kMinOrder || maxOrder > kMaxOrder)
        return false;
    if (base_ == nullptr || size_ != memorySize) {
        memory_.reset();
        base_ = nullptr;
        alignOffset_ = 4 - (memorySize & 3);
        // One unit more for the head of the free-block list when gluing.
        memory_.reset(new (std::nothrow) std::uint8_t[alignOffset_ + memorySize + kUnitSize]);
        if (!memory_)
            return false;
        base_ = memory_.get();
        size_ = memorySize;
    }
    maxOrder_ = maxOrder;
    failed_ = false;
    initEscape_ = 0;
    RestartModel();
    dummySee_ = {0, kPeriodBits, 64};
    return true;
}

void PpmdModel::RestartModel() {
    std::memset(freeList_, 0, sizeof(freeList_));
    text_ = base_ + alignOffset_;
    hiUnit_ = text_ + size_;
    loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
    glueCount_ = 0;

    orderFall_ = maxOrder_;
    runLength_ = initRunLength_ = -static_cast<std::int32_t>(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
    prevSuccess_ = 0;

    hiUnit_ -= kUnitSize;
    minContext_ = maxContext_ = reinterpret_cast<Context*>(hiUnit_);
    minContext_->suffix = 0;
    minContext_->numStats = 256;
    minContext_->summFreq = 256 + 1;
    foundState_ = reinterpret_cast<State*>(loUnit_);
    loUnit_ += BytesOf(256 / 2);
    minContext_->stats = Offset(foundState_);
    for (unsigned i = 0; i < 256; ++i) {
        State& s = foundState_[i];
        s.symbol = static_cast<std::uint8_t>(i);
        s.freq = 1;
        s.SetSuccessor(0);
    }

    for (unsigned i = 0; i < 128; ++i)
        for (unsigned k = 0; k < 8; ++k) {
            const auto value = static_cast<std::uint16_t>(kBinScale - kInitBinEscape[k] / (i + 2));
            for (unsigned m = 0; m < 64; m += 8)
                binSumm_[i][k + m] = value;
        }
    for (unsigned i = 0; i < 25; ++i)
        for (auto& see : see_[i]) {
            see.shift = kPeriodBits - 4;
            see.summ = static_cast<std::uint16_t>((5 * i + 10) << see.shift);
            see.count = 4;
        }
}

void PpmdModel::InsertNode(void* node, unsigned index) {
    std::memcpy(node, &freeList_[index], 4);
    freeList_[index] = Offset(node);
}

void* PpmdModel::RemoveNode(unsigned index) {
    std::uint8_t* node = Ptr(freeList_[index]);
    std::memcpy(&freeList_[index], node, 4);
    return node;
}

void PpmdModel::SplitBlock(void* block, unsigned oldIndex, unsigned newIndex) {
    const unsigned nu = UnitsOf(oldIndex) - UnitsOf(newIndex);
    auto* rest = static_cast<std::uint8_t*>(block) + BytesOf(UnitsOf(newIndex));
    unsigned i = IndexOf(nu);
    if (UnitsOf(i) != nu) {
        const unsigned k = UnitsOf(--i);
        InsertNode(rest + BytesOf(k), nu - k - 1);
    }
    InsertNode(rest, i);
}

void PpmdModel::GlueFreeBlocks() {
    const std::uint32_t head = alignOffset_ + size_;
    auto node = [this](std::uint32_t offset) { return reinterpret_cast<Node*>(Ptr(offset)); };
    std::uint32_t n = head;

    glueCount_ = 255;

    // A doubly linked list of every free block.
    for (unsigned i = 0; i < kNumIndexes; ++i) {
        const auto nu = static_cast<std::uint16_t>(UnitsOf(i));
        std::uint32_t next = freeList_[i];
        freeList_[i] = 0;
        while (next != 0) {
            Node* current = node(next);
            current->next = n;
            node(n)->prev = next;
            n = next;
            std::memcpy(&next, current, 4);
            current->stamp = 0;
            current->nu = nu;
        }
    }
    node(head)->stamp = 1;
    node(head)->next = n;
    node(n)->prev = head;
    if (loUnit_ != hiUnit_)
        reinterpret_cast<Node*>(loUnit_)->stamp = 1;

    // Merge each block with the free blocks right behind it.
    while (n != head) {
        Node* current = node(n);
        std::uint32_t nu = current->nu;
        for (;;) {
            Node* following = current + nu;
            nu += following->nu;
            if (following->stamp != 0 || nu >= 0x10000)
                break;
            node(following->prev)->next = following->next;
            node(following->next)->prev = following->prev;
            current->nu = static_cast<std::uint16_t>(nu);
        }
        n = current->next;
    }

    // Back into the lists by size.
    for (n = node(head)->next; n != head;) {
        Node* current = node(n);
        const std::uint32_t next = current->next;
        unsigned nu = current->nu;
        for (; nu > 128; nu -= 128, current += 128)
            InsertNode(current, kNumIndexes - 1);
        unsigned i = IndexOf(nu);
        if (UnitsOf(i) != nu) {
            const unsigned k = UnitsOf(--i);
            InsertNode(current + k, nu - k - 1);
        }
        InsertNode(current, i);
        n = next;
    }
}

void* PpmdModel::AllocUnitsRare(unsigned index) {
    if (glueCount_ == 0) {
        GlueFreeBlocks();
        if (freeList_[index] != 0)
            return RemoveNode(index);
    }
    unsigned i = index;
    do {
        if (++i == kNumIndexes) {
            const std::uint32_t bytes = BytesOf(UnitsOf(index));
            --glueCount_;
            if (static_cast<std::uint32_t>(unitsStart_ - text_) > bytes) {
                unitsStart_ -= bytes;
                return unitsStart_;
            }
            return nullptr;
        }
    } while (freeList_[i] == 0);
    void* block = RemoveNode(i);
    SplitBlock(block, i, index);
    return block;
}

void* PpmdModel::AllocUnits(unsigned index) {
    if (freeList_[index] != 0)
        return RemoveNode(index);
    const std::uint32_t bytes = BytesOf(UnitsOf(index));
    if (bytes <= static_cast<std::uint32_t>(hiUnit_ - loUnit_)) {
        void* block = loUnit_;
        loUnit_ += bytes;
        return block;
    }
    return AllocUnitsRare(index);
}

void* PpmdModel::ShrinkUnits(void* oldBlock, unsigned oldUnits, unsigned newUnits) {
    const unsigned i0 = IndexOf(oldUnits);
    const unsigned i1 = IndexOf(newUnits);
    if (i0 == i1)
        return oldBlock;
    if (freeList_[i1] != 0) {
        void* block = RemoveNode(i1);
        CopyUnits(block, oldBlock, newUnits);
        InsertNode(oldBlock, i0);
        return block;
    }
    SplitBlock(oldBlock, i0, i1);
    return oldBlock;
}

PpmdModel::Context* PpmdModel::CreateSuccessors(bool skip) {
    Context* c = minContext_;
    const std::uint32_t upBranch = foundState_->Successor();
    State* chain[kMaxOrder];
    unsigned chainLength = 0;

    if (!skip)
        chain[chainLength++] = foundState_;

    while (c->suffix != 0) {
        c = ContextAt(c->suffix);
        State* s;
        if (c->numStats != 1) {
            for (s = StatsOf(c); s->symbol != foundState_->symbol; ++s) {
            }
        } else {
            s = c->OneState();
        }
        const std::uint32_t successor = s->Successor();
        if (successor != upBranch) {
            c = ContextAt(successor);
            if (chainLength == 0)
                return c;
            break;
        }
        if (chainLength == kMaxOrder)
            return nullptr;
        chain[chainLength++] = s;
    }

    State upState;
    upState.symbol = *Ptr(upBranch);
    upState.SetSuccessor(upBranch + 1);

    if (c->numStats == 1) {
        upState.freq = c->OneState()->freq;
    } else {
        State* s;
        for (s = StatsOf(c); s->symbol != upState.symbol; ++s) {
        }
        const std::uint32_t cf = s->freq - 1u;
        const std::uint32_t s0 = c->summFreq - c->numStats - cf;
        upState.freq = static_cast<std::uint8_t>(
            1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    }

    while (chainLength != 0) {
        Context* child;
        if (hiUnit_ != loUnit_) {
            hiUnit_ -= kUnitSize;
            child = reinterpret_cast<Context*>(hiUnit_);
        } else if (freeList_[0] != 0) {
            child = static_cast<Context*>(RemoveNode(0));
        } else {
            child = static_cast<Context*>(AllocUnitsRare(0));
            if (child == nullptr)
                return nullptr;
        }
        child->numStats = 1;
        *child->OneState() = upState;
        child->suffix = Offset(c);
        chain[--chainLength]->SetSuccessor(Offset(child));
        c = child;
    }
    return c;
}

void PpmdModel::UpdateModel() {
    std::uint32_t foundSuccessor = foundState_->Successor();

    if (foundState_->freq < kMaxFrequency / 4 && minContext_->suffix != 0) {
        Context* c = ContextAt(minContext_->suffix);
        if (c->numStats == 1) {
            State* s = c->OneState();
            if (s->freq < 32)
                ++s->freq;
        } else {
            State* s = StatsOf(c);
            if (s->symbol != foundState_->symbol) {
                do {
                    ++s;
                } while (s->symbol != foundState_->symbol);
                if (s[0].freq >= s[-1].freq) {
                    std::swap(s[0], s[-1]);
                    --s;
                }
            }
            if (s->freq < kMaxFrequency - 9) {
                s->freq = static_cast<std::uint8_t>(s->freq + 2);
                c->summFreq = static_cast<std::uint16_t>(c->summFreq + 2);
            }
        }
    }

    if (orderFall_ == 0) {
        minContext_ = maxContext_ = CreateSuccessors(true);
        if (minContext_ == nullptr) {
            RestartModel();
            return;
        }
        foundState_->SetSuccessor(Offset(minContext_));
        return;
    }

    *text_++ = foundState_->symbol;
    std::uint32_t successor = Offset(text_);
    if (text_ >= unitsStart_) {
        RestartModel();
        return;
    }

    if (foundSuccessor != 0) {
        if (foundSuccessor <= successor) {
            Context* created = CreateSuccessors(false);
            if (created == nullptr) {
                RestartModel();
                return;
            }
            foundSuccessor = Offset(created);
        }
        if (--orderFall_ == 0) {
            successor = foundSuccessor;
            if (maxContext_ != minContext_)
                --text_;
        }
    } else {
        foundState_->SetSuccessor(successor);
        foundSuccessor = Offset(minContext_);
    }

    const unsigned ns = minContext_->numStats;
    const std::uint32_t s0 = minContext_->summFreq - ns - (foundState_->freq - 1u);

    for (Context* c = maxContext_; c != minContext_; c = ContextAt(c->suffix)) {
        const unsigned ns1 = c->numStats;
        if (ns1 != 1) {
            if ((ns1 & 1) == 0) {
                // The states fill their units: one more.
                const unsigned oldUnits = ns1 >> 1;
                const unsigned i = IndexOf(oldUnits);
                if (i != IndexOf(oldUnits + 1)) {
                    void* block = AllocUnits(i + 1);
                    if (block == nullptr) {
                        RestartModel();
                        return;
                    }
                    void* oldBlock = StatsOf(c);
                    CopyUnits(block, oldBlock, oldUnits);
                    InsertNode(oldBlock, i);
                    c->stats = Offset(block);
                }
            }
            c->summFreq = static_cast<std::uint16_t>(
                c->summFreq + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (c->summFreq <= 8 * ns1)));
        } else {
            auto* s = static_cast<State*>(AllocUnits(0));
            if (s == nullptr) {
                RestartModel();
                return;
            }
            *s = *c->OneState();
            c->stats = Offset(s);
            if (s->freq < kMaxFrequency / 4 - 1)
                s->freq = static_cast<std::uint8_t>(s->freq << 1);
            else
                s->freq = kMaxFrequency - 4;
            c->summFreq = static_cast<std::uint16_t>(s->freq + initEscape_ + (ns > 3));
        }
        std::uint32_t cf = 2 * static_cast<std::uint32_t>(foundState_->freq) * (c->summFreq + 6u);
        const std::uint32_t sf = s0 + c->summFreq;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + cf);
        }
        State* added = StatsOf(c) + ns1;
        added->SetSuccessor(successor);
        added->symbol = foundState_->symbol;
        added->freq = static_cast<std::uint8_t>(cf);
        c->numStats = static_cast<std::uint16_t>(ns1 + 1);
    }
    maxContext_ = minContext_ = ContextAt(foundSuccessor);
}

void PpmdModel::Rescale() {
    State* stats = StatsOf(minContext_);
    State* s = foundState_;
    {
        const State found = *s;
        for (; s != stats; --s)
            s[0] = s[-1];
        *s = found;
    }
    unsigned escapeFrequency = minContext_->summFreq - s->freq;
    s->freq = static_cast<std::uint8_t>(s->freq + 4);
    const unsigned adder = orderFall_ != 0;
    s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
    unsigned sumFrequency = s->freq;

    unsigned i = minContext_->numStats - 1u;
    do {
        escapeFrequency -= (++s)->freq;
        s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
        sumFrequency += s->freq;
        if (s[0].freq > s[-1].freq) {
            State* s1 = s;
            const State moved = *s1;
            do
                s1[0] = s1[-1];
            while (--s1 != stats && moved.freq > s1[-1].freq);
            *s1 = moved;
        }
    } while (--i);

    if (s->freq == 0) {
        const unsigned numStats = minContext_->numStats;
        do {
            ++i;
        } while ((--s)->freq == 0);
        escapeFrequency += i;
        minContext_->numStats = static_cast<std::uint16_t>(minContext_->numStats - i);
        if (minContext_->numStats == 1) {
            State first = *stats;
            do {
                first.freq = static_cast<std::uint8_t>(first.freq - (first.freq >> 1));
                escapeFrequency >>= 1;
            } while (escapeFrequency > 1);
            InsertNode(stats, IndexOf((numStats + 1) >> 1));
            foundState_ = minContext_->OneState();
            *foundState_ = first;
            return;
        }
        const unsigned n0 = (numStats + 1) >> 1;
        const unsigned n1 = (minContext_->numStats + 1u) >> 1;
        if (n0 != n1)
            minContext_->stats = Offset(ShrinkUnits(stats, n0, n1));
    }
    minContext_->summFreq =
        static_cast<std::uint16_t>(sumFrequency + escapeFrequency - (escapeFrequency >> 1));
    foundState_ = StatsOf(minContext_);
}

PpmdModel::See* PpmdModel::MakeEscapeFrequency(unsigned numMasked, std::uint32_t& escapeFrequency) {
    const unsigned numStats = minContext_->numStats;
    if (numStats == 256) {
        escapeFrequency = 1;
        return &dummySee_;
    }
    const unsigned nonMasked = numStats - numMasked;
    See* see = &see_[kTables.ns2Index[nonMasked - 1]]
                    [(nonMasked < ContextAt(minContext_->suffix)->numStats - numStats) +
                     2 * (minContext_->summFreq < 11 * numStats) + 4 * (numMasked > nonMasked) +
                     hiBitsFlag_];
    const unsigned r = see->summ >> see->shift;
    see->summ = static_cast<std::uint16_t>(see->summ - r);
    escapeFrequency = r + (r == 0);
    return see;
}

void PpmdModel::NextContext() {
    Context* c = ContextAt(foundState_->Successor());
    if (orderFall_ == 0 && reinterpret_cast<std::uint8_t*>(c) > text_)
        minContext_ = maxContext_ = c;
    else
        UpdateModel();
}

void PpmdModel::UpdateFirst() {
    prevSuccess_ = 2u * foundState_->freq > minContext_->summFreq;
    runLength_ += static_cast<std::int32_t>(prevSuccess_);
    minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
    foundState_->freq = static_cast<std::uint8_t>(foundState_->freq + 4);
    if (foundState_->freq > kMaxFrequency)
        Rescale();
    NextContext();
}

void PpmdModel::UpdateLater() {
    State* s = foundState_;
    s->freq = static_cast<std::uint8_t>(s->freq + 4);
    minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
    if (s[0].freq > s[-1].freq) {
        std::swap(s[0], s[-1]);
        foundState_ = --s;
        if (s->freq > kMaxFrequency)
            Rescale();
    }
    NextContext();
}

void PpmdModel::UpdateBinary() {
    foundState_->freq = static_cast<std::uint8_t>(foundState_->freq + (foundState_->freq < 128));
    prevSuccess_ = 1;
    ++runLength_;
    NextContext();
}

void PpmdModel::UpdateAfterEscape() {
    minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
    foundState_->freq = static_cast<std::uint8_t>(foundState_->freq + 4);
    if (foundState_->freq > kMaxFrequency)
        Rescale();
    runLength_ = initRunLength_;
    UpdateModel();
}

void PpmdModel::NoteEscape() {
    hiBitsFlag_ = kTables.hb2Flag[foundState_->symbol];
}

std::uint16_t& PpmdModel::BinaryProbability() {
    State* one = minContext_->OneState();
    hiBitsFlag_ = kTables.hb2Flag[foundState_->symbol];
    return binSumm_[one->freq - 1]
                   [prevSuccess_ +
                    kTables.ns2BinIndex[ContextAt(minContext_->suffix)->numStats - 1u] +
                    hiBitsFlag_ + 2 * kTables.hb2Flag[one->symbol] + ((runLength_ >> 26) & 0x20)];
}

void PpmdModel::BinaryHit(std::uint16_t& probability) {
    probability = static_cast<std::uint16_t>(probability + (1u << kIntBits) - Mean(probability));
    foundState_ = minContext_->OneState();
    UpdateBinary();
}

void PpmdModel::BinaryMiss(std::uint16_t& probability) {
    probability = static_cast<std::uint16_t>(probability - Mean(probability));
    initEscape_ = kExpEscape[probability >> 10];
    prevSuccess_ = 0;
}

void PpmdModel::Adapt(See& see) {
    if (see.shift < kPeriodBits && --see.count == 0) {
        see.summ = static_cast<std::uint16_t>(see.summ << 1);
        see.count = static_cast<std::uint8_t>(3u << see.shift++);
    }
}

template <class RangeDecoder> int PpmdModel::Decode(RangeDecoder& rc) {
    // -1 for a symbol still possible, 0 for one an escape ruled out: the candidate loop below
    // then runs without branches.
    std::int8_t open[256];
    if (minContext_->numStats != 1) {
        State* s = StatsOf(minContext_);
        const std::uint32_t total = minContext_->summFreq;
        const std::uint32_t count = rc.Threshold(total);
        std::uint32_t hiCount = s->freq;
        if (count < hiCount) {
            rc.Decode(0, s->freq);
            foundState_ = s;
            const int symbol = s->symbol;
            UpdateFirst();
            return symbol;
        }
        prevSuccess_ = 0;
        unsigned i = minContext_->numStats - 1u;
        do {
            if ((hiCount += (++s)->freq) > count) {
                rc.Decode(hiCount - s->freq, s->freq);
                foundState_ = s;
                const int symbol = s->symbol;
                UpdateLater();
                return symbol;
            }
        } while (--i);
        if (count >= total)
            return -1;
        NoteEscape();
        rc.Decode(hiCount, total - hiCount);
        std::memset(open, -1, sizeof(open));
        open[s->symbol] = 0;
        i = minContext_->numStats - 1u;
        do {
            open[(--s)->symbol] = 0;
        } while (--i);
    } else {
        State* one = minContext_->OneState();
        std::uint16_t& probability = BinaryProbability();
        if (rc.DecodeBit(probability) == 0) {
            const int symbol = one->symbol;
            BinaryHit(probability);
            return symbol;
        }
        BinaryMiss(probability);
        std::memset(open, -1, sizeof(open));
        open[one->symbol] = 0;
    }

    State* candidates[256];
    for (;;) {
        const unsigned numMasked = minContext_->numStats;
        do {
            ++orderFall_;
            if (minContext_->suffix == 0)
                return -1;
            minContext_ = ContextAt(minContext_->suffix);
        } while (minContext_->numStats == numMasked);

        std::uint32_t hiCount = 0;
        State* s = StatsOf(minContext_);
        const unsigned unmasked = minContext_->numStats - numMasked;
        unsigned n = 0;
        for (; n != unmasked; ++s) {
            const int k = open[s->symbol];
            hiCount += s->freq & static_cast<unsigned>(k);
            candidates[n] = s;
            n -= static_cast<unsigned>(k);
        }

        std::uint32_t escapeFrequency = 0;
        See* see = MakeEscapeFrequency(numMasked, escapeFrequency);
        const std::uint32_t total = escapeFrequency + hiCount;
        const std::uint32_t count = rc.Threshold(total);

        if (count < hiCount) {
            State** chosen = candidates;
            for (hiCount = 0; (hiCount += (*chosen)->freq) <= count; ++chosen) {
            }
            s = *chosen;
            rc.Decode(hiCount - s->freq, s->freq);
            Adapt(*see);
            foundState_ = s;
            const int symbol = s->symbol;
            UpdateAfterEscape();
            return symbol;
        }
        if (count >= total)
            return -1;
        rc.Decode(hiCount, total - hiCount);
        see->summ = static_cast<std::uint16_t>(see->summ + total);
        for (unsigned k = 0; k < n; ++k)
            open[candidates[k]->symbol] = 0;
    }
}

template <class RangeDecoder> int PpmdModel::DecodeUnlessFailed(RangeDecoder& rc) {
    const int symbol = failed_ ? -1 : Decode(rc);
    failed_ = symbol < 0;
    return symbol;
}

int PpmdModel::DecodeSymbol(PpmdRangeDecoder& rc) {
    return DecodeUnlessFailed(rc);
}

int PpmdModel::DecodeSymbol(Rar3RangeDecoder& rc) {
    return DecodeUnlessFailed(rc);
}

} // namespace unrar
