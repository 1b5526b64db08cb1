#pragma once

// The real program in batch mode, run as a script would: without a display, on real archives.
#include "support/core_application.h"
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"

#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>

namespace tw::test {

namespace fs = std::filesystem;

inline QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

struct BatchRun {
    int exitCode = -1;
    QStringList rows; // standard output without the stamps
    QString errors;   // standard error
};

class BatchRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { tw::test::EnsureCoreApplication(); }

    void SetUp() override { work = CurrentHome().work; }

    // No display, no Qt platform: a script's environment.
    void Start(QProcess& process, const QStringList& arguments, const fs::path& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Q(work));
        process.start(Q(program), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    BatchRun Finish(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            EXPECT_TRUE(process.waitForFinished(120000));
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        BatchRun run;
        run.exitCode = process.exitCode();
        run.errors = QString::fromUtf8(process.readAllStandardError());
        // Every row but "Done" carries its stamp.
        static const QRegularExpression stamped(
            uR"(^\[\d\d/\d\d/\d\d\]\[\d\d:\d\d:\d\d [^\]]+\] (.*)$)"_qs);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
            const auto match = stamped.match(line);
            EXPECT_TRUE(match.hasMatch() || line == u"Done") << line.toStdString();
            run.rows << (match.hasMatch() ? match.captured(1) : line);
        }
        return run;
    }

    BatchRun Batch(const QStringList& arguments, const QByteArray& input = {},
                   const fs::path& program = BinDir() / "tamblewick") {
        QProcess process;
        Start(process, QStringList{"--batch"} + arguments, program);
        process.write(input);
        process.closeWriteChannel();
        return Finish(process);
    }

    fs::path Zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
        fs::create_directories(path.parent_path());
        WriteZip(path, entries);
        return path;
    }

    QString Destination(const char* folder) const { return Q(work / folder) + u'/'; }

    fs::path work;
};

inline qsizetype IndexOf(const QStringList& rows, const QString& row) {
    const qsizetype at = rows.indexOf(row);
    EXPECT_GE(at, 0) << row.toStdString() << " not in\n" << rows.join(u'\n').toStdString();
    return at;
}

} // namespace tw::test
