#include "volume_reader.h"

#include "rar14_format.h"
#include "rar4_format.h"
#include "rar5_format.h"
#include "signature_search.h"
#include "unrar.h"

namespace unrar {

int VolumeReader::ReadMain(std::uint64_t offset, int generation) {
    info_ = ArchiveInfo{};
    if (generation == 1)
        return ReadRar14Main(file_, offset, info_);
    return generation == 4 ? ReadRar4Main(file_, offset, info_)
                           : ReadRar5Main(file_, offset, info_);
}

int VolumeReader::Open(const std::string& path) {
    if (file_.Open(path) != 0)
        return ERAR_EOPEN;
    bool unknownVersion = false;
    bool brokenAtStart = false;
    std::uint64_t from = 0;
    if (HasRar14Signature(file_)) {
        const int result = ReadMain(0, 1);
        if (result == ERAR_SUCCESS)
            cursor_ = info_.firstBlock;
        return result;
    }
    while (auto signature = FindSignature(file_, from)) {
        from = signature->offset + 1;
        if (signature->generation == 0) {
            unknownVersion = true;
            continue;
        }
        const int result = ReadMain(signature->offset + signature->size, signature->generation);
        if (result == ERAR_EREAD)
            return result;
        if (result == ERAR_SUCCESS) {
            start_ = signature->offset;
            cursor_ = info_.firstBlock;
            return info_.encryptedHeaders ? ERAR_MISSING_PASSWORD : ERAR_SUCCESS;
        }
        brokenAtStart = brokenAtStart || signature->offset == 0;
    }
    if (brokenAtStart)
        return ERAR_BAD_DATA;
    if (unknownVersion)
        return ERAR_UNKNOWN_FORMAT;
    return ERAR_BAD_ARCHIVE;
}

int VolumeReader::Unlock(const std::string& password) {
    if (info_.generation == 4) {
        keys_ = HeaderKeys::ForRar3(password);
        return ERAR_SUCCESS;
    }
    keys_ = HeaderKeys::ForRar5(password, info_.headerEncryption);
    if (!keys_) {
        unlockError_ = ERAR_BAD_PASSWORD;
        return unlockError_;
    }
    unlockError_ = ReadRar5Main(file_, cursor_, info_, &*keys_);
    if (unlockError_ == ERAR_SUCCESS) {
        cursor_ = info_.firstBlock;
        passwordProven_ = true;
    } else if (unlockError_ == ERAR_BAD_DATA && !info_.headerEncryption.hasCheck) {
        unlockError_ = ERAR_BAD_PASSWORD;
    }
    return unlockError_;
}

int VolumeReader::Next(HeaderBlock& block) {
    if (ended_)
        return ERAR_END_ARCHIVE;
    // A password the check value refused leaves the volume locked: it is still the wrong one.
    if (unlockError_)
        return unlockError_;
    if (Locked())
        return ERAR_MISSING_PASSWORD;
    HeaderKeys* keys = keys_ ? &*keys_ : nullptr;
    int result = info_.generation == 1   ? ReadRar14Block(file_, cursor_, block)
                 : info_.generation == 4 ? ReadRar4Block(file_, cursor_, block, keys)
                                         : ReadRar5Block(file_, cursor_, block, keys);
    // Without a check value a wrong password shows as a first header that makes no sense.
    if (keys && !passwordProven_ && !info_.headerEncryption.hasCheck) {
        if (result == ERAR_BAD_DATA)
            result = ERAR_BAD_PASSWORD;
        passwordProven_ = result == ERAR_SUCCESS;
    }
    if (result == ERAR_END_ARCHIVE) {
        ended_ = true;
        nextVolume_ = info_.volume && lastSplitAfter_;
        return result;
    }
    if (result != ERAR_SUCCESS)
        return result;
    cursor_ = block.next;
    if (block.kind == BlockKind::End) {
        ended_ = true;
        nextVolume_ = block.nextVolume;
        return ERAR_END_ARCHIVE;
    }
    if (block.kind == BlockKind::File)
        lastSplitAfter_ = block.entry.splitAfter;
    return ERAR_SUCCESS;
}

} // namespace unrar
