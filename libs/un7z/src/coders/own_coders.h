#pragma once

#include "in_stream.h"

#include <array>
#include <memory>
#include <vector>

namespace unzip32::methods {
class Deflate64Decoder;
}
namespace unrar {
class PpmdModel;
}

namespace un7z {

// Deflate64 through the ZIP library's decoder.
class Deflate64Stream final : public SizedOutput {
public:
    Deflate64Stream(InStreamPtr input, std::uint64_t size);
    ~Deflate64Stream() override;

private:
    class Source;
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;

    std::unique_ptr<Source> source_;
    std::unique_ptr<unzip32::methods::Deflate64Decoder> decoder_;
    const unsigned char* pending_ = nullptr;
    std::size_t pendingSize_ = 0;
};

// PPMd variant H, the RAR library's model, behind the range coder 7z puts around it.
class PpmdStream final : public SizedOutput {
public:
    PpmdStream(InStreamPtr input, std::uint64_t size);
    ~PpmdStream() override;
    // UN7Z_SUCCESS, or why the properties (order, memory) cannot be used.
    int Start(const std::vector<std::uint8_t>& properties);

private:
    class RangeDecoder;
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;

    std::unique_ptr<RangeDecoder> range_;
    std::unique_ptr<unrar::PpmdModel> model_;
};

// AES-256 in CBC mode, as the 7zAES coder applies it.
class AesStream final : public SizedOutput {
public:
    AesStream(InStreamPtr input, std::uint64_t size, const std::array<std::uint8_t, 32>& key,
              const std::array<std::uint8_t, 16>& iv);
    ~AesStream() override;

private:
    struct Cipher;
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;

    InStreamPtr input_;
    std::unique_ptr<Cipher> cipher_;
};

// BCJ2: x86 code whose CALL and JMP targets were moved to streams of their own, absolute, and
// a range-coded stream that says which E8/E9/Jcc bytes were converted.
class Bcj2Stream final : public SizedOutput {
public:
    Bcj2Stream(std::array<InStreamPtr, 4> inputs, std::uint64_t size);

private:
    int Produce(std::uint8_t* buffer, std::size_t size, std::size_t& got) override;
    int Byte(unsigned stream, std::uint8_t& byte);
    int DecodeBit(unsigned probabilityIndex, unsigned& bit);

    struct Buffered {
        InStreamPtr stream;
        std::vector<std::uint8_t> data;
        std::size_t pos = 0;
        std::size_t size = 0;
    };
    std::array<Buffered, 4> inputs_;
    std::array<std::uint16_t, 258> probabilities_;
    std::uint32_t range_ = 0xFFFFFFFF;
    std::uint32_t code_ = 0;
    bool started_ = false;
    std::uint8_t previous_ = 0;
    std::uint32_t position_ = 0;
    // A converted address's bytes not handed out yet.
    std::array<std::uint8_t, 4> pendingAddress_{};
    unsigned pending_ = 0;
};

} // namespace un7z
