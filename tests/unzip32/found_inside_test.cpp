/*
 * Checks which leading bytes an embedded ZIP may sit behind. Each case writes a prefix followed by
 * the same stored inner archive to its own file, lists it through UnzipCall, and compares the
 * result code and the end-of-central-directory message. Accepted cases are then extracted and the
 * inner file is read back. The prefixes that begin another archive kind (RAR, ACE, 7z, tar and
 * ISO) must be refused. Junk, a picture or an executable stub must not hide the ZIP.
 */
#include "support/ace_writer.h"
#include "support/fixtures.h"
#include "support/rar_writer.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "unzip_call.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

// A ZIP archive found behind other bytes is taken, behind a self-extracting module or whatever
// else it was appended to, but never from inside an archive of another kind.
TEST(UnzipFoundInside, AZipBehindOtherDataIsTakenUnlessThatDataIsAnotherArchive) {
    const std::string inner = tw::test::RawStoredZip({{"THIS_IS_INSIDE_THE_ZIP.txt", "inside"}});
    const std::string rar = tw::test::MakeRar({{.name = "payload/inner.zip", .data = inner}},
                                              {.format = tw::test::RarFormat::Rar5});
    const std::string ace = tw::test::ace::Write({{.name = "inner.zip", .data = inner}});
    // The rar-sfx and windows-sfx cases use the same executable stub, so they differ only in
    // whether a RAR or the ZIP follows it. The tar signature sits at offset 257 and the ISO one at
    // 0x8001, where those formats keep it.
    const struct {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"rar5", rar, UZ_NOTZIP},
        {"ace", ace, UZ_NOTZIP},
        {"rar-sfx", "MZ" + std::string(100, '\x90') + rar, UZ_NOTZIP},
        {"7z", "7z\xbc\xaf\x27\x1c" + std::string(100, '\0') + inner, UZ_NOTZIP},
        {"tar", std::string(257, 'n') + "ustar" + std::string(250, '\0') + inner, UZ_NOTZIP},
        {"iso", std::string(0x8001, '\0') + "CD001" + std::string(100, '\0') + inner, UZ_NOTZIP},
        {"junk", "JUNK" + std::string(100, '\0') + inner, UZ_OK},
        {"picture", "\x89PNG\r\n\x1a\n" + std::string(3000, '\x42') + inner, UZ_OK},
        {"windows-sfx", "MZ" + std::string(100, '\x90') + inner, UZ_OK},
        {"linux-sfx",
         "\x7f"
         "ELF" +
             std::string(100, '\0') + inner,
         UZ_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tw::test::CurrentHome().work / c.name;
        tw::test::WriteFile(path, c.bytes);
        tw::test::UnzipCall list(path);
        list.List();
        EXPECT_EQ(list.Run(), c.result);
        // The message must appear exactly when the case is refused, so an accepted case that
        // prints it fails as well.
        EXPECT_EQ(list.Output().find("End-of-central-directory signature not found") !=
                      std::string::npos,
                  c.result == UZ_NOTZIP);
        // Only accepted cases go on to extraction.
        if (c.result != UZ_OK)
            continue;
        // Each case extracts into its own folder, so a file left by an earlier case cannot satisfy
        // this one's read.
        const fs::path out = tw::test::CurrentHome().work / (std::string(c.name) + "-out");
        fs::create_directories(out);
        tw::test::UnzipCall extract(path);
        extract.Extract(out);
        EXPECT_EQ(extract.Run(), UZ_OK) << extract.Output();
        EXPECT_EQ(tw::test::ReadFile(out / "THIS_IS_INSIDE_THE_ZIP.txt"), "inside");
    }
}
