/*
 * Writes a set of cabinet files holding the given named files, for tests that read cabinets.
 * WriteCabinetSet feeds each file's data to Layout, which gathers a folder's data, cuts it into
 * 32768-byte blocks, and packs each block raw or as MSZIP. It places the packed blocks into
 * cabinets of a fixed capacity, cutting any block that does not fit across two cabinets. Layout
 * records where each file's data lies. Then, cabinet by cabinet, HasDataIn decides which files to
 * list and whether each continues from the previous cabinet or into the next. The header, folder
 * entries, file entries and blocks are assembled in little-endian order and written under the
 * set's names.
 */
#include "support/cabinet_set_writer.h"

#include "support/fixtures.h"

#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace tw::test {
namespace {

constexpr std::size_t kBlockSize = 32768;

// Little-endian order: low byte first. Put32 likewise writes the low half first.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// XORs the bytes as little-endian 32-bit words, and folds the 1 to 3 left-over bytes in big-end
// first. Example: bytes 01 02 03 04 05 06 give the word 0x04030201 and the tail 0x0506. The result
// can seed a further call as sum.
std::uint32_t Checksum(const std::string& bytes, std::uint32_t sum) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    for (; i + 4 <= bytes.size(); i += 4)
        sum ^= byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 |
               static_cast<std::uint32_t>(byte(i + 3)) << 24;
    std::uint32_t tail = 0;
    for (; i < bytes.size(); ++i)
        tail = tail << 8 | byte(i);
    return sum ^ tail;
}

// One MSZIP block: "CK", then a whole raw deflate stream primed with the data before it.
std::string Mszip(const std::string& all, std::size_t start, std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The dictionary is the up to 32768 bytes of folder data just before this block. For example,
    // start 40000 primes with bytes 7232 to 39999, and the first block gets none. Window bits of
    // -15 give raw deflate with no zlib header.
    const std::size_t window = std::min<std::size_t>(start, kBlockSize);
    if (window)
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(all.data() + start - window),
                             static_cast<uInt>(window));
    // deflateBound plus slack fits even incompressible input, so the single Z_FINISH call must end
    // the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(size)) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(all.data() + start));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return "CK" + out;
}

struct Part {
    std::string packed;
    std::uint16_t unpacked = 0; // 0 for the first part of a cut block
    std::size_t folder = 0;
    std::size_t blockStart = 0; // the whole block's place in its folder's data
    std::size_t blockEnd = 0;
};

struct Cabinet {
    std::vector<Part> parts;
    // Packed bytes placed in this cabinet.
    std::size_t used = 0;
};

// Where a file's data lies.
struct Placed {
    std::size_t folder = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

std::string BlockBytes(const Part& part, const CabinetSetOptions& options) {
    std::string sized;
    Put16(sized, static_cast<std::uint32_t>(part.packed.size()));
    Put16(sized, part.unpacked);
    sized.append(options.blockReserve, '\0');
    std::string out;
    Put32(out, options.checksums ? Checksum(sized, Checksum(part.packed, 0)) : 0);
    return out + sized + part.packed;
}

std::string NameOf(const CabinetSetOptions& options, std::size_t index) {
    return options.baseName + std::to_string(index + 1) + ".cab";
}

// Blocks are laid into cabinets as they are made; one that does not fit is cut where the
// cabinet is full. As a cabinet writer does, a folder that reached into a new cabinet ends with
// the file that took it there, and the next file opens a folder of its own: general readers
// take a continued folder to hold only the files continued into it.
class Layout {
public:
    explicit Layout(const CabinetSetOptions& options) : options_(options) {}

    // cabinets starts with one empty cabinet, and placed gets one entry per Add, in order.
    std::vector<Cabinet> cabinets{1};
    std::vector<Placed> placed;

    void Add(const std::string& data) {
        // When the current folder's first block lies in an earlier cabinet than the last one, the
        // folder is closed: its remaining data is emitted and this file starts a new folder at
        // offset 0.
        if (Crossed()) {
            Emit(true);
            ++folder_;
            data_.clear();
            emitted_ = 0;
            firstCabinet_ = kNone;
        }
        placed.push_back({folder_, data_.size(), data.size()});
        data_ += data;
        // Only whole blocks are emitted here; a shorter tail waits for more files or for Finish.
        Emit(false);
    }
    void Finish() {
        // After a spanning file, a new folder made only of empty files would get no block at all,
        // so such a set is refused.
        if (data_.empty() && !placed.empty() && placed.back().folder == folder_ && folder_ > 0)
            throw std::runtime_error("the files after the last spanning one are all empty");
        Emit(true);
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};

