#include "packed_entries.h"

#include "header_walker.h"
#include "stored_reader.h"

namespace tw::test {

std::vector<PackedEntry> ReadPackedEntries(const std::filesystem::path& firstVolume) {
    std::vector<PackedEntry> entries;
    unrar::VolumeChain chain;
    if (chain.OpenFirst(firstVolume.string()) != ERAR_SUCCESS)
        return entries;
    unrar::HeaderWalker walker(chain);
    unrar::VolumeFiles files(chain.Volumes());
    unrar::WalkedEntry walked;
    while (walker.NextEntry(false, walked) == ERAR_SUCCESS &&
           walker.FollowSplit(walked) == ERAR_SUCCESS) {
        if (walked.header.folder || walked.header.method == 0x30)
            continue;
        PackedEntry entry{walked.header, walked.finalCrc, {}};
        const auto gather = [&entry](const void* data, std::size_t size) {
            entry.packed.append(static_cast<const char*>(data), size);
            return 0;
        };
        if (unrar::ReadStoredData(files, walked.parts, gather) != ERAR_SUCCESS)
            break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool StringOutput::Write(const std::uint8_t* bytes, std::size_t size) {
    if (size > limit_ - data.size())
        return false;
    data.append(reinterpret_cast<const char*>(bytes), size);
    return true;
}

} // namespace tw::test
