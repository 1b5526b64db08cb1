// Batch mode's rows leave in writes of many rows: still all of them, in order, and every row
// made before a prompt is out before the prompt is.
#include "batch/batch_runner.h"
#include "support/ace_writer.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tw::test;

namespace {

TEST_F(BatchRunTest, RowsWrittenTogetherKeepTheirOrderAndComeBeforeAPrompt) {
    // More rows than one write takes, then an archive that asks for its password.
    constexpr int kFiles = 1500;
    std::vector<ZipEntry> entries;
    QStringList processed;
    for (int i = 0; i < kFiles; ++i) {
        entries.push_back({"f" + std::to_string(i) + ".txt", std::to_string(i)});
        processed << u"Processed f%1.txt"_qs.arg(i);
    }
    Zip(work / "many.zip", entries);
    WriteFile(work / "secret.ace", ace::Write({{"s.txt", "secret", false, 0x5A2B6000, "pw"}}));

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    Start(process, {"--batch", "many.zip", "secret.ace", "--dest", "out"}, BinDir() / "tamblewick");
    process.write("pw\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0);
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        lines << line.section(u"] "_qs, -1);

    EXPECT_EQ(lines.filter(u"Processed "_qs).join(u'\n').toStdString(),
              (processed << u"Processed s.txt"_qs).join(u'\n').toStdString());
    const qsizetype prompt = lines.indexOf(u"Enter password for secret.ace : "_qs);
    ASSERT_GE(prompt, 0) << lines.join(u'\n').toStdString();
    EXPECT_LT(IndexOf(lines, u"Processed f%1.txt"_qs.arg(kFiles - 1)), prompt);
    // The rows that open the asking archive too.
    const qsizetype opened = IndexOf(lines, u"Archive: secret.ace"_qs);
    EXPECT_LT(opened, prompt);
    EXPECT_EQ(lines.indexOf(u"Destination: "_qs + Destination("out"), opened), opened + 1);
    EXPECT_EQ(ReadFile(work / "out" / "s.txt"), "secret");
}

} // namespace
