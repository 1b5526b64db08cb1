#pragma once

#include "aes_decryption.h"
#include "file_range.h"
#include "method_decoder.h"
#include "traditional_decryption.h"

#include <cstdint>
#include <memory>
#include <string>

namespace unzip32 {
class ArchiveBytes;
struct CentralRecord;
class PasswordSource;
} // namespace unzip32

namespace unzip32::methods {

// One entry's data read from the archive file and decoded by our own decoders, decrypted on the
// way in, with the size and CRC the central directory declares checked at the end.
class DecodedEntry {
public:
    // Whether the entry's data takes this way rather than libarchive's: the methods libarchive
    // does not read, encrypted entries of the methods it reads only unencrypted, unencrypted
    // Store and Deflate, which take less time here, and empty entries of every method.
    static bool Takes(const CentralRecord& record);

    DecodedEntry(const ArchiveBytes& archive, const CentralRecord& record,
                 PasswordSource& passwords);
    DecodedEntry(const DecodedEntry&) = delete;
    DecodedEntry& operator=(const DecodedEntry&) = delete;

    enum class Block { Data, End, BadCrc, WrongPassword, Damaged };
    Block Next(const void*& data, std::size_t& size);

    const std::string& Error() const { return error_; }
    std::uint32_t ActualCrc() const { return crc_; }
    std::uint32_t ExpectedCrc() const { return expectedCrc_; }

private:
    Block Open();
    Block Decrypt(const unsigned char* localHeader, ByteSource*& input, std::uint64_t& dataSize);
    Block Fail(std::string reason);
    // The checks once the data has ended: its size, its authentication code, its CRC.
    Block Finish();

    const ArchiveBytes& archive_;
    PasswordSource& passwords_;
    std::uint16_t method_;
    std::uint64_t headerOffset_;
    std::uint64_t compressedSize_;
    std::uint64_t expectedSize_;
    std::uint32_t expectedCrc_;

    std::unique_ptr<FileRange> range_;
    std::unique_ptr<TraditionalDecryption> traditional_;
    std::unique_ptr<AesDecryption> aes_;
    bool crcStored_ = true; // AE-2 stores no CRC: its authentication code stands for it
    std::unique_ptr<MethodDecoder> decoder_;
    ByteSource* empty_ = nullptr; // the data of an empty entry, which no decoder reads
    bool opened_ = false;
    bool failed_ = false;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    std::string error_;
};

} // namespace unzip32::methods
