/*
 * Tests the shared helpers that engines use to decide whether an entry is extracted, to spot
 * folder entries and unsafe names, to count top-level names, to read the Overwrite setting and to
 * cache passwords. The byte-based helpers take a library's raw UTF-8, and for each name in a list
 * they must agree with the text-based ones. The mask list is process-wide state that each test
 * sets before it checks anything. PasswordCache asks through the prompt set by SetPasswordPrompt
 * and reports refusals to whatever recorder exists at the time.
 */
#include "engines/engine_conventions.h"
#include "engines/password_protocol.h"
#include "engines/top_level_names.h"
#include "settings/settings_store.h"
#include "support/fixtures.h"
#include "support/report_recorder.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(EngineConventions, ExclusionMasksUseTheSubstringRule) {
    ExclusionMasks() = QStringList{"txt"};
    // A mask without wildcards is matched anywhere in the name and without regard to case, so
    // "txt" excludes a folder called TXT and "mytxtfile.c" alike.
    EXPECT_FALSE(IsExtractAllowed("notes.txt"));
    EXPECT_FALSE(IsExtractAllowed("TXT/a.doc"));
    EXPECT_FALSE(IsExtractAllowed("mytxtfile.c"));
    // These expectations fix the behaviour as it stands: a lone "*" excludes nothing, while "a*b"
    // excludes "xxbxx", which holds no a at all.
    ExclusionMasks() = QStringList{"*"};
    EXPECT_TRUE(IsExtractAllowed("anything"));
    ExclusionMasks() = QStringList{"a*b"};
    EXPECT_FALSE(IsExtractAllowed("xxbxx"));
    EXPECT_TRUE(IsExtractAllowed("xyz"));
    ExclusionMasks() = QStringList{"*.TXT", "temp"};
    // "*.TXT" excludes "notes.txt.bak", so a mask is not tied to the end of the name and case does
    // not matter.
    EXPECT_FALSE(IsExtractAllowed("notes.txt.bak"));
    EXPECT_FALSE(IsExtractAllowed("mytemplate.dot"));
    ExclusionMasks() = QStringList{"Ä"};
    // Case folding goes beyond ASCII: the capital mask excludes a name that holds the lowercase
    // letter.
    EXPECT_FALSE(IsExtractAllowed("Obst/äpfel.txt"));
    EXPECT_TRUE(IsExtractAllowed("apfel.txt"));
    ExclusionMasks().clear();
    EXPECT_TRUE(IsExtractAllowed("notes.txt"));
}

TEST(EngineConventions, FolderEntriesAndFileExistence) {
    EXPECT_TRUE(IsFolderEntry("docs/"));
    // Spaces around the name are trimmed before the trailing slash or backslash is looked for, and
    // a name made only of spaces is not a folder.
    EXPECT_TRUE(IsFolderEntry("  docs\\  "));
    EXPECT_FALSE(IsFolderEntry("docs"));
    EXPECT_FALSE(IsFolderEntry("   "));
    // WriteFile is given a relative path, so the file lands in the current directory, which is the
    // directory FileExists is asked about.
    tw::test::WriteFile("here.txt", "x");
    EXPECT_TRUE(FileExists(QDir::currentPath() + "/here.txt"));
    EXPECT_FALSE(FileExists(QDir::currentPath() + "/missing.txt"));
}

