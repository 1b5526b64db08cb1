#include "libarchive_decoder.h"

#include "little_endian.h"
#include "memory_limits.h"

#include <archive.h>
#include <archive_entry.h>

namespace unzip32::methods {
namespace {

constexpr std::uint16_t kBzip2 = 12;
constexpr std::uint16_t kLzma = 14;
constexpr std::uint16_t kZstd = 93;
constexpr std::uint16_t kXz = 95;
constexpr std::uint16_t kPpmd = 98;
// Bits 1 and 2 carry options of the method (LZMA's end marker); the others stay off.
constexpr std::uint16_t kMethodOptions = 0x0006;

void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
void Put64(std::string& out, std::uint64_t value) {
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

} // namespace

bool LibarchiveDecoder::Reads(std::uint16_t method) {
    return method == kBzip2 || method == kLzma || method == kZstd || method == kXz ||
           method == kPpmd;
}

LibarchiveDecoder::LibarchiveDecoder(std::uint16_t method, std::uint16_t flags, std::uint64_t size,
                                     std::uint64_t dataSize, ByteSource& input)
    : input_(input), method_(method), flags_(flags & kMethodOptions), size_(size),
      dataSize_(dataSize) {}

LibarchiveDecoder::~LibarchiveDecoder() {
    if (reader_ != nullptr)
        archive_read_free(reader_);
}

// The sizes always go in a ZIP64 field, whatever they are.
std::string LibarchiveDecoder::Header() const {
    std::string header;
    Put32(header, 0x04034b50);
    Put16(header, 63);
    Put16(header, flags_);
    Put16(header, method_);
    Put16(header, 0);
    Put16(header, 0x21);
    Put32(header, 0);
    Put32(header, 0xFFFFFFFF);
    Put32(header, 0xFFFFFFFF);
    Put16(header, 1);
    Put16(header, 20);
    header += 'x';
    Put16(header, 0x0001);
    Put16(header, 16);
    Put64(header, size_);
    Put64(header, dataSize_);
    return header;
}

// What the unencrypted path checks before decoding, now that the properties can be read: a
// version, the properties' length (5), one byte of literal and position bits, the dictionary
// size. The bytes read go out after the header.
bool LibarchiveDecoder::LzmaDictionaryAllowed() {
    constexpr std::size_t kPropertiesEnd = 9;
    std::string start(kPropertiesEnd, '\0');
    std::size_t got = 0;
    while (got < start.size()) {
        const std::size_t more =
            input_.Read(reinterpret_cast<unsigned char*>(start.data()) + got, start.size() - got);
        if (more == 0)
            break;
        got += more;
    }
    start.resize(got);
    header_ += start;
    return got < kPropertiesEnd ||
           Le32(reinterpret_cast<const unsigned char*>(start.data()) + 5) <= kMaxDictionarySize;
}

ssize_t LibarchiveDecoder::Supply(archive*, void* self, const void** buffer) {
    auto& decoder = *static_cast<LibarchiveDecoder*>(self);
    if (!decoder.headerSent_) {
        decoder.headerSent_ = true;
        *buffer = decoder.header_.data();
        return static_cast<ssize_t>(decoder.header_.size());
    }
    *buffer = decoder.buffer_.data();
    return static_cast<ssize_t>(
        decoder.input_.Read(decoder.buffer_.data(), decoder.buffer_.size()));
}

MethodDecoder::Status LibarchiveDecoder::Next(const unsigned char*& data, std::size_t& size) {
    data = nullptr;
    size = 0;
    if (reader_ == nullptr) {
        header_ = Header();
        if (method_ == kLzma && !LzmaDictionaryAllowed())
            return Fail("the LZMA dictionary is larger than allowed");
        reader_ = archive_read_new();
        archive_entry* entry = nullptr;
        // The caller checks the CRC itself, on the bytes it hands out.
        if (reader_ == nullptr ||
            archive_read_support_format_zip_streamable(reader_) != ARCHIVE_OK ||
            archive_read_set_options(reader_, "zip:ignorecrc32") != ARCHIVE_OK ||
            archive_read_open(reader_, this, nullptr, &Supply, nullptr) != ARCHIVE_OK ||
            archive_read_next_header(reader_, &entry) != ARCHIVE_OK)
            return Fail(reader_ != nullptr && archive_error_string(reader_) != nullptr
                            ? archive_error_string(reader_)
                            : "cannot start the decoder");
    }
    const void* block = nullptr;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(reader_, &block, &size, &offset);
    if (result == ARCHIVE_EOF)
        return Status::End;
    if (result != ARCHIVE_OK) {
        size = 0;
        const char* message = archive_error_string(reader_);
        return Fail(message != nullptr ? message : "damaged data");
    }
    data = static_cast<const unsigned char*>(block);
    return Status::Data;
}

} // namespace unzip32::methods
