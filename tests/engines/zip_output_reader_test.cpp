/*
 * Checks how ReadZipOutput turns single lines of the unzip tool's text output into recorder
 * messages, how a failure during the test step is pinned on the first entry that fails, and how
 * ZipEntryWritten shows entry names. Each case builds its own ReportRecorder and ZipOutputContext,
 * feeds lines in order, and compares the recorder's messages or rows. ExclusionMasks is shared
 * global state, so the tests that set it clear it before they end.
 */
#include "engines/engine_conventions.h"
#include "engines/zip_output_reader.h"
#include "support/report_recorder.h"

#include <gtest/gtest.h>

namespace {

// One output line and the exact messages, in order, it must yield; an empty list means the line
// must be ignored.
struct LineCase {
    const char* line;
    QStringList messages;
};

TEST(ZipOutputReader, LinesBecomeReports) {
    const QString archive = "/in/a.zip";
    // Progress lines from inflating, extracting, testing and skipping each add "range|0|4" and
    // "step|1", following the 4 and 0 given to the context; creating a folder only names the item.
    // Warnings about the whole archive name the archive path, while skipping errors name the
    // entry. Only one space before the reason is taken as the separator, so the second password
    // case keeps two trailing spaces in its name. A "Target file ..." prefix is dropped up to its
    // backslash. notes.log matches the "*.log" mask, while warning.txt or creating.doc after
    // "testing:" are plain names.
    const LineCase cases[] = {
        {"  inflating: docs/a.txt", {"item|docs/a.txt", "range|0|4", "step|1"}},
        {" extracting: b.bin", {"item|b.bin", "range|0|4", "step|1"}},
        {"   creating: docs/", {"item|docs/"}},
        {"warning [/in/a.zip]:  zipfile is empty", {"error|/in/a.zip|ZIP file is empty"}},
        {"  warning: cannot create x.txt: Permission denied.",
         {"error|/in/a.zip|cannot create x.txt: Permission denied"}},
        {"caution: filename not matched:  warning.txt", {}},
        {"  End-of-central-directory signature not found.",
         {"error|/in/a.zip|End of file not found"}},
        {"   skipping: docs/a.txt incorrect password",
         {"error|docs/a.txt|Invalid password", "range|0|4", "step|1"}},
        {"   skipping: docs/a.txt   incorrect password",
         {"error|docs/a.txt  |Invalid password", "range|0|4", "step|1"}},
        {"files skipped because of incorrect password: 2", {}},
        {"    testing: docs/", {"range|0|4", "step|1"}},
        {"    testing: notes.log",
         {"error|notes.log|Matched masks not to extract", "range|0|4", "step|1"}},
        {"    testing: keep.txt", {"range|0|4", "step|1"}},
        {"    testing: creating.doc", {"range|0|4", "step|1"}},
        {"  warning: inflating.txt not extracted: bad CRC.",
         {"error|/in/a.zip|inflating.txt not extracted: bad CRC"}},
        {"No errors detected in compressed data of /in/a.zip.", {}},
        {"  skipping: Target file exists\\docs/a.txt",
         {"error|docs/a.txt|File already exists", "range|0|4", "step|1"}},
        {"  skipping: Target file newer\\b.txt",
         {"error|b.txt|File already exists", "range|0|4", "step|1"}},
        // The library's words count only where it prints them, never inside an entry's name.
        {"  4  01-02-2024 10:00   warning.txt", {}},
        {"  4  01-02-2024 10:00   End-of-year.txt", {}},
        {"  4  01-02-2024 10:00   box is empty.txt", {}},
        {"  4  01-02-2024 10:00   skipping incorrect password", {}},
        {"  4  01-02-2024 10:00   No errors Target file exists\\a.txt", {}},
        {"  inflating: box is empty.txt", {"item|box is empty.txt", "range|0|4", "step|1"}},
        {" extracting: End-of-central-directory signature not found",
         {"item|End-of-central-directory signature not found", "range|0|4", "step|1"}},
        {"  inflating: warning: caution.txt", {"item|warning: caution.txt", "range|0|4", "step|1"}},
        {"    testing: warning.txt", {"range|0|4", "step|1"}},
        {"  warning: caution.txt not extracted: bad CRC.",
         {"error|/in/a.zip|caution.txt not extracted: bad CRC"}},
        {"   skipping: odd.bin unsupported method", {"range|0|4", "step|1"}},
        {"   OK", {}},
        {" x ", {}},
    };
    // Makes notes.log an excluded entry for the testing line above.
    ExclusionMasks() = QStringList{"*.log"};
    for (const auto& c : cases) {
        tw::test::ReportRecorder recorder;
        // The 4 is the range end each progress line reports, as seen in the expected "range|0|4".
        ZipOutputContext context{archive, 4, 0};
        ReadZipOutput(QString::fromUtf8(c.line), context);
        // The line is streamed on failure so a failing case can be told apart from the others.
        EXPECT_EQ(recorder.Messages(), c.messages) << c.line;
    }
    ExclusionMasks().clear();
}

// The first entry that fails its test is named with the reason; outside the test step the same
// words name nothing.
TEST(ZipOutputReader, AFailedTestNamesItsFirstEntry) {
    // Lines fed in order to one context, whether failures are to be named, and the error rows
    // expected without their "error|" prefix.
    struct FailureCase {
        std::vector<const char*> lines;
        bool testing;
        QStringList errors;
    };
    // In the first case b.txt also fails, but only a.txt, the first failure, is named. In the
    // second, a.txt passes with "OK", so docs/b.txt is named. With no entry line before it, the
    // archive-structure error has an empty name and names the archive by file name, a.zip, not by
    // path. With testing false, the same CRC lines give no error.
    const FailureCase cases[] = {
        {{"    testing: a.txt", "   bad CRC 1121166e (should be d0e0396a)", "    testing: b.txt",
          "   error: invalid distance"},
         true,
         {"a.txt|a.txt failed the test (CRC mismatch), nothing extracted"}},
        {{"    testing: a.txt", "   OK", "    testing: docs/b.txt", "   error: invalid distance"},
         true,
         {"docs/b.txt|docs/b.txt failed the test (data error: invalid distance), nothing "
          "extracted"}},
        {{"   skipping: big.xz needs more memory than allowed"},
         true,
         {"big.xz|big.xz failed the test (needs more memory than allowed), nothing extracted"}},
        {{"  error: damaged archive structure: Truncated ZIP file header"},
         true,
         {"|a.zip failed the test (damaged archive structure: Truncated ZIP file header), "
          "nothing extracted"}},
        {{"    testing: a.txt", "   bad CRC 1121166e (should be d0e0396a)"}, false, {}},
    };
    for (const auto& c : cases) {
        tw::test::ReportRecorder recorder;
        ZipOutputContext context{"/in/a.zip", 2, 0};
        // Must be set before any line is fed, since each line is read with the context's flag at
        // that moment.
        context.testFailureToName = c.testing;
        for (const char* line : c.lines)
            ReadZipOutput(QString::fromUtf8(line), context);
        QStringList errors;
        for (const QString& row : recorder.Rows())
            if (row.startsWith(u"error|"))
                errors << row.mid(6);
        EXPECT_EQ(errors, c.errors) << c.lines.front();
    }
}

// A record's name is shown as its piece would show it: without white space at its end, after its
// last backslash, and as the text Qt reads from bytes that are no UTF-8.
TEST(ZipOutputReader, RecordNamesAreShownAsTheirPieces) {
    // Raw names and the text they must show as. Trailing spaces and tabs go, and so do the bytes
    // after "x", which count as white space because the expected name is just "x". Everything up
    // to and including the last backslash goes. An invalid byte becomes Qt's replacement
    // character. The cut sequence after "cut" becomes two of them, and its trailing space is still
    // dropped. Leading white space stays.
    const std::pair<const char*, const char*> cases[] = {
        {"docs/a.txt", "docs/a.txt"},
        {"a.txt \t ", "a.txt"},
        {"Target\\docs/b.txt", "docs/b.txt"},
        {"x\xc2\xa0\xe3\x80\x80", "x"},
        {"r\xc3\xa9", "r\xc3\xa9"},
        {"bad\xff", "bad\xef\xbf\xbd"},
        {"cut\xe2\x82 ", "cut\xef\xbf\xbd\xef\xbf\xbd"},
        {" lead", " lead"},
    };
    for (const auto& [name, shown] : cases) {
        tw::test::ReportRecorder recorder;
        ZipOutputContext context{"/a.zip", 1, 0};
        ZipEntryWritten(name, false, context);
        EXPECT_EQ(recorder.Messages(), QStringList{"item|" + QString::fromUtf8(shown)}) << name;
    }
}

TEST(ZipOutputReader, TestingCountsFoldersAndExcludedEntries) {
    tw::test::ReportRecorder recorder;
    // A mask without wildcards still matches dir/secret.txt.
    ExclusionMasks() = QStringList{"secret"};
    ZipOutputContext context{"/a.zip", 3, 0};
    for (const char* line :
         {"    testing: dir/", "    testing: dir/secret.txt", "    testing: dir/plain.txt"})
        ReadZipOutput(line, context);
    // Both the folder and the masked entry count as excluded, which gives 2.
    EXPECT_EQ(context.excludedCount, 2);
    // Every testing line advances the position, including the folder and the excluded entry.
    EXPECT_EQ(recorder.Position(), 3);
    ExclusionMasks().clear();
}

} // namespace
