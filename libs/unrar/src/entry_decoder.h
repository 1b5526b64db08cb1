#pragma once

#include "crypt/rar_keys.h"
#include "header_walker.h"
#include "unpack/unpacker.h"
#include "volume_files.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace unrar {

// The one place that decides how an entry's data is decoded: stored entries are read straight
// from their data areas, compressed ones by this library's decoder for their version. Encrypted
// data is decrypted on the way in; every entry is checked against its checksums. Prepare before
// anything is created on disk, then Decode or LinkTarget.
class EntryDecoder {
public:
    using Sink = std::function<int(const void* data, std::size_t size)>;
    using UnpackerFactory =
        std::function<std::unique_ptr<Unpacker>(unsigned version, std::uint64_t dictionarySize)>;

    explicit EntryDecoder(const VolumeChain& chain, UnpackerFactory factory = MakeUnpacker)
        : chain_(chain), files_(chain.Volumes()), factory_(std::move(factory)) {}

    void SetPassword(std::optional<std::string> password);

    // ERAR_SUCCESS when the entry's data can be read now, else the code that stops it (a wrong
    // password is known here when the archive stores a check value).
    int Prepare(const WalkedEntry& entry);
    // The data, checked against the entry's checksums (ERAR_BAD_DATA on a mismatch, or
    // ERAR_BAD_PASSWORD for encrypted data no check value vouched for).
    int Decode(const WalkedEntry& entry, const Sink& sink);
    // The target of a symbolic link entry; ERAR_SUCCESS or an error code.
    int LinkTarget(const WalkedEntry& entry, std::string& target);

    // In a solid archive a later entry needs the data of those before it. Entries passed over
    // are kept (with all their parts followed) and decoded only when such an entry comes.
    bool KeepsPassedOver(const WalkedEntry& entry);
    void PassOver(WalkedEntry entry);
    // Whether the entry's data went through this library's decoder (or needs none).
    bool WasDecoded(const WalkedEntry& entry) const;

private:
    // Empty: a compressed entry of no bytes outside a solid archive has nothing to decode.
    enum class Route { Stored, Empty, Own, Unsupported };

    static bool IsStored(const WalkedEntry& entry);
    Route RouteOf(const WalkedEntry& entry);
    Unpacker* UnpackerFor(const EntryHeader& header);
    int PrepareKey(const EntryHeader& header);
    int DecodeOwn(const WalkedEntry& entry, const Sink& sink);
    int CatchUpSolid(const WalkedEntry& entry);

    const VolumeChain& chain_;
    VolumeFiles files_;
    UnpackerFactory factory_;
    std::optional<std::string> password_;

    std::unique_ptr<Unpacker> unpacker_;
    unsigned unpackerVersion_ = 0;
    std::uint64_t unpackerWindow_ = 0;
    std::vector<WalkedEntry> solidBacklog_;
    DataPart lastDecoded_{SIZE_MAX, 0, 0}; // where the entry decoded last begins

    // The last keys derived: archives use one salt for many entries, and each derivation
    // costs tens of milliseconds.
    struct Rar3Cached {
        std::array<std::uint8_t, 16> salt;
        bool hasSalt;
        Rar3Key key;
    };
    struct Rar5Cached {
        std::array<std::uint8_t, 16> salt;
        unsigned log2Count;
        Rar5Key key;
    };
    std::optional<Rar3Cached> rar3Key_;
    std::optional<Rar5Cached> rar5Key_;
};

} // namespace unrar
