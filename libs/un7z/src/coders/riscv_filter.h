#pragma once

#include "in_stream.h"

#include <vector>

namespace un7z {

// The RISC-V branch converter: JAL calls and AUIPC pairs hold absolute addresses in the packed
// data. Ours, since liblzma has it only from 5.6 on.
class RiscvStream final : public SizedOutput {
public:
    RiscvStream(InStreamPtr input, std::uint64_t size, std::uint32_t startOffset);

private:
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;
    int Refill();

    InStreamPtr input_;
    std::vector<std::uint8_t> data_;
    std::size_t handedOut_ = 0; // converted bytes before this one were given out
    std::size_t converted_ = 0;
    std::size_t filled_ = 0;
    std::uint32_t position_; // of data_[0] in the stream, as the converter counts it
    bool inputEnded_ = false;
};

// Turns data[0, size) back into plain RISC-V code as far as it can and says how far that was:
// an instruction there may need up to 8 bytes, so the rest waits for more data, or ends the
// stream as it is. `position` is data[0]'s address.
std::size_t RiscvDecode(std::uint8_t* data, std::size_t size, std::uint32_t position);

} // namespace un7z
