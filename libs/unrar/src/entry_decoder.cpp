#include "entry_decoder.h"

#include "crypt/aes_cbc_input.h"
#include "crypt/crypt13.h"
#include "crypt/crypt15.h"
#include "crypt/crypt20.h"
#include "entry_checksum.h"
#include "parts_input.h"
#include "stored_reader.h"

#include <algorithm>

namespace unrar {
namespace {

constexpr std::uint32_t kMethodStore = 0x30;
// A link target longer than any path is damage, not a name.
constexpr std::size_t kMaxLinkTarget = 4096;

// Decoded bytes on their way to the sink; the sink's own result is kept for the caller.
class SinkOutput : public UnpackedOutput {
public:
    explicit SinkOutput(const EntryDecoder::Sink& sink) : sink_(sink) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        stop_ = sink_(data, size);
        return stop_ == ERAR_SUCCESS;
    }
    int Stop() const { return stop_ != ERAR_SUCCESS ? stop_ : ERAR_UNKNOWN; }

private:
    const EntryDecoder::Sink& sink_;
    int stop_ = ERAR_SUCCESS;
};

// Stored data behind a cipher is padded to whole blocks: only the entry's size is data.
int CopyPacked(PackedInput& input, std::uint64_t size, const EntryDecoder::Sink& sink,
               const PartsInput& parts) {
    // No larger than the entry: many are small, and empty ones need none.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, 256 * 1024)));
    for (std::uint64_t done = 0; done < size;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const std::ptrdiff_t got = input.Read(buffer.data(), want);
        if (got < 0)
            return parts.Failure() ? parts.Failure() : ERAR_EREAD;
        if (got == 0)
            return ERAR_BAD_DATA;
        if (const int stop = sink(buffer.data(), static_cast<std::size_t>(got)))
            return stop;
        done += static_cast<std::uint64_t>(got);
    }
    return ERAR_SUCCESS;
}

int ResultOf(UnpackResult result, const SinkOutput& output, const PartsInput& parts) {
    switch (result) {
    case UnpackResult::Ok:
        return ERAR_SUCCESS;
    case UnpackResult::BadData:
        return ERAR_BAD_DATA;
    case UnpackResult::ReadError:
        return parts.Failure() ? parts.Failure() : ERAR_EREAD;
    case UnpackResult::Stopped:
        return output.Stop();
    case UnpackResult::TooLarge:
        return ERAR_NO_MEMORY;
    case UnpackResult::Unsupported:
        return ERAR_UNKNOWN_FORMAT;
    }
    return ERAR_UNKNOWN;
}

} // namespace

void EntryDecoder::SetPassword(std::optional<std::string> password) {
    if (password != password_) {
        rar3Key_.reset();
        rar5Key_.reset();
    }
    password_ = std::move(password);
}

bool EntryDecoder::IsStored(const WalkedEntry& entry) {
    return entry.header.method == kMethodStore;
}

Unpacker* EntryDecoder::UnpackerFor(const EntryHeader& header) {
    const bool fits = unpacker_ && unpackerVersion_ == header.unpVer &&
                      (header.solid || header.dictionarySize <= unpackerWindow_);
    if (!fits) {
        unpacker_ = factory_(header.unpVer, header.dictionarySize);
        unpackerVersion_ = header.unpVer;
        unpackerWindow_ = header.dictionarySize;
        solidBacklog_.clear();
    }
    return unpacker_.get();
}

EntryDecoder::Route EntryDecoder::RouteOf(const WalkedEntry& entry) {
    if (IsStored(entry))
        return Route::Stored;
    if (entry.header.unpSize == 0 && !entry.header.sizeUnknown && !chain_.FirstInfo().solid)
        return Route::Empty;
    return UnpackerFor(entry.header) ? Route::Own : Route::Unsupported;
}

int EntryDecoder::PrepareKey(const EntryHeader& header) {
    const EntryEncryption& encryption = header.encryption;
    if (!password_)
        return ERAR_MISSING_PASSWORD;
    if (encryption.kind == EntryEncryption::Kind::Aes128) {
        if (!rar3Key_ || rar3Key_->hasSalt != encryption.hasSalt ||
            rar3Key_->salt != encryption.salt)
            rar3Key_ = Rar3Cached{
                encryption.salt, encryption.hasSalt,
                DeriveRar3Key(*password_, encryption.hasSalt ? encryption.salt.data() : nullptr)};
        return ERAR_SUCCESS;
    }
    // The old ciphers are keyed by the password alone and have nothing to check it against.
    if (encryption.kind == EntryEncryption::Kind::Rar13 ||
        encryption.kind == EntryEncryption::Kind::Rar15 ||
        encryption.kind == EntryEncryption::Kind::Rar20)
        return ERAR_SUCCESS;
    if (encryption.kind != EntryEncryption::Kind::Aes256)
        return ERAR_UNKNOWN_FORMAT; // a cipher this library does not have
    if (encryption.kdfLog2 > kMaxRar5KdfLog2)
        return ERAR_BAD_DATA;
    if (!rar5Key_ || rar5Key_->salt != encryption.salt || rar5Key_->log2Count != encryption.kdfLog2)
        rar5Key_ = Rar5Cached{encryption.salt, encryption.kdfLog2,
                              DeriveRar5Key(*password_, encryption.salt, encryption.kdfLog2)};
    if (encryption.hasCheck && Rar5CheckRecordIntact(encryption.check) &&
        !std::equal(rar5Key_->key.check.begin(), rar5Key_->key.check.end(),
                    encryption.check.begin()))
        return ERAR_BAD_PASSWORD;
    return ERAR_SUCCESS;
}

