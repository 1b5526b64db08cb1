// The methods libarchive does not read, decoded by the library's own decoders: Shrink, Reduce,
// Implode and Deflate64.
#include "support/fixtures.h"
#include "support/legacy_encoders.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using tw::test::RawZipEntry;
using tw::test::ReadFile;
using tw::test::UnzipCall;
using tw::test::Work;
using tw::test::WriteFile;

namespace {

// Text with repeats near and far, runs longer than any match, every byte value (144, the
// marker of Reduce, included) and stretches of varied strings that fill an LZW table.
std::string Sample() {
    std::string text;
    unsigned state = 7;
    // A linear congruential step that keeps the high bits. The fixed seed makes every call return
    // the same text.
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    // Line numbers below 400 make the same lines recur both near and far.
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(next() % 400) + " of the sample\n";
    for (int i = 0; i < 256; ++i)
        text += static_cast<char>(i);
    // Runs of 1000 bytes of value 144 and 700 bytes of z.
    text += std::string(1000, '\x90') + std::string(700, 'z');
    for (int i = 0; i < 40000; ++i)
        text += static_cast<char>('a' + next() % 20);
    // The right side is built before the append, so the 9000 bytes from offset 1000 recur more
    // than 100000 bytes later.
    text += text.substr(1000, 9000);
    return text;
}

// One legacy method: the ZIP method number and general-purpose flags written into the entry, plus
// the test encoder that makes its stream. The implode rows pair flag 2 with the first Implode
// argument and the 8k name, and flag 4 with the second argument and the 3 name.
struct MethodCase {
    const char* name;
    std::uint16_t method;
    std::uint16_t flags;
    std::function<std::string(const std::string&)> encode;
    bool unzipReads;    // the reference `unzip` decodes it too
    const char* listed; // the method's name in the listing callback
};

const std::vector<MethodCase>& Methods() {
    // Built once, on first use. The Reduce rows map methods 2 to 5 to factors 1 to 4.
    static const std::vector<MethodCase> cases = {
        {"shrink", 1, 0, [](const std::string& d) { return tw::test::Shrink(d); }, true, "Shrunk"},
        {"reduce1", 2, 0, [](const std::string& d) { return tw::test::Reduce(d, 1); }, false,
         "Reduce1"},
        {"reduce2", 3, 0, [](const std::string& d) { return tw::test::Reduce(d, 2); }, false,
         "Reduce2"},
        {"reduce3", 4, 0, [](const std::string& d) { return tw::test::Reduce(d, 3); }, false,
         "Reduce3"},
        {"reduce4", 5, 0, [](const std::string& d) { return tw::test::Reduce(d, 4); }, false,
         "Reduce4"},
        {"implode4k2", 6, 0,
         [](const std::string& d) { return tw::test::Implode(d, false, false); }, true, "Implode"},
        {"implode8k2", 6, 2, [](const std::string& d) { return tw::test::Implode(d, true, false); },
         true, "Implode"},
        {"implode4k3", 6, 4, [](const std::string& d) { return tw::test::Implode(d, false, true); },
         true, "Implode"},
        {"implode8k3", 6, 6, [](const std::string& d) { return tw::test::Implode(d, true, true); },
         true, "Implode"},
    };
    return cases;
}

std::string Md5(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

bool HaveTool(const char* name) {
    // command -v exits 0 only when the shell finds the program.
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// What `unzip -p` makes of the entry `name` of `archive`.
std::string UnzipPipe(const fs::path& archive, const std::string& name) {
    const fs::path out = Work() / "unzip-p.out";
    const std::string command =
        "unzip -p '" + archive.string() + "' '" + name + "' > '" + out.string() + "'";
    // ASSERT cannot return from a function that returns a string, so a failed command is only
    // recorded and whatever was written is still read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(out);
}

} // namespace

TEST(UnzipLegacyMethods, EveryMethodExtractsExactlyAndTestsClean) {
    const std::string data = Sample();
    for (const MethodCase& method : Methods()) {
        SCOPED_TRACE(method.name);
        const fs::path archive = Work() / (std::string(method.name) + ".zip");
        RawZipEntry entry{"sample.txt", data};
        entry.method = method.method;
        entry.flags = method.flags;
        entry.compressed = method.encode(data);
        // The stream must be shorter than the text, so the entry really depends on the method's
        // decoder.
        ASSERT_LT(entry.compressed.size(), data.size());
        WriteFile(archive, tw::test::RawStoredZip({entry, {"after.txt", "still here"}}));
        // Reduce rows skip the reference check, as do machines without unzip. Otherwise the
        // archive is first checked against the reference before the library is tried.
        if (method.unzipReads && HaveTool("unzip")) {
            ASSERT_EQ(Md5(UnzipPipe(archive, "sample.txt")), Md5(data))
                << "the reference disagrees";
        }

        const fs::path destination = Work() / method.name;
        fs::create_directories(destination);
        UnzipCall extract(archive);
        extract.Extract(destination);
        EXPECT_EQ(extract.Run(), UZ_OK) << extract.Output();
        // The encoded entry is reported as inflating and the stored after.txt as extracting.
        EXPECT_EQ(extract.Pieces(),
                  (std::vector<std::string>{"  inflating: sample.txt", " extracting: after.txt"}));
        EXPECT_EQ(Md5(ReadFile(destination / "sample.txt")), Md5(data));
        EXPECT_EQ(ReadFile(destination / "after.txt"), "still here");

        UnzipCall test(archive);
        test.Test();
        EXPECT_EQ(test.Run(), UZ_OK) << test.Output();

        UnzipCall list(archive);
        list.List();
        EXPECT_EQ(list.Run(), UZ_OK);
        ASSERT_EQ(list.listings.size(), 2u);
        // Every implode variant is listed under the single name Implode.
        EXPECT_EQ(list.listings[0].method, method.listed);
    }
}

TEST(UnzipLegacyMethods, RealImplodeAndDeflate64Samples) {
    const fs::path samples = "/usr/share/clamav-testfiles";
    // Only the Implode sample is checked for before both are extracted. Each must yield exactly
    // one file with the same hash, so the two samples hold the same content.
    if (!fs::exists(samples / "clam.impl.zip"))
        GTEST_SKIP() << "clamav-testfiles is not installed";
    for (const char* sample : {"clam.impl.zip", "clam.d64.zip"}) {
        SCOPED_TRACE(sample);
        const fs::path destination = Work() / sample;
        fs::create_directories(destination);
        UnzipCall call(samples / sample);
        call.Extract(destination);
        EXPECT_EQ(call.Run(), UZ_OK) << call.Output();
        ASSERT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 1);
        const fs::path file = fs::directory_iterator(destination)->path();
        EXPECT_EQ(Md5(ReadFile(file)), "aa15bcf478d165efd2065190eb473bcb");
    }
}

// 7-Zip writes Deflate64 with the long lengths and the far distances only it has.
TEST(UnzipLegacyMethods, Deflate64FromSevenZipExtractsExactly) {
    if (!HaveTool("7zz"))
        GTEST_SKIP() << "7zz is not installed";
    std::string random;
    unsigned state = 3;
    for (int i = 0; i < 50000; ++i)
        random += static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
    // Each random block is 50000 bytes, so the last copy repeats the one 50000 bytes back. That is
    // beyond Deflate's 32768-byte window but within Deflate64's 65536. The 200000-byte q run
    // allows matches longer than Deflate's 258.
    const std::string data = Sample() + random + std::string(200000, 'q') + random + random;
    WriteFile(Work() / "in" / "d64.bin", data);
    const std::string command =
        "cd '" + (Work() / "in").string() +
        "' && 7zz a -tzip -mm=Deflate64 -mx=9 ../d64.zip d64.bin >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    UnzipCall call(Work() / "d64.zip");
    call.Extract(destination);
    EXPECT_EQ(call.Run(), UZ_OK) << call.Output();
    EXPECT_EQ(Md5(ReadFile(destination / "d64.bin")), Md5(data));
}

// Cut short or with bytes changed, each method's stream gives the error row of its entry and
// the next entry still extracts; nothing hangs or crashes.
TEST(UnzipLegacyMethods, DamagedStreamsGiveTheErrorRow) {
    const std::string data = Sample().substr(0, 30000);
    for (const MethodCase& method : Methods()) {
        SCOPED_TRACE(method.name);
        const std::string good = method.encode(data);
        // The variants are: cut to half, cut by one byte, and empty. Then come single bytes XORed
        // with 0x5A at steps of size/7+1. A 700-byte stream gives step 101 and flips at 0, 101 and
        // so on up to 606, seven in all.
        std::vector<std::string> variants = {good.substr(0, good.size() / 2),
                                             good.substr(0, good.size() - 1), ""};
        for (std::size_t at = 0; at < good.size(); at += good.size() / 7 + 1) {
            std::string changed = good;
            changed[at] = static_cast<char>(changed[at] ^ 0x5A);
            variants.push_back(changed);
        }
        for (std::size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(i);
            RawZipEntry entry{"sample.txt", data};
            entry.method = method.method;
            entry.flags = method.flags;
            entry.compressed = variants[i];
            WriteFile(Work() / "damaged.zip",
                      tw::test::RawStoredZip({entry, {"after.txt", "still here"}}));
            const fs::path destination = Work() / "out";
            // The folder is rebuilt for each variant, so an after.txt from the previous one cannot
            // pass the check.
            fs::remove_all(destination);
            fs::create_directories(destination);
            UnzipCall call(Work() / "damaged.zip");
            call.Extract(destination);
            EXPECT_EQ(call.Run(), UZ_BADDATA) << call.Output();
            // Only the warning: no line of success is printed for a file that is not there.
            ASSERT_EQ(call.Pieces().size(), 2u) << call.Output();
            // rfind at position 0 checks that the piece starts with the warning.
            EXPECT_EQ(call.Pieces()[0].rfind("  warning: sample.txt not extracted: ", 0), 0u)
                << call.Pieces()[0];
            EXPECT_FALSE(fs::exists(destination / "sample.txt"));
            EXPECT_EQ(ReadFile(destination / "after.txt"), "still here");
        }
    }
}

// A method no decoder reads skips its entry as the original library does; the test passes so
// that the engine goes on to extract, and the extraction reports the skipped entry.
TEST(UnzipLegacyMethods, AnUnreadableMethodSkipsOnlyItsEntry) {
    RawZipEntry odd{"odd.bin", "whatever"};
    // No shown case uses method number 19.
    odd.method = 19;
    odd.compressed = "\x01\x02\x03";
    WriteFile(Work() / "odd.zip",
              tw::test::RawStoredZip({{"a.txt", "alpha"}, odd, {"b.txt", "beta"}}));

    UnzipCall test(Work() / "odd.zip");
    test.Test();
    // Testing still returns UZ_OK while reporting the skip. Extraction returns UZ_SKIPPED and
    // writes both neighbours.
    EXPECT_EQ(test.Run(), UZ_OK);
    EXPECT_NE(test.Output().find("   skipping: odd.bin unsupported method|"), std::string::npos)
        << test.Output();

    const fs::path destination = Work() / "out";
    fs::create_directories(destination);
    UnzipCall extract(Work() / "odd.zip");
    extract.Extract(destination);
    EXPECT_EQ(extract.Run(), UZ_SKIPPED);
    EXPECT_EQ(extract.Pieces(), (std::vector<std::string>{" extracting: a.txt",
                                                          "   skipping: odd.bin unsupported method",
                                                          " extracting: b.txt"}));
    EXPECT_EQ(ReadFile(destination / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(destination / "b.txt"), "beta");
    EXPECT_FALSE(fs::exists(destination / "odd.bin"));
}
