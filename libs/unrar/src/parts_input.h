#pragma once

#include "header_walker.h"
#include "unpack/unpacker.h"
#include "volume_files.h"

namespace unrar {

// An entry's packed data as one stream over its parts in the volumes of a set.
class PartsInput : public PackedInput {
public:
    PartsInput(VolumeFiles& files, const std::vector<DataPart>& parts)
        : files_(files), parts_(parts) {}

    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t size) override;
    // After a read of -1: ERAR_EOPEN, ERAR_EREAD, or ERAR_BAD_DATA for a part the volume cuts.
    int Failure() const { return failure_; }

private:
    std::ptrdiff_t Fail(int code) {
        failure_ = code;
        return -1;
    }

    VolumeFiles& files_;
    const std::vector<DataPart>& parts_;
    std::size_t part_ = 0;
    std::uint64_t done_ = 0; // of the current part
    int failure_ = 0;
};

} // namespace unrar
