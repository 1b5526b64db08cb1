// The passwords given in a run are tried on the archives after it before anyone is asked: the
// ones typed at the prompts and those of --password-file. A candidate that does not fit leaves
// nothing behind.
#include "batch/batch_runner.h"
#include "settings/settings_store.h"
#include "support/ace_writer.h"
#include "support/rar_writer.h"
#include "support/sevenzip_tool.h"

#include <functional>

namespace fs = std::filesystem;
using namespace tw::test;

namespace {

// Sixteen bytes: RAR's encrypted data then needs no padding.
const std::string kData = "sixteen bytes!!!";

// One kind of encrypted archive, written with one entry of kData under the password.
struct Kind {
    const char* name;
    const char* extension;
    std::function<void(const fs::path&, const std::string& password)> write;
};

void WriteZipKind(const fs::path& path, const std::string& encryption,
                  const std::string& password) {
    WriteZip(path, {{"plain.txt", "open"}, {"secret.txt", kData}},
             ZipWriteOptions::Encrypted(encryption, password));
}

// 7zz encrypts every entry's data, and with "-mhe=on" the header too.
void Write7zKind(const fs::path& path, const std::string& switches) {
    const fs::path tree = path.parent_path() / ("tree-" + path.filename().string());
    WriteFile(tree / "plain.txt", "open");
    WriteFile(tree / "secret.txt", kData);
    ASSERT_TRUE(Make7z(path, tree, switches)) << path;
}

const Kind kKinds[] = {
    {"ZipCrypto", ".zip",
     [](const fs::path& path, const std::string& password) {
         WriteZipKind(path, "traditional", password);
     }},
    {"ZIP AES", ".zip",
     [](const fs::path& path, const std::string& password) {
         WriteZipKind(path, "aes256", password);
     }},
    {"RAR 5 entries", ".rar",
     [](const fs::path& path, const std::string& password) {
         WriteFile(path, MakeRar({{.name = "plain.txt", .data = "open"},
                                  {.name = "secret.txt", .data = kData, .encrypted = true}},
                                 {.format = RarFormat::Rar5, .password = password}));
     }},
    {"RAR 5 headers", ".rar",
     [](const fs::path& path, const std::string& password) {
         WriteFile(path,
                   MakeRar({{.name = "secret.txt", .data = kData}}, {.format = RarFormat::Rar5,
                                                                     .password = password,
                                                                     .encryptHeaders = true,
                                                                     .passwordCheck = true}));
     }},
    {"ACE", ".ace",
     [](const fs::path& path, const std::string& password) {
         WriteFile(path, ace::Write({{"plain.txt", "open"},
                                     {"secret.txt", kData, false, 0x5A2B6000, password}}));
     }},
    {"7z entries", ".7z",
     [](const fs::path& path, const std::string& password) { Write7zKind(path, "-p" + password); }},
    {"7z header", ".7z",
     [](const fs::path& path, const std::string& password) {
         Write7zKind(path, "-mhe=on -p" + password);
     }},
};

std::string Shown(const BatchRun& run) {
    return (run.rows.join(u'\n') + u"\n--- standard error:\n"_qs + run.errors).toStdString();
}

class PasswordListTest : public BatchRunTest {
protected:
    // a and c share a password, b has its own.
    QStringList WriteThree(const Kind& kind) {
        QStringList paths;
        for (const auto& [name, password] :
             {std::pair{"a", "first"}, std::pair{"b", "second"}, std::pair{"c", "first"}}) {
            const std::string file = std::string(name) + kind.extension;
            kind.write(work / file, password);
            paths << QString::fromStdString(file);
        }
        return paths;
    }

    void ExpectExtracted(const BatchRun& run, const char* kind, const QString& out) {
        EXPECT_EQ(run.exitCode, 0) << kind << Shown(run);
        EXPECT_TRUE(run.rows.filter("Error").isEmpty()) << kind << Shown(run);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(ReadFile(work / out.toStdString() / name / "secret.txt"), kData) << kind;
    }
};

// Each archive into its own folder, so the three "secret.txt" stay apart.
QStringList Options(const QString& out) {
    return {"--dest", out, "--name-folder"};
}

TEST_F(PasswordListTest, APasswordTypedForOneArchiveOpensALaterOneWithoutAPrompt) {
    for (const Kind& kind : kKinds) {
        const QString out = u"typed "_qs + kind.name;
        const BatchRun run = Batch(WriteThree(kind) + Options(out), "first\nsecond\n");
        ExpectExtracted(run, kind.name, out);
        // b is tried with "first" in silence before it is asked for; c takes "first" after
        // "second", the most recent, did not fit.
        EXPECT_EQ(run.errors.count("Enter password for "), 2) << kind.name << Shown(run);
        EXPECT_FALSE(run.errors.contains(u"Enter password for c"_qs)) << kind.name;
        EXPECT_EQ(run.rows.count("Password from an earlier archive"), 1) << kind.name;
        EXPECT_GT(run.rows.indexOf("Password from an earlier archive"),
                  IndexOf(run.rows, u"Archive: c"_qs + kind.extension))
            << kind.name << Shown(run);
    }
}

TEST_F(PasswordListTest, APasswordFileServesEveryArchiveWithoutInput) {
    WriteFile(work / "passwords.txt", "second\r\n\nfirst\n");
    for (const Kind& kind : kKinds) {
        const QString out = u"file "_qs + kind.name;
        const QStringList archives = WriteThree(kind);
        const BatchRun run = Batch(archives + Options(out) +
                                   QStringList{"--no-input", "--password-file=passwords.txt"});
        ExpectExtracted(run, kind.name, out);
        EXPECT_EQ(run.rows.count("Password from the password file"), 3) << kind.name << Shown(run);
    }
    // Standard input as the file: the prompts then find it read.
    const BatchRun fromInput =
        Batch(WriteThree(kKinds[0]) + Options("input") + QStringList{"--password-file", "-"},
              "first\nsecond\n");
    ExpectExtracted(fromInput, "standard input", "input");
    EXPECT_FALSE(fromInput.errors.contains("Enter password")) << Shown(fromInput);
}

TEST_F(PasswordListTest, WithTheSettingOffEveryArchiveIsAskedFor) {
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, "Try Earlier Passwords", 0);
    const BatchRun run = Batch(WriteThree(kKinds[0]) + Options("off"), "first\nsecond\nfirst\n");
    ExpectExtracted(run, "off", "off");
    EXPECT_EQ(run.errors.count("Enter password for "), 3) << Shown(run);
    EXPECT_FALSE(run.rows.contains("Password from an earlier archive"));
}

TEST_F(PasswordListTest, AnUnreadablePasswordFileStopsBeforeTheRun) {
    const BatchRun run = Batch({"--password-file", "missing.txt", "a.zip"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("cannot read the password file missing.txt")) << Shown(run);
    EXPECT_TRUE(run.rows.isEmpty());
}

} // namespace
