#pragma once

#include "in_stream.h"

namespace un7z {

class VolumeSet;

// A packed stream: a range of the archive, across volumes.
class PackStream final : public InStream {
public:
    PackStream(const VolumeSet& volumes, std::uint64_t offset, std::uint64_t size)
        : volumes_(volumes), offset_(offset), left_(size) {}
    int Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;

private:
    const VolumeSet& volumes_;
    std::uint64_t offset_;
    std::uint64_t left_;
};

// A coder that hands its input on: the Copy method.
class CopyStream final : public SizedOutput {
public:
    CopyStream(InStreamPtr input, std::uint64_t size)
        : SizedOutput(size), input_(std::move(input)) {}

private:
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override {
        return input_->Read(buffer, size, got);
    }
    InStreamPtr input_;
};

} // namespace un7z
