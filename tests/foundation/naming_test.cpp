#include "archives/naming.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

struct KindCase {
    const char* path;
    ArchiveKind kind;
};

TEST(Naming, ArchiveKindByExtension) {
    const KindCase cases[] = {
        {"C:\\Files\\Backup.ZIP", KnownArchive},
        {"c:\\files\\backup.zip", KnownArchive},
        {"/home/u/lib.jar", KnownArchive},
        {"a.rar", KnownArchive},
        {"movie.r00", KnownArchive},
        {"movie.r01", KnownArchive},
        {"movie.c01", KnownArchive},
        {"x.a00", KnownArchive},
        {"x.ace", KnownArchive},
        {"Photos.7Z", KnownArchive},
        {"photos.7z.001", CandidateArchive},
        {"photos.7z.002", NotArchive},
        {"Setup.EXE", CandidateArchive},
        {"disk.001", CandidateArchive},
        {"data.tar.gz", KnownArchive},
        {"data.TGZ", KnownArchive},
        {"notes.txt.Z", KnownArchive},
        {"disc.iso", KnownArchive},
        {"setup.cab", KnownArchive},
        {"pkg.deb", KnownArchive},
        {"pkg.rpm", KnownArchive},
        {"initrd.cpio", KnownArchive},
        {"x.7z", KnownArchive},
        {"x.z01", KnownArchive},
        {"x.7z.001", CandidateArchive},
        {"libfoo.a", NotArchive},
        {"data.tar.gz.part", NotArchive},
        {"README", NotArchive},
        {"C:\\dir.zip\\readme", NotArchive},
        {"movie.r05", NotArchive},
        {"movie.c02", NotArchive},
        {"disk.002", NotArchive},
        {"/srv/dir.zip/readme", NotArchive},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveKindOf(QString::fromUtf8(c.path)), c.kind) << c.path;
}

TEST(Naming, VolumeExtensionsAreTheLaterVolumes) {
    EXPECT_EQ(VolumeExtensions(),
              QStringList({".r01", ".r00", ".a00", ".a01", ".c00", ".c01", ".z01"}));
}

