#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the program decides about a file from its name alone, and the path helpers everything
// else splits paths with. Paths split at both "/" and "\"; a drive ("C:") is kept in front.
enum ArchiveKind {
    NotArchive = 0,
    KnownArchive = 1,     // ZIP, JAR, RAR, ACE, 7z and UnpackKindExtensions(), or their volumes
    CandidateArchive = 2, // ".exe" or ".001": only the engines can tell
};

ArchiveKind ArchiveKindOf(const QString& path);

// Later volumes of a set; the list reminds the user to give only the first one.
const QStringList& VolumeExtensions();

// The kinds libunpack reads, by extension: tar and its short compressed forms, single
// compressed files, disc images, cabinets, cpio, ar and the packages built on them.
const QStringList& UnpackKindExtensions();

// Multi-volume sets, by name alone: RAR 5 "x.part1.rar" (any digit count), RAR 4 "x.rar",
// "x.r00" ... "x.r99", "x.s00" ...; ACE "x.ace", "x.c00" ...; split ZIP "x.z01" ... with "x.zip"
// last; numbered pieces "x.7z.001", "x.zip.001", "x.001" ... Names are compared as they are,
// only the letters of the volume suffix in either case.
struct VolumeName {
    QString set;    // the same for every volume of one set, folder included
    int number = 0; // place in the set from 1; 0 for a split ZIP's ".zip", which comes last
};
std::optional<VolumeName> VolumeNameOf(const QString& path);
// Volume `number` of the set `path` belongs to, spelt like `path`; "" when `path` is no volume.
QString VolumeFileName(const QString& path, int number);
// The volume a set is given by: its first, a split ZIP's ".zip".
QString FirstVolumeOf(const QString& path);
// A volume of a set other than the one it is given by, which the reminder is about.
bool IsLaterVolume(const QString& path);

struct VolumeSet {
    QString given;       // the volume to give: the first, else the earliest one there
    QStringList found;   // the set's volumes there, in their order
    QStringList missing; // the volumes before the last one found that are not there
    bool IsSet() const { return found.size() + missing.size() > 1; }
};
// The set `path` belongs to among `namesInFolder` (the file names beside it); paths keep
// `path`'s folder. A name that is no volume makes a set of its own.
VolumeSet VolumeSetAmong(const QString& path, const QStringList& namesInFolder);

QString ExtensionOf(const QString& path); // ".zip": "A".."Z" lowered, dot included, or ""
QString FileNameOf(const QString& path);  // name and extension
QString BaseNameOf(const QString& path);  // name alone
QString FolderOf(const QString& path);    // drive and folder, with the path's own separator
bool IsFolder(const QString& path);       // a root, or an existing directory

QString ModulePath();   // the running executable
QString ModuleFolder(); // its folder, ending with "/"

// Trims white space and appends "/" unless the path already ends with "/" or "\"; "" stays "".
void EnsureTrailingSeparator(QString& path);