    bool Crossed() const { return firstCabinet_ != kNone && firstCabinet_ + 1 < cabinets.size(); }

    void Emit(bool all) {
        // Emits while a whole block is pending, or, with all, while anything is pending. Example:
        // 70000 bytes give two 32768-byte blocks and leave 4464 bytes for a later call with all.
        while (data_.size() - emitted_ >= kBlockSize || (all && emitted_ < data_.size())) {
            const std::size_t size = std::min(kBlockSize, data_.size() - emitted_);
            Place(options_.mszip ? Mszip(data_, emitted_, size) : data_.substr(emitted_, size),
                  emitted_, size);
            emitted_ += size;
        }
    }

    void Place(std::string packed, std::size_t start, std::size_t size) {
        // Example: with capacity 1000, used 900 and a 300-byte packed block, 100 bytes end this
        // cabinet as a part with unpacked 0, and 200 start the next cabinet as a part carrying the
        // block's size.
        if (cabinets.back().used + packed.size() > options_.capacity) {
            // Always a cut, of one byte at least: a folder that goes on says so.
            const std::size_t room = std::max<std::size_t>(
                1, options_.capacity - std::min(options_.capacity, cabinets.back().used));
            cabinets.back().parts.push_back(
                {packed.substr(0, room), 0, folder_, start, start + size});
            if (firstCabinet_ == kNone)
                firstCabinet_ = cabinets.size() - 1;
            packed.erase(0, room);
            cabinets.emplace_back();
            if (packed.size() > options_.capacity)
                throw std::runtime_error("a block would span more than two cabinets");
        }
        cabinets.back().used += packed.size();
        cabinets.back().parts.push_back(
            {packed, static_cast<std::uint16_t>(size), folder_, start, start + size});
        // firstCabinet_ marks the cabinet holding the folder's first part, which Crossed compares
        // with the last cabinet.
        if (firstCabinet_ == kNone)
            firstCabinet_ = cabinets.size() - 1;
    }

    const CabinetSetOptions& options_;
    std::size_t folder_ = 0;
    std::string data_;
    std::size_t emitted_ = 0;
    std::size_t firstCabinet_ = kNone;
};

// Whether the file has data in the cabinet: a cut block's data counts in both of its cabinets,
// an empty file goes with the block it sits at (the last one at its folder's end).
bool HasDataIn(const std::vector<Cabinet>& cabinets, const Placed& file, std::size_t cabinet) {
    if (cabinet >= cabinets.size())
        return false;
    // A file with data belongs in every cabinet holding a part of its folder whose block range
    // overlaps the file's bytes.
    if (file.size > 0) {
        for (const Part& part : cabinets[cabinet].parts)
            if (part.folder == file.folder && part.blockStart < file.offset + file.size &&
                file.offset < part.blockEnd)
                return true;
        return false;
    }
    // An empty file goes with the first cabinet holding the block that contains its offset. If no
    // block does, as at the folder's end, it goes with the last cabinet holding the folder's
    // parts.
    std::size_t last = 0;
    for (std::size_t c = 0; c < cabinets.size(); ++c)
        for (const Part& part : cabinets[c].parts)
            if (part.folder == file.folder) {
                if (part.blockStart <= file.offset && file.offset < part.blockEnd)
                    return c == cabinet;
                last = c;
            }
    return last == cabinet;
}

} // namespace

