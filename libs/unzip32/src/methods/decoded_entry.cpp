#include "decoded_entry.h"

#include "archive_bytes.h"
#include "central_directory.h"
#include "extra_fields.h"
#include "libarchive_decoder.h"
#include "little_endian.h"
#include "password_source.h"
#include "twlib/crc32.h"

#include <vector>

namespace unzip32::methods {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kDataDescriptor = 0x0008;
constexpr std::uint16_t kStore = 0;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kAesMethod = 99;
constexpr std::uint16_t kAesField = 0x9901;
constexpr std::uint16_t kAesVendorAe2 = 2;
constexpr std::uint64_t kTraditionalHeaderSize = 12;

struct AesField {
    bool found = false;
    unsigned version = 0;
    unsigned strength = 0;
};

AesField FindAesField(const std::vector<unsigned char>& extra) {
    AesField field;
    ForEachExtraField(extra.data(), extra.size(),
                      [&](std::uint16_t id, const unsigned char* data, std::size_t length) {
                          if (id == kAesField && length >= 7) {
                              field.found = true;
                              field.version = Le16(data);
                              field.strength = data[4];
                          }
                      });
    return field;
}

} // namespace

bool DecodedEntry::Takes(const CentralRecord& record) {
    // An empty entry is an empty file whatever its method: there is nothing to decode, and a
    // decoder would only stumble over the end marker some methods store even then.
    if (record.size == 0)
        return true;
    // Encrypted Store and Deflate stay with libarchive, which decrypts them itself.
    if (record.method == kStore || record.method == kDeflate)
        return !record.encrypted;
    return DecodesMethod(record.method) ||
           (record.encrypted && LibarchiveDecoder::Reads(record.method));
}

DecodedEntry::DecodedEntry(const ArchiveBytes& archive, const CentralRecord& record,
                           PasswordSource& passwords)
    : archive_(archive), passwords_(passwords), method_(record.method),
      headerOffset_(record.localHeaderOffset), compressedSize_(record.compressedSize),
      expectedSize_(record.size), expectedCrc_(record.crc) {}

DecodedEntry::Block DecodedEntry::Fail(std::string reason) {
    failed_ = true;
    error_ = std::move(reason);
    return Block::Damaged;
}

DecodedEntry::Block DecodedEntry::Open() {
    opened_ = true;
    unsigned char local[kLocalHeaderSize];
    if (!archive_.ReadFully(headerOffset_, local, sizeof local) || Le32(local) != kLocalSignature)
        return Fail("local header not found");
    const std::uint16_t flags = Le16(local + 6);
    const std::uint64_t dataOffset =
        headerOffset_ + kLocalHeaderSize + Le16(local + 26) + Le16(local + 28);
    range_ = std::make_unique<FileRange>(archive_, dataOffset, compressedSize_);
    ByteSource* input = range_.get();
    std::uint64_t dataSize = compressedSize_;
    if ((flags & kEncrypted) != 0) {
        const Block decrypting = Decrypt(local, input, dataSize);
        if (decrypting != Block::Data)
            return decrypting;
    }
    if (expectedSize_ == 0) {
        empty_ = input;
        return Block::Data;
    }
    if (DecodesMethod(method_))
        decoder_ = MakeDecoder(method_, flags, expectedSize_, *input);
    else if (LibarchiveDecoder::Reads(method_))
        decoder_ =
            std::make_unique<LibarchiveDecoder>(method_, flags, expectedSize_, dataSize, *input);
    if (decoder_ == nullptr)
        return Fail("unsupported compression method");
    return Block::Data;
}

// Puts the decryption between the file and the decoder; `dataSize` becomes the size of the
// compressed data within.
DecodedEntry::Block DecodedEntry::Decrypt(const unsigned char* local, ByteSource*& input,
                                          std::uint64_t& dataSize) {
    const char* password = PasswordSource::Callback(nullptr, &passwords_);
    if (password == nullptr)
        return Block::WrongPassword;
    if (Le16(local + 8) == kAesMethod) {
        std::vector<unsigned char> extra(Le16(local + 28));
        if (!archive_.ReadFully(headerOffset_ + kLocalHeaderSize + Le16(local + 26), extra.data(),
                                extra.size()))
            return Fail("local header not found");
        const AesField field = FindAesField(extra);
        if (!field.found)
            return Fail("WinZip AES field missing");
        crcStored_ = field.version != kAesVendorAe2;
        aes_ = std::make_unique<AesDecryption>(*range_, field.strength, compressedSize_);
        switch (aes_->Begin(password)) {
        case AesDecryption::Start::WrongPassword:
            return Block::WrongPassword;
        case AesDecryption::Start::Damaged:
            return Fail("damaged WinZip AES header");
        default:
            break;
        }
        dataSize = aes_->DataSize();
        input = aes_.get();
        return Block::Data;
    }
    if (compressedSize_ < kTraditionalHeaderSize)
        return Fail("damaged encryption header");
    // With a data descriptor the check byte is the high byte of the modification time.
    const std::uint16_t flags = Le16(local + 6);
    const std::uint8_t check =
        (flags & kDataDescriptor) != 0 ? local[11] : static_cast<std::uint8_t>(expectedCrc_ >> 24);
    traditional_ = std::make_unique<TraditionalDecryption>(*range_, password);
    if (!traditional_->Start(check))
        return Block::WrongPassword;
    dataSize = compressedSize_ - kTraditionalHeaderSize;
    input = traditional_.get();
    return Block::Data;
}

DecodedEntry::Block DecodedEntry::Next(const void*& data, std::size_t& size) {
    data = nullptr;
    size = 0;
    if (failed_)
        return Block::Damaged;
    if (!opened_) {
        const Block opening = Open();
        if (opening != Block::Data) {
            failed_ = true;
            return opening;
        }
    }
    if (empty_ != nullptr) {
        // Read to its end all the same: the authentication code of AES covers every byte.
        unsigned char ignored[4096];
        while (empty_->Read(ignored, sizeof ignored) > 0) {
        }
        return range_->Truncated() ? Fail("the archive ends inside the entry's data") : Finish();
    }
    const unsigned char* piece = nullptr;
    const MethodDecoder::Status status = decoder_->Next(piece, size);
    if (status == MethodDecoder::Status::Damaged)
        return Fail(range_->Truncated() ? "the archive ends inside the entry's data"
                                        : decoder_->Error());
    produced_ += size;
    if (produced_ > expectedSize_)
        return Fail("more data than the entry's size");
    data = piece;
    if (size > 0)
        crc_ = twlib::Crc32(crc_, piece, size);
    if (status == MethodDecoder::Status::Data)
        return Block::Data;
    return Finish();
}

DecodedEntry::Block DecodedEntry::Finish() {
    if (produced_ != expectedSize_)
        return Fail(range_->Truncated() ? "the archive ends inside the entry's data"
                                        : "less data than the entry's size");
    if (aes_ != nullptr && !aes_->Authentic())
        return Fail("authentication code does not match");
    return !crcStored_ || crc_ == expectedCrc_ ? Block::End : Block::BadCrc;
}

} // namespace unzip32::methods