// A library's UTF-8 names are judged without making their text: exactly as the text would be,
// including names that are no valid UTF-8 and Unicode's white space and letters.
TEST(EngineConventions, NamesInUtf8AreJudgedAsTheirText) {
    // Besides the escaped byte sequences, the list holds plain, folder, absolute, share,
    // drive-style and parent-reference names, so every helper is checked on each kind of name.
    const std::vector<std::string> names = {
        "",
        "a.txt",
        "docs/",
        "docs\\",
        "  docs/  ",
        "docs/\xc2\xa0",
        "docs\xc2\xa0",
        "docs/ \xe3\x80\x80\t",
        "docs/\xc3\xa9",
        "docs/\xe2\x80\x8b",
        "docs/\xc2",
        "docs/\xc0\xa0",
        "\xe3\x80\x80",
        "   ",
        "/etc/passwd",
        "\\share",
        "C:x",
        "c:\\x",
        "1:x",
        "\xc3\xa9:x",
        "\xe2\x82\xac:x",
        "\xf0\x9f\x98\x80:x",
        "a/../b",
        "..",
        "a\\..",
        "a..b",
        "...",
        "../",
        "Obst/\xc3\xa4pfel.txt",
        "bad\xff/name.log",
        "\xef\xbb\xbf"
        "bom.txt",
        "cut\xe2\x82",
        "notes.LOG",
    };
    // Some names in the list match these masks, so both the allowed answer and the excluded answer
    // get compared.
    ExclusionMasks() = QStringList{"*.log", "\u00c4"};
    QString reused;
    QStringList texts;
    QStringList kept;
    for (const std::string& name : names) {
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        EXPECT_EQ(IsExtractAllowedBytes(name), IsExtractAllowed(text)) << name;
        EXPECT_EQ(IsFolderEntryBytes(name), IsFolderEntry(text)) << name;
        EXPECT_EQ(IsUnsafeEntryNameBytes(name), IsUnsafeEntryName(text)) << name;
        // ReadUtf8Into reuses one QString for every name, and each result must equal the text
        // QString::fromUtf8 makes.
        ReadUtf8Into(reused, name);
        EXPECT_EQ(reused, text) << name;
        texts << text;
        // Every other text is kept, as a window's row would be; the buffer serves the next name.
        if (texts.size() % 2 == 0)
            kept << reused;
        else
            kept << QString(reused.constData(), reused.size());
    }
    EXPECT_EQ(kept, texts);
    // The byte form reads the same process-wide masks, so changing the list changes its answer for
    // the same name.
    ExclusionMasks() = QStringList{"*.txt"};
    EXPECT_FALSE(IsExtractAllowedBytes("a.txt"));
    ExclusionMasks().clear();
    EXPECT_TRUE(IsExtractAllowedBytes("a.txt"));
}

TEST(EngineConventions, TopLevelNamesFromTextOrUtf8) {
    struct Case {
        std::vector<std::string> names;
        int count;
    };
    const Case cases[] = {
        {{}, 0},
        {{"./", "/"}, 0},
        {{"a.txt"}, 1},
        {{"docs/", "docs/a.txt", "./docs\\b.txt", "/docs"}, 1},
        {{"docs/a.txt", "other.txt"}, 2},
        {{"\xc3\xa4/a", "\xc3\xa4\\b"}, 1},
        {{"\xc3\xa4/a", "a/b"}, 2},
        // Bytes that are no UTF-8 read as U+FFFD, as the text has them.
        {{"\xff/a", "\xfe/b"}, 1},
        {{"\xff/a", "\xef\xbf\xbd/b"}, 1},
    };
    for (const Case& c : cases) {
        // Each case builds two fresh counters from the same names, one fed text and one fed bytes,
        // and both must reach the case's count.
        TopLevelNames fromText;
        TopLevelNames fromBytes;
        for (const std::string& name : c.names) {
            fromText.Add(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            fromBytes.AddBytes(name);
        }
        EXPECT_EQ(fromText.Count(), c.count) << c.names.size();
        EXPECT_EQ(fromBytes.Count(), c.count) << c.names.size();
    }
}

TEST(EngineConventions, OverwriteIsOffUnlessSet) {
    // The check expects no Overwrite value when the test starts; writing a DWORD of 1 under the
    // program key then turns it on.
    EXPECT_FALSE(OverwriteEnabled());
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Overwrite", 1);
    EXPECT_TRUE(OverwriteEnabled());
}

TEST(EngineConventions, PasswordCacheAsksOncePerArchiveAndRemembersCancel) {
    tw::test::ReportRecorder recorder;
    // The answers are used in turn: an empty one, then the password, then a refusal, and that
    // refusal goes to the second archive.
    QStringList answers = {"", "secret", "CANCELED"};
    QStringList prompts;
    SetPasswordPrompt([&](const QString& prompt) {
        prompts << prompt;
        return answers.takeFirst();
    });
    PasswordCache cache;
    EXPECT_EQ(cache.Obtain("/x/a.zip"), QString("")); // empty: handed on, not remembered
    EXPECT_EQ(cache.Obtain("/x/a.zip"), QString("secret"));
    // The third call for a.zip returns the remembered answer without asking, which is why only two
    // prompts are expected.
    EXPECT_EQ(cache.Obtain("/x/a.zip"), QString("secret"));
    EXPECT_EQ(prompts, QStringList({"Enter password for a.zip : ", "Enter password for a.zip : "}));

    cache.Clear();
    EXPECT_FALSE(cache.Obtain("/x/b.zip"));
    // The refusal is remembered, so the second call does not ask, which leaves the total at 3;
    // each refused Obtain still adds its own row.
    EXPECT_FALSE(cache.Obtain("/x/b.zip"));
    EXPECT_EQ(prompts.size(), 3);
    EXPECT_EQ(recorder.Rows(),
              QStringList({"error||Password required", "error||Password required"}));
    // Resetting the process-wide prompt keeps later tests from calling a lambda that holds
    // references to this test's locals.
    SetPasswordPrompt(nullptr);
}

} // namespace