// Each row: the folder's names, the one given, then what the set is made of.
TEST(Naming, VolumeSets) {
    struct Case {
        QStringList folder;
        const char* given;
        const char* first;   // the set's first volume, there or not
        const char* givenBy; // the volume the list gives the set by
        QStringList found;
        QStringList missing;
    };
    const Case cases[] = {
        // RAR 5, any digit count, a set per digit count
        {{"a.part1.rar", "a.part2.rar", "a.part3.rar"},
         "a.part2.rar",
         "a.part1.rar",
         "a.part1.rar",
         {"a.part1.rar", "a.part2.rar", "a.part3.rar"},
         {}},
        {{"a.part01.rar", "a.part03.rar", "a.part1.rar"},
         "a.part03.rar",
         "a.part01.rar",
         "a.part01.rar",
         {"a.part01.rar", "a.part03.rar"},
         {"a.part02.rar"}},
        {{"b.PART002.RAR", "b.PART003.RAR"},
         "b.PART003.RAR",
         "b.PART001.RAR",
         "b.PART002.RAR",
         {"b.PART002.RAR", "b.PART003.RAR"},
         {"b.PART001.RAR"}},
        // RAR 4: .rar, .r00 ... .r99, .s00
        {{"m.rar", "m.r00", "m.r01", "n.r00"},
         "m.r01",
         "m.rar",
         "m.rar",
         {"m.rar", "m.r00", "m.r01"},
         {}},
        {{"m.r00", "m.r02"}, "m.r02", "m.rar", "m.r00", {"m.r00", "m.r02"}, {"m.rar", "m.r01"}},
        {{"M.RAR", "M.R00", "M.r01"}, "M.R00", "M.RAR", "M.RAR", {"M.RAR", "M.R00", "M.r01"}, {}},
        // ACE: .ace, .c00 ...
        {{"x.ace", "x.c00", "x.c01"}, "x.c00", "x.ace", "x.ace", {"x.ace", "x.c00", "x.c01"}, {}},
        {{"x.ace", "x.c01"}, "x.ace", "x.ace", "x.ace", {"x.ace", "x.c01"}, {"x.c00"}},
        // split ZIP: .z01 ... and the .zip last, which the set is given by
        {{"s.z01", "s.z02", "s.zip"}, "s.z01", "s.zip", "s.zip", {"s.z01", "s.z02", "s.zip"}, {}},
        {{"s.z02", "s.zip"}, "s.zip", "s.zip", "s.zip", {"s.z02", "s.zip"}, {"s.z01"}},
        {{"s.z01", "s.z02"}, "s.z02", "s.zip", "s.z01", {"s.z01", "s.z02"}, {"s.zip"}},
        // numbered pieces
        {{"d.7z.001", "d.7z.002", "d.zip.001"},
         "d.7z.002",
         "d.7z.001",
         "d.7z.001",
         {"d.7z.001", "d.7z.002"},
         {}},
        {{"d.zip.002", "d.zip.003"},
         "d.zip.003",
         "d.zip.001",
         "d.zip.002",
         {"d.zip.002", "d.zip.003"},
         {"d.zip.001"}},
        // single archives are sets of one
        {{"one.zip", "one.rar", "one.ace"}, "one.rar", "one.rar", "one.rar", {"one.rar"}, {}},
        {{"one.zip", "other.z01"}, "one.zip", "one.zip", "one.zip", {"one.zip"}, {}},
    };
    const QString folder = "/data/dl/";
    const auto inFolder = [&](const QStringList& names) {
        QStringList paths;
        for (const QString& name : names)
            paths << folder + name;
        return paths;
    };
    for (const auto& c : cases) {
        const QString given = folder + c.given;
        const VolumeSet set = VolumeSetAmong(given, c.folder);
        EXPECT_EQ(FirstVolumeOf(given), folder + c.first) << c.given;
        EXPECT_EQ(set.given, folder + c.givenBy) << c.given;
        EXPECT_EQ(set.found, inFolder(c.found)) << c.given;
        EXPECT_EQ(set.missing, inFolder(c.missing)) << c.given;
        EXPECT_EQ(set.IsSet(), c.found.size() + c.missing.size() > 1) << c.given;
    }
}

TEST(Naming, VolumeNamesOfOneSetAndOfOthers) {
    const auto sameSet = [](const char* a, const char* b) {
        return VolumeNameOf(a)->set == VolumeNameOf(b)->set;
    };
    EXPECT_TRUE(sameSet("/d/a.part1.rar", "/d/a.part9.rar"));
    EXPECT_FALSE(sameSet("/d/a.part1.rar", "/d/a.part10.rar")); // another digit count
    EXPECT_FALSE(sameSet("/d/a.part1.rar", "/e/a.part2.rar"));
    EXPECT_FALSE(sameSet("/d/a.rar", "/d/A.r00")); // names are case-sensitive, suffixes not
    EXPECT_TRUE(sameSet("/d/a.rar", "/d/a.R00"));
    EXPECT_FALSE(sameSet("/d/a.z01", "/d/a.r01"));
    EXPECT_EQ(VolumeNameOf("/d/a.c05")->number, 7);
    EXPECT_EQ(VolumeNameOf("/d/a.s00")->number, 102);
    EXPECT_EQ(VolumeFileName("/d/A.R00", 102), "/d/A.S00");
    EXPECT_EQ(VolumeNameOf("/d/a.zip")->number, 0);
    // Not volumes: no number, a year, an unrelated letter.
    for (const char* name :
         {"/d/readme", "/d/photo.2024", "/d/a.tar.gz", "/d/a.b01", "/d/a.z1", "/d/a.000"})
        EXPECT_FALSE(VolumeNameOf(name)) << name;
    for (const char* later :
         {"/d/a.part2.rar", "/d/a.r00", "/d/a.c01", "/d/a.z01", "/d/a.7z.002", "/d/a.a00"})
        EXPECT_TRUE(IsLaterVolume(later)) << later;
    for (const char* first :
         {"/d/a.part1.rar", "/d/a.rar", "/d/a.ace", "/d/a.zip", "/d/a.7z.001", "/d/a.jar"})
        EXPECT_FALSE(IsLaterVolume(first)) << first;
    // Names are bytes: a byte that is no UTF-8 stays in the stem.
    const QString odd = QString::fromUtf16(u"/d/\xDCFF.part2.rar");
    EXPECT_EQ(FirstVolumeOf(odd), QString::fromUtf16(u"/d/\xDCFF.part1.rar"));
}