int EntryDecoder::Prepare(const WalkedEntry& entry) {
    if (entry.header.link && !entry.header.linkTarget.empty())
        return ERAR_SUCCESS;
    if (entry.header.encrypted)
        if (const int result = PrepareKey(entry.header))
            return result;
    // A compression version no decoder of this library reads.
    return RouteOf(entry) == Route::Unsupported ? ERAR_UNKNOWN_FORMAT : ERAR_SUCCESS;
}

int EntryDecoder::CatchUpSolid(const WalkedEntry& entry) {
    std::vector<WalkedEntry> backlog;
    backlog.swap(solidBacklog_);
    if (!entry.header.solid)
        return ERAR_SUCCESS;
    const Sink discard = [](const void*, std::size_t) { return ERAR_SUCCESS; };
    for (const WalkedEntry& earlier : backlog)
        if (const int result = DecodeOwn(earlier, discard))
            return result;
    return ERAR_SUCCESS;
}

int EntryDecoder::DecodeOwn(const WalkedEntry& entry, const Sink& sink) {
    const EntryHeader& header = entry.header;
    // Entries caught up before this one may have left another salt's key in the cache.
    if (header.encrypted)
        if (const int result = PrepareKey(header))
            return result;
    PartsInput parts(files_, entry.parts);
    std::unique_ptr<PackedInput> decrypted;
    std::optional<std::array<std::uint8_t, 32>> hashKey;
    bool passwordVouchedFor = false;
    if (header.encrypted) {
        if (header.encryption.kind == EntryEncryption::Kind::Rar13) {
            decrypted = std::make_unique<Crypt13Input>(parts, *password_);
        } else if (header.encryption.kind == EntryEncryption::Kind::Rar15) {
            decrypted = std::make_unique<Crypt15Input>(parts, *password_);
        } else if (header.encryption.kind == EntryEncryption::Kind::Rar20) {
            decrypted = std::make_unique<Crypt20Input>(parts, *password_);
        } else if (header.encryption.kind == EntryEncryption::Kind::Aes128) {
            decrypted = std::make_unique<AesCbcInput>(parts, rar3Key_->key.key.data(), 16,
                                                      rar3Key_->key.iv);
        } else {
            const Rar5Key& key = rar5Key_->key;
            decrypted =
                std::make_unique<AesCbcInput>(parts, key.key.data(), 32, header.encryption.iv);
            if (header.encryption.tweakedChecksums)
                hashKey = key.hashKey;
            passwordVouchedFor =
                header.encryption.hasCheck && Rar5CheckRecordIntact(header.encryption.check);
        }
    }
    PackedInput& input = decrypted ? static_cast<PackedInput&>(*decrypted) : parts;

    EntryChecksum checksum(entry);
    std::uint64_t written = 0;
    const Sink counted = [&](const void* data, std::size_t size) {
        checksum.Add(data, size);
        written += size;
        return sink(data, size);
    };
    int result = ERAR_SUCCESS;
    bool sized = true;
    const Route route = RouteOf(entry);
    if (route == Route::Own) {
        SinkOutput output(counted);
        const std::uint64_t size = header.sizeUnknown ? kUnknownUnpackedSize : header.unpSize;
        result = ResultOf(unpacker_->Unpack(input, output, size, header.solid), output, parts);
        sized = !header.sizeUnknown;
    } else if (decrypted || route == Route::Empty) {
        result = CopyPacked(input, header.unpSize, counted, parts);
    } else {
        result = ReadStoredData(files_, entry.parts, counted);
        // A matching CRC over fewer bytes than the header declares is still a damaged entry;
        // the whole size is known once every part of a split entry was followed.
        sized = entry.followed && !header.sizeUnknown;
    }
    if (result == ERAR_SUCCESS &&
        ((sized && written != header.unpSize) || !checksum.Matches(hashKey)))
        result = ERAR_BAD_DATA;
    // Without a check value, damage and a wrong password look the same.
    if (result == ERAR_BAD_DATA && header.encrypted && !passwordVouchedFor)
        return ERAR_BAD_PASSWORD;
    return result;
}

int EntryDecoder::Decode(const WalkedEntry& entry, const Sink& sink) {
    const Route route = RouteOf(entry);
    if (route == Route::Unsupported)
        return ERAR_UNKNOWN_FORMAT;
    if (route == Route::Own) {
        lastDecoded_ = entry.parts.front();
        if (const int result = CatchUpSolid(entry))
            return result;
    }
    return DecodeOwn(entry, sink);
}

int EntryDecoder::LinkTarget(const WalkedEntry& entry, std::string& target) {
    if (!entry.header.linkTarget.empty()) {
        target = entry.header.linkTarget;
        return ERAR_SUCCESS;
    }
    target.clear();
    const int result = Decode(entry, [&](const void* data, std::size_t size) {
        if (target.size() + size > kMaxLinkTarget)
            return ERAR_BAD_DATA;
        target.append(static_cast<const char*>(data), size);
        return ERAR_SUCCESS;
    });
    return result != ERAR_SUCCESS ? result : target.empty() ? ERAR_BAD_DATA : ERAR_SUCCESS;
}

bool EntryDecoder::KeepsPassedOver(const WalkedEntry& entry) {
    if (!chain_.FirstInfo().solid || entry.header.folder || !entry.header.linkTarget.empty())
        return false;
    return RouteOf(entry) == Route::Own;
}

bool EntryDecoder::WasDecoded(const WalkedEntry& entry) const {
    return lastDecoded_.volume == entry.parts.front().volume &&
           lastDecoded_.offset == entry.parts.front().offset;
}

void EntryDecoder::PassOver(WalkedEntry entry) {
    if (!entry.header.solid)
        solidBacklog_.clear();
    solidBacklog_.push_back(std::move(entry));
}

} // namespace unrar