std::vector<std::filesystem::path> WriteCabinetSet(const std::filesystem::path& folder,
                                                   const std::vector<CabinetSetFile>& files,
                                                   const CabinetSetOptions& options) {
    Layout layout(options);
    for (const auto& file : files)
        layout.Add(file.data);
    layout.Finish();
    const auto& cabinets = layout.cabinets;

    std::vector<std::filesystem::path> paths;
    for (std::size_t c = 0; c < cabinets.size(); ++c) {
        const auto& parts = cabinets[c].parts;
        std::vector<std::size_t> folders; // the set's folders this cabinet holds, in order
        for (const Part& part : parts)
            if (folders.empty() || folders.back() != part.folder)
                folders.push_back(part.folder);
        std::string list;
        std::uint16_t listed = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Placed& placed = layout.placed[i];
            // Files with no data in this cabinet are not listed in it.
            if (!HasDataIn(cabinets, placed, c))
                continue;
            const bool before = c > 0 && HasDataIn(cabinets, placed, c - 1);
            const bool after = HasDataIn(cabinets, placed, c + 1);
            // The folder index is the position in this cabinet's folder list, not the set-wide
            // folder number. For example, a cabinet holding folders 2 and 3 lists a folder-3 file
            // under 1.
            const auto index =
                std::find(folders.begin(), folders.end(), placed.folder) - folders.begin();
            Put32(list, static_cast<std::uint32_t>(placed.size));
            Put32(list, static_cast<std::uint32_t>(placed.offset));
            // A file with data in both neighbouring cabinets is marked 0xFFFF, in the previous one
            // only 0xFFFD, and in the next one only 0xFFFE; otherwise it takes its folder index.
            Put16(list, before && after ? 0xFFFF
                        : before        ? 0xFFFD
                        : after         ? 0xFFFE
                                        : static_cast<std::uint32_t>(index));
            Put16(list, 0x5A21); // 2025-01-01
            Put16(list, 0x6000); // 12:00:00
            Put16(list, 0x20);
            list += files[i].name + '\0';
            ++listed;
        }

        std::string headerTail; // the reserve sizes and the neighbours' names
        // Flag 4 goes with the reserve fields, 1 with the previous cabinet's names, and 2 with the
        // next cabinet's names.
        std::uint16_t flags = 0;
        if (options.blockReserve) {
            flags |= 4;
            Put16(headerTail, 0); // no reserve in the header nor in the folders
            headerTail += '\0';
            headerTail += static_cast<char>(options.blockReserve);
        }
        if (c > 0) {
            flags |= 1;
            // Disk names count from 1, so cabinet c's previous cabinet is disk c and its next is
            // disk c + 2.
            headerTail += NameOf(options, c - 1) + '\0' + "Disk " + std::to_string(c) + '\0';
        }
        if (c + 1 < cabinets.size()) {
            flags |= 2;
            headerTail += NameOf(options, c + 1) + '\0' + "Disk " + std::to_string(c + 2) + '\0';
        }
        // The fixed header is 36 bytes: a 4-byte signature, five 32-bit fields, two single bytes
        // and five 16-bit fields. It is followed by the tail and an 8-byte entry per folder:
        // offset, block count and compression.
        const std::size_t filesAt = 36 + headerTail.size() + 8 * folders.size();
        std::size_t dataAt = filesAt + list.size();
        std::string folderList;
        std::string data;
        for (const std::size_t f : folders) {
            // Each folder's data offset counts from the cabinet's start, and its block count
            // includes cut parts. The compression type is 1 for MSZIP and 0 for none.
            Put32(folderList, static_cast<std::uint32_t>(dataAt + data.size()));
            Put16(folderList, static_cast<std::uint32_t>(
                                  std::count_if(parts.begin(), parts.end(), [&](const Part& part) {
                                      return part.folder == f;
                                  })));
            Put16(folderList, options.mszip ? 1 : 0);
            for (const Part& part : parts)
                if (part.folder == f)
                    data += BlockBytes(part, options);
        }

        std::string cab = "MSCF";
        Put32(cab, 0);
        // The whole cabinet's size, then the offset of the first file entry.
        Put32(cab, static_cast<std::uint32_t>(dataAt + data.size()));
        Put32(cab, 0);
        Put32(cab, static_cast<std::uint32_t>(filesAt));
        Put32(cab, 0);
        cab += '\3';
        cab += '\1';
        Put16(cab, static_cast<std::uint32_t>(folders.size()));
        Put16(cab, listed);
        Put16(cab, flags);
        // The set's id, then this cabinet's index within the set.
        Put16(cab, options.setId);
        Put16(cab, static_cast<std::uint32_t>(c));
        cab += headerTail + folderList + list + data;
        paths.push_back(folder / NameOf(options, c));
        WriteFile(paths.back(), cab);
    }
    return paths;
}

} // namespace tw::test