TEST(Naming, PathParts) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* baseName;
        const char* folder;
        const char* extension;
    };
    const Case cases[] = {
        {"C:\\a\\b.zip", "b.zip", "b", "C:\\a\\", ".zip"},
        {"C:\\a\\B.ZIP", "B.ZIP", "B", "C:\\a\\", ".zip"},
        {"/home/u/x.tar.zip", "x.tar.zip", "x.tar", "/home/u/", ".zip"},
        {"/home/u.d/readme", "readme", "readme", "/home/u.d/", ""},
        {"mixed/sep\\name.Rar", "name.Rar", "name", "mixed/sep\\", ".rar"},
        {"plain.ace", "plain.ace", "plain", "", ".ace"},
        {"C:file.zip", "file.zip", "file", "C:", ".zip"},
        {"/ünï/çødé.ZİP", "çødé.ZİP", "çødé", "/ünï/", ".zİp"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FileNameOf(path), QString::fromUtf8(c.fileName)) << c.path;
        EXPECT_EQ(BaseNameOf(path), QString::fromUtf8(c.baseName)) << c.path;
        EXPECT_EQ(FolderOf(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(ExtensionOf(path), QString::fromUtf8(c.extension)) << c.path;
    }
}

TEST(Naming, LongPartsStayWhole) {
    const QString folder = "/" + QString(300, u'f') + "/";
    const QString name = QString(254, u'n') + QString::fromUtf8("😀");
    EXPECT_EQ(FolderOf(folder + name + ".zip"), folder);
    EXPECT_EQ(BaseNameOf(folder + name + ".zip"), name);
    EXPECT_EQ(ExtensionOf(folder + "a." + QString(300, u'E')), "." + QString(300, u'e'));
}

TEST(Naming, EnsureTrailingSeparator) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {" C:\\out ", "C:\\out/"},
        {"C:\\out\\", "C:\\out\\"},
        {"C:/out/", "C:/out/"},
        {"", ""},
        {"   ", "/"},
        {"/home/u", "/home/u/"},
    };
    for (const auto& c : cases) {
        QString path = QString::fromUtf8(c.in);
        EnsureTrailingSeparator(path);
        EXPECT_EQ(path, QString::fromUtf8(c.out)) << '"' << c.in << '"';
    }
}

TEST(Naming, IsFolderAsksTheFileSystemExceptForRoots) {
    QDir().mkpath("sub");
    EXPECT_TRUE(IsFolder("/"));
    EXPECT_TRUE(IsFolder("C:\\"));
    EXPECT_TRUE(IsFolder(QDir::currentPath() + "/sub"));
    EXPECT_FALSE(IsFolder(QDir::currentPath() + "/missing"));
    EXPECT_FALSE(IsFolder("/etc/hostname"));
}

TEST(Naming, ModuleFolderIsTheExecutablesFolderWithSlash) {
    const QString folder = ModuleFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(folder + FileNameOf(ModulePath()), ModulePath());
    EXPECT_TRUE(QFileInfo(ModulePath()).isExecutable());
}

} // namespace
