#include "history/visible_text.h"
#include "platform/path_bytes.h"
#include "settings/settings_store.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

using platform::PathBytes;
using platform::PathFromBytes;

TEST(PathBytes, EveryNameComesBackAsTheBytesItWasReadFrom) {
    const std::string cases[] = {
        "/plain/a.zip",
        "/dl/\xc3\xa4pfel \xe2\x82\xac \xf0\x9f\x93\xa6.zip", // UTF-8 up to four bytes
        "/dl/latin\xe9\xff.zip",                              // Latin-1, no UTF-8
        "/dl/\xc3.zip",                                       // a sequence cut short
        "/dl/\xc0\xaf.zip",                                   // an overlong "/"
        "/dl/\xed\xa0\x80.zip",                               // an encoded surrogate
        "/dl/\xf4\x90\x80\x80.zip",                           // past U+10FFFF
        "/dl/\xf0\x90\x82\x80\x80.zip", // U+10080 (whose low half is U+DC80), then a lone byte
        "q\"uote;semi.zip",
    };
    for (const std::string& bytes : cases) {
        const QString path = PathFromBytes(bytes);
        EXPECT_EQ(PathBytes(path), bytes) << bytes;
        // Shown, a kept byte is one replacement character and nothing else changes.
        EXPECT_FALSE(VisibleText(path).toUtf8().contains("?")) << bytes;
    }
    EXPECT_EQ(PathFromBytes("/dl/latin\xe9\xff.zip").size(), 15);
    EXPECT_EQ(VisibleText(PathFromBytes("latin\xe9\xff.zip")), u"latin\uFFFD\uFFFD.zip");
    EXPECT_EQ(VisibleText(PathFromBytes("\xf0\x9f\x93\xa6\xe9")), u"\U0001F4E6\uFFFD");
    // Valid UTF-8 reads as Qt reads it.
    EXPECT_EQ(PathFromBytes("\xc3\xa4.zip"), QString::fromUtf8("\xc3\xa4.zip"));
}

TEST(PathBytes, AFileUrlGivesTheBytesOfItsEscapes) {
    EXPECT_EQ(PathBytes(platform::PathFromFileUrl(QUrl(u"file:///dl/latin%E9%FF%20x.zip"_qs))),
              "/dl/latin\xe9\xff x.zip");
    EXPECT_EQ(platform::PathFromFileUrl(QUrl::fromLocalFile(u"/dl/\u00e4 q\"uote%.zip"_qs)),
              u"/dl/\u00e4 q\"uote%.zip");
}

TEST(PathBytes, APathKeepsItsBytesInTheStore) {
    const QString path = PathFromBytes("/dl/latin\xe9\xff.zip");
    WritePath(HKEY_LOCAL_MACHINE, kProgramKey, u"Kept"_qs, path);
    EXPECT_EQ(ReadPath(HKEY_LOCAL_MACHINE, kProgramKey, u"Kept"_qs, {}), path);
}

} // namespace
