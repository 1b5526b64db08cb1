/*
 * Parses a 7z header's tag-led sections into an ArchiveDatabase: pack sizes, folders with their
 * coders and bind pairs, each file's substream size and CRC, and file names, times and attributes.
 * Each section returns false on an unknown tag, an out-of-range index or a failed read, which
 * loops detect through HeaderReader's Failed. Streams info is read before files info, because
 * ReadFilesInfo hands out the substreams that ReadSubStreamsInfo built, in order. Folder's own
 * methods derive stream totals, the main output and the unpacked size from the parsed coders and
 * bind pairs.
 */
#include "header_parser.h"

#include "header_reader.h"

#include <algorithm>
#include <numeric>
#include <twlib/safe_path.h>

namespace un7z {
namespace {

enum : std::uint8_t {
    kEnd = 0x00,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
};

// Folders nest coders at most this deep in any archive a real archiver writes; the limit keeps
// a hostile one from building a huge graph.
constexpr std::uint64_t kMaxCoders = 32;
// With at most 32 coders of at most 32 streams each, a folder has at most 1024 in- or out-streams,
// well inside the 32-bit indices.
constexpr std::uint64_t kMaxStreamsPerCoder = 32;
// Seconds between 1601-01-01 (the stored times' epoch) and 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

// Bits are packed most significant first: item 2 is bit 0x20 of the first byte, item 9 is bit 0x40
// of the second. On a failed read the rest stay false.
std::vector<bool> ReadBits(HeaderReader& r, std::size_t count) {
    std::vector<bool> bits(count);
    std::uint8_t byte = 0;
    for (std::size_t i = 0; i < count && !r.Failed(); ++i) {
        if (i % 8 == 0)
            byte = r.Byte();
        bits[i] = (byte & (0x80 >> (i % 8))) != 0;
    }
    return bits;
}

// "All defined" byte, else one bit per item.
std::vector<bool> ReadDefined(HeaderReader& r, std::size_t count) {
    // A nonzero byte marks every item defined, and no bits follow it.
    if (r.Byte() != 0)
        return std::vector<bool>(count, true);
    return ReadBits(r, count);
}

// Each defined item takes a 4-byte CRC in item order; undefined items stay nullopt.
std::vector<std::optional<std::uint32_t>> ReadDigests(HeaderReader& r, std::size_t count) {
    const auto defined = ReadDefined(r, count);
    std::vector<std::optional<std::uint32_t>> digests(count);
    for (std::size_t i = 0; i < count && !r.Failed(); ++i)
        if (defined[i])
            digests[i] = r.UInt32();
    return digests;
}

// Pack sizes are listed in stream order across all folders; ReadStreamsInfo later turns them into
// per-folder offsets.
bool ReadPackInfo(HeaderReader& r, StreamsInfo& info) {
    info.packPos = r.Number();
    const std::size_t count = r.Count(8);
    info.packSizes.assign(count, 0);
    for (std::uint8_t id = r.Byte(); id != kEnd && !r.Failed(); id = r.Byte()) {
        if (id == kSize) {
            for (auto& size : info.packSizes)
                size = r.Number();
        } else if (id == kCrc) {
            // The packed streams' CRCs are read only to move past them.
            ReadDigests(r, count);
        } else {
            return false;
        }
    }
    return !r.Failed();
}

// A folder lists its coders, then totalOut - 1 bind pairs joining outputs to inputs, then the
// unbound in-streams that read packed data.
bool ReadFolder(HeaderReader& r, Folder& folder) {
    const std::uint64_t numCoders = r.Number();
    if (numCoders == 0 || numCoders > kMaxCoders)
        return false;
    std::uint64_t totalIn = 0;
    std::uint64_t totalOut = 0;
    for (std::uint64_t c = 0; c < numCoders && !r.Failed(); ++c) {
        Coder coder;
        const std::uint8_t flags = r.Byte();
        const unsigned idSize = flags & 0x0F;
        // The low nibble is the method ID's length, 0x10 marks explicit stream counts and 0x20
        // marks properties; a set 0x80 bit is refused. Without 0x10 the coder keeps the counts a
        // default Coder has.
        if (idSize > 8 || (flags & 0x80))
            return false;
        for (unsigned i = 0; i < idSize; ++i)
            coder.method = (coder.method << 8) | r.Byte();
        if (flags & 0x10) {
            const std::uint64_t in = r.Number();
            const std::uint64_t out = r.Number();
            if (in == 0 || out == 0 || in > kMaxStreamsPerCoder || out > kMaxStreamsPerCoder)
                return false;
            coder.numInStreams = static_cast<std::uint32_t>(in);
            coder.numOutStreams = static_cast<std::uint32_t>(out);
        }
        if (flags & 0x20) {
            const std::uint64_t size = r.Number();
            // Checked before Bytes, so a huge stored length is refused before the size_t cast.
            if (size > r.Remaining())
                return false;
            const std::uint8_t* bytes = r.Bytes(static_cast<std::size_t>(size));
            if (bytes)
                coder.properties.assign(bytes, bytes + size);
        }
        totalIn += coder.numInStreams;
        totalOut += coder.numOutStreams;
        folder.coders.push_back(std::move(coder));
    }
    if (r.Failed())
        return false;
    // Every output but the main one is bound: BCJ2 with three one-in, one-out coders has 4 outputs
    // and so 3 pairs.
    const std::uint64_t numBindPairs = totalOut - 1;
    if (totalIn < numBindPairs)
        return false;
    std::vector<bool> inBound(totalIn), outBound(totalOut);
    for (std::uint64_t i = 0; i < numBindPairs; ++i) {
        const std::uint64_t in = r.Number();
        const std::uint64_t out = r.Number();
        // An in- or out-stream may be bound only once; a second binding is refused.
        if (r.Failed() || in >= totalIn || out >= totalOut || inBound[in] || outBound[out])
            return false;
        inBound[in] = outBound[out] = true;
        folder.bindPairs.push_back(
            {static_cast<std::uint32_t>(in), static_cast<std::uint32_t>(out)});
    }
    // A single packed stream is not listed: it is the one in-stream no pair binds. Otherwise every
    // packed index is listed; in the BCJ2 example, 7 in-streams less 3 pairs leave 4.
    const std::uint64_t numPacked = totalIn - numBindPairs;
    if (numPacked == 1) {
        for (std::uint32_t i = 0; i < totalIn; ++i)
            if (!inBound[i])
                folder.packedStreams.push_back(i);
        return folder.packedStreams.size() == 1;
    }
    for (std::uint64_t i = 0; i < numPacked; ++i) {
        const std::uint64_t in = r.Number();
        if (r.Failed() || in >= totalIn || inBound[in])
            return false;
        inBound[in] = true;
        folder.packedStreams.push_back(static_cast<std::uint32_t>(in));
    }
    return true;
}

bool ReadUnpackInfo(HeaderReader& r, StreamsInfo& info) {
    if (r.Byte() != kFolder)
        return false;
    const std::size_t count = r.Count(8);
    if (r.Byte() != 0) // folders stored elsewhere: no archiver writes them
        return false;
    info.folders.resize(count);
    // Folders take consecutive runs of pack sizes, so firstPackStream counts the packed streams of
    // all earlier folders.
    std::uint32_t nextPack = 0;
    for (auto& folder : info.folders) {
        if (!ReadFolder(r, folder))
            return false;
        folder.firstPackStream = nextPack;
        nextPack += static_cast<std::uint32_t>(folder.packedStreams.size());
    }
    if (r.Byte() != kCodersUnpackSize)
        return false;
    // One size per out-stream, including the inner outputs that bind pairs consume, in folder
    // order and then stream order.
    for (auto& folder : info.folders) {
        folder.unpackSizes.resize(folder.NumOutStreams());
        for (auto& size : folder.unpackSizes)
            size = r.Number();
    }
    for (std::uint8_t id = r.Byte(); id != kEnd && !r.Failed(); id = r.Byte()) {
        if (id != kCrc)
            return false;
        const auto digests = ReadDigests(r, count);
        for (std::size_t i = 0; i < count && !r.Failed(); ++i)
            info.folders[i].crc = digests[i];
    }
    return !r.Failed();
}

// Splits each folder's unpacked size among the files it holds, with one substream per folder by
// default. Stored sizes cover all but each folder's last substream, which takes the rest: a
// 1000-byte folder with 3 substreams and sizes 300, 200 yields 300, 200, 500.
bool ReadSubStreamsInfo(HeaderReader& r, StreamsInfo& info) {
    const std::size_t numFolders = info.folders.size();
    info.numSubStreams.assign(numFolders, 1);
    std::uint8_t id = r.Byte();
    if (id == kNumUnpackStream) {
        std::uint64_t total = 0;
        for (auto& n : info.numSubStreams) {
            const std::uint64_t count = r.Number();
            total += count;
            // Every stream past the first of a folder has its size stored.
            if (count > r.Remaining() + 1 || total > r.Remaining() + numFolders)
                return false;
            n = static_cast<std::uint32_t>(count);
        }
        id = r.Byte();
    }
    for (std::size_t f = 0; f < numFolders && !r.Failed(); ++f) {
        const std::uint64_t folderSize = info.folders[f].UnpackSize();
        const std::uint32_t n = info.numSubStreams[f];
        // A folder with no substreams adds no entries, and no file takes its data.
        if (n == 0)
            continue;
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            if (id != kSize)
                return false;
            const std::uint64_t size = r.Number();
            // Keeping each size within what is left of the folder means the final remainder can
            // never wrap.
            if (size > folderSize - sum)
                return false;
            sum += size;
            info.subStreams.push_back({size, std::nullopt});
        }
        info.subStreams.push_back({folderSize - sum, std::nullopt});
    }
    // The sizes were read in the loop above, so the next tag follows them.
    if (id == kSize)
        id = r.Byte();
    if (r.Failed())
        return false;

