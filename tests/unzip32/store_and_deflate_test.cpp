// Stored and Deflate entries are read by the library's own decoders: what they hand out is
// checked against the declared size and CRC, and an entry that fails leaves no file behind.
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <zlib.h>

namespace fs = std::filesystem;
using tw::test::RawZipEntry;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;

namespace {

// ZIP method code 0 (stored), written into a.txt's headers by WriteTwoEntryZip.
constexpr std::uint16_t kStore = 0;
// ZIP method code 8 (Deflate), used for a.txt in most cases and for b.txt in every archive.
constexpr std::uint16_t kDeflate = 8;

// Raw Deflate, as a ZIP entry holds it.
std::string Deflated(const std::string& data) {
    z_stream stream{};
    // Window bits of -15 make zlib write raw Deflate with no zlib header or Adler trailer, because
    // the ZIP headers carry the size and CRC instead.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest possible output for this input, so one deflate call with
    // Z_FINISH has room for the whole stream; the Z_STREAM_END check below confirms it.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down from the bound to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Several of the inflater's output pieces: text, bytes that do not compress, and a long run
// of zeros, whose copies reach across the pieces.
std::string LargeData() {
    std::string data;
    // A fixed seed of 1 gives the same pseudo-random bytes on every run, so a failure can be
    // repeated.
    std::uint32_t state = 1;
    for (int i = 0; i < 20000; ++i)
        data += "line " + std::to_string(i) + " of the text\n";
    for (int i = 0; i < 700000; ++i) {
        // A linear congruential step; only the top byte of each state is kept, which gives bytes
        // Deflate cannot shrink.
        state = state * 1103515245u + 12345u;
        data += static_cast<char>(state >> 24);
    }
    // One MiB of zeros, which Deflate codes mostly as long back-references that cross the
    // inflater's piece boundaries.
    data += std::string(1 << 20, '\0');
    return data;
}

// a.txt of `method` with `compressed` as its data (Store: `data` itself), then b.txt.
void WriteTwoEntryZip(const fs::path& path, std::uint16_t method, const std::string& data,
                      const std::string& compressed, const std::string& other = "beta") {
    // a.txt carries the method and data under test, and its headers declare the size and CRC of
    // `data`.
    RawZipEntry entry{"a.txt", data};
    entry.method = method;
    entry.compressed = compressed;
    // b.txt always follows as a small Deflate entry, so each case also shows that the entry after
    // a.txt is still read correctly.
    RawZipEntry second{"b.txt", other};
    second.method = kDeflate;
    second.compressed = Deflated(other);
    WriteFile(path, tw::test::RawStoredZip({entry, second}));
}

// Lists only the direct children of `folder`, which is enough to show that no stray or partial
// file is left there.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

} // namespace

TEST(UnzipOwnStoreAndDeflate, EntriesComeOutWholeAndChecked) {
    const std::string large = LargeData();
    const struct {
        const char* what;
        std::uint16_t method;
        std::string data;
        std::string compressed;
    } cases[] = {
        {"large", kDeflate, large, Deflated(large)},
        {"large, stored", kStore, large, ""},
        {"empty, one empty block", kDeflate, "", Deflated("")},
        // libarchive reads such an entry as empty, and the library always has.
        {"empty, no data at all", kDeflate, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same archive path, so each Run reads only the current case's
        // archive.
        const fs::path archive = Work() / "good.zip";
        WriteTwoEntryZip(archive, c.method, c.data, c.compressed);
        UnzipCall test(archive);
        // A test run with no destination must pass before the extract run below.
        test.Test();
        EXPECT_EQ(test.Run(), UZ_OK) << test.Output();
        const fs::path destination = Work() / "out";
        // Removing and recreating the folder keeps files from an earlier case from satisfying the
        // reads.
        fs::remove_all(destination);
        fs::create_directories(destination);
        UnzipCall extract(archive);
        extract.Extract(destination);
        EXPECT_EQ(extract.Run(), UZ_OK) << extract.Output();
        // EXPECT_TRUE with == keeps a failure from printing megabytes of contents, as EXPECT_EQ
        // would.
        EXPECT_TRUE(ReadFile(destination / "a.txt") == c.data);
        EXPECT_EQ(ReadFile(destination / "b.txt"), "beta");
    }
}

TEST(UnzipOwnStoreAndDeflate, ADamagedEntryIsReportedAndReplacesNothing) {
    const std::string data = LargeData();
    const std::string compressed = Deflated(data);
    std::string otherContent = data;
    // Flipping the lowest bit of the middle byte keeps the size but changes the CRC, so the
    // headers declare a CRC that the inflated data does not match.
    otherContent[data.size() / 2] ^= 1;
    const struct {
        const char* what;
        std::string declared; // the data whose size and CRC the headers give
        std::string compressed;
        std::string reason;
    } cases[] = {
        {"cut short", data, compressed.substr(0, compressed.size() / 2),
         "compressed data ends early"},
        {"other content", otherContent, compressed, "bad CRC"},
        {"longer than declared", data.substr(0, data.size() - 1), compressed,
         "more data than the entry's size"},
        {"shorter than declared", data + "x", compressed, "less data than the entry's size"},
        {"not Deflate", data, std::string(64, '\xff'), "invalid deflate block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = Work() / "damaged.zip";
        // The headers always give the size and CRC of c.declared, while c.compressed holds the
        // stream that is actually decoded.
        WriteTwoEntryZip(archive, kDeflate, c.declared, c.compressed);
        UnzipCall test(archive);
        test.Test();
        // Test mode must already find each fault and print the expected reason.
        EXPECT_EQ(test.Run(), UZ_BADDATA);
        EXPECT_NE(test.Output().find(c.reason), std::string::npos) << test.Output();

        const fs::path destination = Work() / "out";
        fs::remove_all(destination);
        // A file already sits where a.txt would go, so the run can show that a failed entry does
        // not replace it.
        WriteFile(destination / "a.txt", "precious");
        UnzipCall extract(archive);
        extract.Extract(destination);
        // Overwriting is allowed, so the unchanged "precious" can only mean that the failed entry
        // was never written over it.
        extract.options.alwaysOverwrite = 1;
        EXPECT_EQ(extract.Run(), UZ_BADDATA);
        ASSERT_FALSE(extract.Pieces().empty());
        // rfind with position 0 is a prefix test: the first printed piece must start with the
        // warning.
        EXPECT_EQ(extract.Pieces()[0].rfind("  warning: a.txt not extracted: ", 0), 0u)
            << extract.Output();
        EXPECT_EQ(ReadFile(destination / "a.txt"), "precious");
        EXPECT_EQ(ReadFile(destination / "b.txt"), "beta");
        // Exactly these two names: a failed a.txt leaves no temporary or partial file behind.
        EXPECT_EQ(NamesIn(destination), (std::set<std::string>{"a.txt", "b.txt"}));
    }
}
