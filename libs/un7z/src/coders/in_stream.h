#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace un7z {

// One stream of a folder's graph: a packed stream read from the archive, or a coder's output
// over the streams below it.
class InStream {
public:
    virtual ~InStream() = default;
    // Up to `size` bytes; `got` is 0 only at the end. UN7Z_SUCCESS or the reason it failed.
    virtual int Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) = 0;
};

using InStreamPtr = std::unique_ptr<InStream>;

// A coder's output, ending exactly at the size the folder gives it: a coder that ends sooner
// had damaged input, and one that would give more is cut there.
class SizedOutput : public InStream {
public:
    explicit SizedOutput(std::uint64_t size) : left_(size) {}
    int Read(std::uint8_t* buffer, std::size_t size, std::size_t& got) final;

protected:
    // Up to `size` (> 0) bytes of the coder's output; `got` 0 means the coder ended.
    virtual int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) = 0;

private:
    std::uint64_t left_;
};

// Fills `size` bytes from `input` unless it ends first; false then.
int ReadFully(InStream& input, std::uint8_t* buffer, std::size_t size, std::size_t& got);

} // namespace un7z
