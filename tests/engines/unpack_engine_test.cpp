#include "engine_fixture.h"
#include "engines/unpack_engine.h"
#include "settings/settings_store.h"
#include "support/cabinet_set_writer.h"
#include "support/fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool folder = false;
};

class UnpackEngineTest : public tw::test::EngineTest<UnpackEngine, TheUnpackEngine> {
protected:
    QString Tgz(const std::string& name, const std::vector<Entry>& entries) {
        const fs::path path = work / name;
        archive* writer = archive_write_new();
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_gzip(writer);
        archive_write_open_filename(writer, path.c_str());
        for (const auto& e : entries) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, e.name.c_str());
            archive_entry_set_filetype(entry, e.folder ? AE_IFDIR : AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            archive_write_header(writer, entry);
            archive_write_data(writer, e.data.data(), e.data.size());
            archive_entry_free(entry);
        }
        archive_write_free(writer);
        return QString::fromStdString(path.string());
    }

    bool Steps(const QString& archive) {
        return engine.Probe(archive) && engine.List(archive, destination) &&
               engine.Test(archive, destination) && engine.Extract(archive, destination);
    }
};

// The RAR engine's rows: each file by name, masks and existing targets named, folders neither
// counted nor reported, unsafe names refused with the rest extracted.
TEST_F(UnpackEngineTest, ExtractsWithTheRowsOfTheOtherEngines) {
    tw::test::WriteFile(dest / "keep.txt", "old");
    const QString archive = Tgz("a.tgz", {{"docs/", "", true},
                                          {"docs/a.txt", "alpha"},
                                          {"docs/skip.log", "log"},
                                          {"keep.txt", "new"},
                                          {"../escape.txt", "out"}});
    ExclusionMasks() = QStringList{"*.log"};
    ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / "docs/a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(dest / "docs/skip.log"));
    EXPECT_EQ(tw::test::ReadFile(dest / "keep.txt"), "old");
    EXPECT_FALSE(fs::exists(work / "escape.txt"));
    EXPECT_EQ(recorder.Rows(),
              QStringList({"item|docs/a.txt", "error|docs/skip.log|Matched mask not to extract",
                           "error|keep.txt|File already exists",
                           "error||Unsafe path not extracted: ../escape.txt"}));
    EXPECT_EQ(recorder.High(), 4) << "the folder is not counted";
    EXPECT_EQ(recorder.Position(), 4);
}

// A damaged archive fails the list step with the library's reason, before any extraction.
TEST_F(UnpackEngineTest, DamageFailsTheListStepWithItsReason) {
    const QString archive = Tgz("d.tgz", {{"a.txt", std::string(100000, 'a')}});
    std::string bytes = tw::test::ReadFile(work / "d.tgz");
    bytes.resize(bytes.size() - 20);
    tw::test::WriteFile(work / "d.tgz", bytes);
    ASSERT_TRUE(engine.Probe(archive));
    EXPECT_FALSE(engine.List(archive, destination));
    EXPECT_EQ(recorder.Rows(), QStringList{"error||Archive data broken: gzip data cut short"});
}

// The list step read the archive through: the test step does not read it again, unless the
// file changed in between.
TEST_F(UnpackEngineTest, TheTestStepTrustsTheListStepOfTheSameFile) {
    const QString archive = Tgz("t.tgz", {{"a.txt", "alpha"}});
    ASSERT_TRUE(engine.List(archive, destination));
    EXPECT_TRUE(engine.Test(archive, destination));
    tw::test::WriteFile(work / "t.tgz", "no longer an archive at all");
    EXPECT_FALSE(engine.Test(archive, destination));
    EXPECT_EQ(recorder.Rows(), QStringList{"error||File is not a valid archive"});
}

// ZIP archives belong to the ZIP engine.
TEST_F(UnpackEngineTest, TheProbeRefusesOtherKinds) {
    tw::test::WriteFile(work / "plain.txt", "text");
    EXPECT_FALSE(engine.Probe(QString::fromStdString((work / "plain.txt").string())));
    if (std::system(("cd '" + work.string() + "' && zip -q z.zip plain.txt").c_str()) == 0) {
        EXPECT_FALSE(engine.Probe(QString::fromStdString((work / "z.zip").string())));
    }
    EXPECT_TRUE(engine.Probe(Tgz("t.tgz", {{"a.txt", "alpha"}})));
}

// A cabinet set is one archive: its files by name, the one spanning cabinets included. With its
// second cabinet gone, the list step fails on a row naming that cabinet, as for a missing
// volume of the other kinds, and nothing is reported extracted.
TEST_F(UnpackEngineTest, ACabinetSetIsOneArchiveAndAMissingMemberIsNamed) {
    const std::vector<tw::test::CabinetSetFile> files = {{"a.txt", std::string(30000, 'a')},
                                                         {"sub\\b.txt", std::string(50000, 'b')}};
    const auto cabinets = tw::test::WriteCabinetSet(work, files, {.capacity = 33000});
    ASSERT_EQ(cabinets.size(), 3u);
    const QString archive = QString::fromStdString(cabinets[0].string());
    ASSERT_TRUE(Steps(archive)) << recorder.Messages().join("\n").toStdString();
    EXPECT_EQ(tw::test::ReadFile(dest / "sub/b.txt"), files[1].data);
    EXPECT_EQ(recorder.Rows(), QStringList({"item|a.txt", "item|sub/b.txt"}));

    recorder.Clear();
    std::filesystem::remove(cabinets[1]);
    EXPECT_TRUE(engine.Probe(archive));
    EXPECT_FALSE(engine.List(archive, destination));
    EXPECT_EQ(recorder.Rows(), QStringList{"error|set2.cab|Cannot find archive"});
}

} // namespace