    // Folders holding one stream with a known CRC lend it; the others' come in one list.
    std::size_t unknown = 0;
    for (std::size_t f = 0; f < numFolders; ++f)
        if (!(info.numSubStreams[f] == 1 && info.folders[f].crc))
            unknown += info.numSubStreams[f];
    std::vector<std::optional<std::uint32_t>> digests(unknown);
    for (; id != kEnd && !r.Failed(); id = r.Byte()) {
        if (id != kCrc)
            return false;
        digests = ReadDigests(r, unknown);
    }
    // Folders with 1 (CRC known), 2 and 1 (unknown) substreams read 3 digests; the first substream
    // takes the folder's CRC, and the other three take digests 0, 1 and 2.
    std::size_t stream = 0;
    std::size_t next = 0;
    for (std::size_t f = 0; f < numFolders; ++f) {
        const std::uint32_t n = info.numSubStreams[f];
        if (n == 1 && info.folders[f].crc) {
            info.subStreams[stream++].crc = info.folders[f].crc;
            continue;
        }
        for (std::uint32_t i = 0; i < n; ++i)
            info.subStreams[stream++].crc = digests[next++];
    }
    return !r.Failed();
}

// Each section comes at most once. Pack info is refused once folders or pack sizes exist, so it
// must come before unpack info.
bool ReadStreamsInfo(HeaderReader& r, StreamsInfo& info) {
    bool subStreamsRead = false;
    for (std::uint8_t id = r.Byte(); id != kEnd; id = r.Byte()) {
        if (r.Failed())
            return false;
        if (id == kPackInfo && info.packSizes.empty() && info.folders.empty()) {
            if (!ReadPackInfo(r, info))
                return false;
        } else if (id == kUnpackInfo && info.folders.empty()) {
            if (!ReadUnpackInfo(r, info))
                return false;
        } else if (id == kSubStreamsInfo && !subStreamsRead) {
            if (!ReadSubStreamsInfo(r, info))
                return false;
            subStreamsRead = true;
        } else {
            return false;
        }
    }
    // Without a substreams section, each folder is a single stream of its whole unpacked size,
    // carrying the folder's CRC.
    if (!subStreamsRead) {
        info.numSubStreams.assign(info.folders.size(), 1);
        for (const auto& folder : info.folders)
            info.subStreams.push_back({folder.UnpackSize(), folder.crc});
    }
    // Every folder's packed streams exist, and lie one after the other.
    std::uint64_t offset = 0;
    std::size_t pack = 0;
    for (auto& folder : info.folders) {
        if (folder.firstPackStream + folder.packedStreams.size() > info.packSizes.size())
            return false;
        // The offset sums the sizes of all packed streams before the folder's first, so packOffset
        // is measured from the first packed stream.
        for (; pack < folder.firstPackStream; ++pack)
            offset += info.packSizes[pack];
        folder.packOffset = offset;
        // A folder whose outputs are all bound has no stream to hand out.
        if (!folder.MainOutStream())
            return false;
    }
    return !r.Failed();
}

// Decodes little-endian UTF-16 into UTF-8. A high surrogate followed by a low one combines, so
// D83D DE00 gives 0x1F600, while a lone surrogate becomes U+FFFD. Backslashes become forward
// slashes.
std::string Utf16ToUtf8(const std::uint8_t* data, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = data[2 * i] | (data[2 * i + 1] << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = data[2 * i + 2] | (data[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c == '\\')
            c = '/';
        // Encodes each code point in 1 to 4 bytes by its range: U+00E9 becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Names are stored inline, as the zero byte first requires, each one a zero-terminated run of
// 2-byte units. Bytes(0) gives the name's start, and units are then taken up to the terminator.
bool ReadNames(HeaderReader& r, std::vector<FileEntry>& files) {
    if (r.Byte() != 0)
        return false;
    for (auto& file : files) {
        std::size_t units = 0;
        const std::uint8_t* name = r.Bytes(0);
        for (;;) {
            const std::uint8_t* unit = r.Bytes(2);
            if (!unit)
                return false;
            if (unit[0] == 0 && unit[1] == 0)
                break;
            ++units;
        }
        // Handed out, reported and written in the form that shows control characters.
        file.name = twlib::VisibleName(Utf16ToUtf8(name, units));
    }
    // This reader spans only the name property, so leftover bytes mean more names than files.
    return r.Remaining() == 0;
}

// Each file property is length-prefixed and read through a HeaderReader over just its own bytes,
// so the outer reader passes over unknown properties whole.
bool ReadFilesInfo(HeaderReader& r, ArchiveDatabase& database) {
    const std::size_t numFiles = r.Count(8);
    auto& files = database.files;
    files.resize(numFiles);
    std::vector<bool> emptyStream(numFiles), emptyFile, anti;
    std::size_t numEmpty = 0;
    for (std::uint64_t type = r.Number(); type != kEnd; type = r.Number()) {
        const std::uint64_t size = r.Number();
        if (r.Failed() || size > r.Remaining())
            return false;
        HeaderReader property(r.Bytes(static_cast<std::size_t>(size)),
                              static_cast<std::size_t>(size));
        switch (type) {
        case kEmptyStream:
            // Empty-file and anti bits count only the empty-stream files, so their vectors are
            // sized by numEmpty and reset each time the empty-stream bits are read.
            emptyStream = ReadBits(property, numFiles);
            numEmpty =
                static_cast<std::size_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
            emptyFile.assign(numEmpty, false);
            anti.assign(numEmpty, false);
            break;
        case kEmptyFile:
            emptyFile = ReadBits(property, numEmpty);
            break;
        case kAnti:
            anti = ReadBits(property, numEmpty);
            break;
        case kName:
            if (!ReadNames(property, files))
                return false;
            break;
        case kMTime: {
            const auto defined = ReadDefined(property, numFiles);
            if (property.Byte() != 0)
                return false;
            for (std::size_t i = 0; i < numFiles && !property.Failed(); ++i)
                if (defined[i]) {
                    // Times count 100 ns ticks since 1601: 116444736000000000 ticks is 11644473600
                    // s, which becomes 0 after the epoch shift, with 0 ns.
                    const std::uint64_t ticks = property.UInt64();
                    files[i].mtime = static_cast<std::int64_t>(ticks / 10000000) - kEpochDifference;
                    files[i].mtimeNanoseconds = static_cast<std::uint32_t>(ticks % 10000000) * 100;
                }
            break;
        }
        case kWinAttributes: {
            const auto defined = ReadDefined(property, numFiles);
            if (property.Byte() != 0)
                return false;
            for (std::size_t i = 0; i < numFiles && !property.Failed(); ++i)
                if (defined[i])
                    files[i].attributes = property.UInt32();
            break;
        }
        default:
            break; // other times, start positions, padding
        }
        if (property.Failed())
            return false;
    }
    if (r.Failed())
        return false;

    // Files with data take the streams in order, passing over folders that hold none.
    const StreamsInfo& streams = database.streams;
    std::size_t emptyIndex = 0;
    std::uint32_t folder = 0;
    std::uint32_t inFolder = 0;
    std::size_t stream = 0;
    // A file without a stream is a directory unless its empty-file bit is set.
    for (std::size_t i = 0; i < numFiles; ++i) {
        FileEntry& file = files[i];
        file.hasStream = !emptyStream[i];
        if (!file.hasStream) {
            file.isFolder = !emptyFile[emptyIndex];
            file.isAnti = anti[emptyIndex];
            ++emptyIndex;
            continue;
        }
        // Folders whose substreams are used up, including those with none, are passed over: counts
        // 2, 0, 1 give the files folder/substream 0/0, 0/1 and 2/0.
        while (folder < streams.folders.size() && inFolder >= streams.numSubStreams[folder]) {
            ++folder;
            inFolder = 0;
        }
        if (folder >= streams.folders.size())
            return false;
        file.folder = folder;
        file.subStream = inFolder++;
        // subStreams was appended folder by folder in this same order, so a running index matches.
        file.size = streams.subStreams[stream].size;
        file.crc = streams.subStreams[stream].crc;
        ++stream;
    }
    return true;
}

// Archive properties are type and length pairs, and their contents are skipped.
void SkipArchiveProperties(HeaderReader& r) {
    for (std::uint8_t type = r.Byte(); type != 0 && !r.Failed(); type = r.Byte())
        r.Skip(r.Number());
}

} // namespace

std::uint32_t Folder::NumInStreams() const {
    return std::accumulate(coders.begin(), coders.end(), 0u,
                           [](std::uint32_t n, const Coder& c) { return n + c.numInStreams; });
}

std::uint32_t Folder::NumOutStreams() const {
    return std::accumulate(coders.begin(), coders.end(), 0u,
                           [](std::uint32_t n, const Coder& c) { return n + c.numOutStreams; });
}

// The main output is the lowest out-stream index that no bind pair consumes; the folder's unpacked
// data comes from there. The result is nullopt when every output is bound.
std::optional<std::uint32_t> Folder::MainOutStream() const {
    const std::uint32_t total = NumOutStreams();
    for (std::uint32_t out = 0; out < total; ++out) {
        bool bound = false;
        for (const auto& pair : bindPairs)
            bound = bound || pair.outIndex == out;
        if (!bound)
            return out;
    }
    return std::nullopt;
}

// Returns 0 when there is no main output or no size stored for it.
std::uint64_t Folder::UnpackSize() const {
    const auto main = MainOutStream();
    return main && *main < unpackSizes.size() ? unpackSizes[*main] : 0;
}

bool Folder::IsEncrypted() const {
    for (const auto& coder : coders)
        if (coder.method == method::kAes)
            return true;
    return false;
}

// Sections must come in this fixed order, each one optional, followed by the end tag. Additional
// streams info is checked and then discarded.
bool ParseHeader(const std::uint8_t* data, std::size_t size, ArchiveDatabase& database) {
    HeaderReader r(data, size);
    if (r.Byte() != kIdHeader)
        return false;
    std::uint8_t id = r.Byte();
    if (id == kArchiveProperties) {
        SkipArchiveProperties(r);
        id = r.Byte();
    }
    if (id == kAdditionalStreamsInfo) {
        StreamsInfo unused;
        if (!ReadStreamsInfo(r, unused))
            return false;
        id = r.Byte();
    }
    if (id == kMainStreamsInfo) {
        if (!ReadStreamsInfo(r, database.streams))
            return false;
        id = r.Byte();
    }
    if (id == kFilesInfo) {
        if (!ReadFilesInfo(r, database))
            return false;
        id = r.Byte();
    }
    return id == kEnd && !r.Failed();
}

// An encoded header holds only streams info, and it is accepted only when that info describes
// exactly one folder.
bool ParseEncodedHeader(const std::uint8_t* data, std::size_t size, StreamsInfo& streams) {
    HeaderReader r(data, size);
    if (r.Byte() != kIdEncodedHeader)
        return false;
    return ReadStreamsInfo(r, streams) && streams.folders.size() == 1;
}

} // namespace un7z
