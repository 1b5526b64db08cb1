#include "app/batch_options.h"

#include <gtest/gtest.h>

namespace {

using Action = BatchOptions::Action;

struct Case {
    QStringList arguments;
    Action action;
    QString destination;
    QStringList paths;
    QString problem; // a part of the message for BadUsage
};

TEST(BatchOptions, ReadsTheCommandLine) {
    const Case cases[] = {
        {{"--batch", "a.zip", "b.rar"}, Action::Run, "", {"a.zip", "b.rar"}, ""},
        {{"--batch", "--dest", "out", "a.zip"}, Action::Run, "out", {"a.zip"}, ""},
        {{"--batch", "a.zip", "--dest=o u t"}, Action::Run, "o u t", {"a.zip"}, ""},
        {{"--batch", "--", "--dest", "-x.zip"}, Action::Run, "", {"--dest", "-x.zip"}, ""},
        {{"--batch", "/auto", "-"}, Action::Run, "", {"/auto", "-"}, ""},
        {{"--help"}, Action::Help, "", {}, ""},
        {{"--batch", "a.zip", "-h"}, Action::Help, "", {}, ""},
        {{"--version"}, Action::Version, "", {}, ""},
        {{"--batch"}, Action::BadUsage, "", {}, "no archive"},
        {{"--batch", "--dest", "out"}, Action::BadUsage, "", {}, "no archive"},
        {{"--batch", "a.zip", "--dest"}, Action::BadUsage, "", {}, "--dest needs"},
        {{"--batch", "--dest=", "a.zip"}, Action::BadUsage, "", {}, "--dest needs"},
        {{"--batch", "--dest", "x", "--dest", "y", "a.zip"},
         Action::BadUsage,
         "",
         {},
         "more than once"},
        {{"--batch", "--auto", "a.zip"}, Action::BadUsage, "", {}, "unknown option --auto"},
        {{"--batch", "--batch", "a.zip"}, Action::BadUsage, "", {}, "unknown option --batch"},
        {{"a.zip", "--batch"}, Action::BadUsage, "", {}, "first argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const BatchOptions options = ParseBatchArguments(c.arguments);
        EXPECT_EQ(options.action, c.action);
        if (c.action == Action::BadUsage) {
            EXPECT_TRUE(options.problem.contains(c.problem)) << options.problem.toStdString();
        } else if (c.action == Action::Run) {
            EXPECT_EQ(options.destination, c.destination);
            EXPECT_EQ(options.paths, c.paths);
        }
    }
}

TEST(BatchOptions, ChoicesForOneRun) {
    const BatchOptions options = ParseBatchArguments(
        {"--batch", "--json", "--no-input", "--overwrite", "--no-name-folder", "--trash",
         "--exclude", "*.log", "--exclude=*.tmp", "--password-file", "-", "a.zip"});
    EXPECT_EQ(options.action, Action::Run);
    EXPECT_TRUE(options.json);
    EXPECT_TRUE(options.noInput);
    EXPECT_EQ(options.overwrite, true);
    EXPECT_EQ(options.nameFolder, false);
    EXPECT_EQ(options.trash, true);
    EXPECT_EQ(options.excludeMasks, QStringList({"*.log", "*.tmp"}));
    EXPECT_EQ(options.passwordFile, "-");
    EXPECT_EQ(options.paths, QStringList{"a.zip"});

    const BatchOptions stored = ParseBatchArguments({"--batch", "a.zip"});
    EXPECT_FALSE(stored.overwrite || stored.nameFolder || stored.trash || stored.json ||
                 stored.smartFolder || stored.keepBoth);

    // Only when needed asks for the own-name folder as well.
    const BatchOptions smart =
        ParseBatchArguments({"--batch", "--smart-folder", "--keep-both", "a.zip"});
    EXPECT_EQ(smart.smartFolder, true);
    EXPECT_EQ(smart.nameFolder, true);
    EXPECT_EQ(smart.keepBoth, true);
    const BatchOptions every = ParseBatchArguments({"--batch", "--no-smart-folder", "a.zip"});
    EXPECT_EQ(every.smartFolder, false);
    EXPECT_FALSE(every.nameFolder);

    const std::pair<QStringList, const char*> bad[] = {
        {{"--batch", "--overwrite", "--no-overwrite", "a.zip"}, "exclude each other"},
        {{"--batch", "a.zip", "--exclude"}, "--exclude needs"},
        {{"--batch", "--exclude=", "a.zip"}, "--exclude needs"},
        {{"--batch", "a.zip", "--password-file"}, "--password-file needs"},
        {{"--batch", "--password-file=p", "--password-file=q", "a.zip"}, "more than once"},
        {{"--batch", "--no-name-folder", "--smart-folder", "a.zip"}, "exclude each other"},
    };
    for (const auto& [arguments, problem] : bad) {
        const BatchOptions options = ParseBatchArguments(arguments);
        EXPECT_EQ(options.action, Action::BadUsage) << problem;
        EXPECT_TRUE(options.problem.contains(problem)) << options.problem.toStdString();
    }
}

TEST(BatchOptions, OnlyTheFirstArgumentChoosesTheMode) {
    EXPECT_TRUE(IsBatchCommandLine({"--batch", "a.zip"}));
    EXPECT_TRUE(IsBatchCommandLine({"--version"}));
    EXPECT_FALSE(IsBatchCommandLine({"a.zip", "--batch"}));
    EXPECT_FALSE(IsBatchCommandLine({"a.zip", "/auto"}));
    EXPECT_FALSE(IsBatchCommandLine({}));
}

} // namespace
