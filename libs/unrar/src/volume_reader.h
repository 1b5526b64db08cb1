#pragma once

#include "header_block.h"
#include "twlib/archive_file.h"

#include <optional>
#include <string>

namespace unrar {

// One volume: finds the archive in it (also behind a self-extracting module), reads its main
// header and then hands out its blocks in order, up to the end block or the end of the file.
class VolumeReader {
public:
    // ERAR_SUCCESS, ERAR_EOPEN, ERAR_BAD_ARCHIVE, ERAR_UNKNOWN_FORMAT, ERAR_BAD_DATA,
    // ERAR_MISSING_PASSWORD (encrypted headers: the volume is open, Unlock reads on), ERAR_EREAD.
    int Open(const std::string& path);
    // Encrypted headers: the keys from the password. ERAR_SUCCESS, ERAR_BAD_PASSWORD (the
    // archive's check value says so), or what reading a RAR 5 main header gives. Info() is
    // complete afterwards.
    int Unlock(const std::string& password);
    bool Locked() const { return info_.encryptedHeaders && !keys_; }
    const ArchiveInfo& Info() const { return info_; }
    std::uint64_t ArchiveStart() const { return start_; }

    // ERAR_SUCCESS with the next block, ERAR_END_ARCHIVE when the volume is over, or an error.
    int Next(HeaderBlock& block);
    // After the end: whether the set goes on in another volume.
    bool NextVolumeFollows() const { return nextVolume_; }

private:
    int ReadMain(std::uint64_t offset, int generation);

    twlib::ArchiveFile file_;
    ArchiveInfo info_;
    std::optional<HeaderKeys> keys_;
    int unlockError_ = 0;
    bool passwordProven_ = false; // a header decrypted with the keys made sense
    std::uint64_t start_ = 0;
    std::uint64_t cursor_ = 0;
    bool ended_ = false;
    bool nextVolume_ = false;
    bool lastSplitAfter_ = false;
};

} // namespace unrar
