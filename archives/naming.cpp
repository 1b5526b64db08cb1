#include "archives/naming.h"

#include "platform/file_access.h"
#include "platform/module_path.h"
#include "platform/path_bytes.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace {

// The parts are as long as the path makes them: the design's 255-character cut is a limit of
// its platform's path splitter, and here it would send a long path elsewhere.
struct PathParts {
    QString drive;
    QString folder;
    QString name;
    QString extension;
};

PathParts Split(const QString& path) {
    PathParts parts;
    QString rest = path;
    if (rest.size() >= 2 && rest.at(1) == u':') {
        parts.drive = rest.left(2);
        rest = rest.mid(2);
    }
    const qsizetype lastSeparator = std::max(rest.lastIndexOf(u'/'), rest.lastIndexOf(u'\\'));
    parts.folder = rest.left(lastSeparator + 1);
    const QString file = rest.mid(lastSeparator + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    parts.name = dot < 0 ? file : file.left(dot);
    parts.extension = dot < 0 ? QString() : file.mid(dot);
    return parts;
}

bool IsRoot(const QString& path) {
    if (path == u"/")
        return true;
    return path.size() == 3 && path.at(0).isLetter() && path.at(1) == u':' &&
           (path.at(2) == u'\\' || path.at(2) == u'/');
}

} // namespace

ArchiveKind ArchiveKindOf(const QString& path) {
    static const std::array<const char16_t*, 12> known = {u".zip", u".rar", u".c00", u".ace",
                                                          u".r01", u".r00", u".a00", u".a01",
                                                          u".c01", u".jar", u".7z",  u".z01"};
    const QString extension = ExtensionOf(path).toLower();
    for (const auto* candidate : known)
        if (extension == QStringView(candidate))
            return KnownArchive;
    if (UnpackKindExtensions().contains(extension))
        return KnownArchive;
    if (extension == u".exe" || extension == u".001")
        return CandidateArchive;
    return NotArchive;
}

const QStringList& VolumeExtensions() {
    static const QStringList extensions = {u".r01"_qs, u".r00"_qs, u".a00"_qs, u".a01"_qs,
                                           u".c00"_qs, u".c01"_qs, u".z01"_qs};
    return extensions;
}

const QStringList& UnpackKindExtensions() {
    static const QStringList extensions = {
        u".tar"_qs,  u".tgz"_qs, u".taz"_qs, u".tbz2"_qs, u".tbz"_qs, u".txz"_qs,
        u".tzst"_qs, u".tlz"_qs, u".gz"_qs,  u".bz2"_qs,  u".xz"_qs,  u".lzma"_qs,
        u".zst"_qs,  u".lz4"_qs, u".lz"_qs,  u".z"_qs,    u".iso"_qs, u".cab"_qs,
        u".cpio"_qs, u".ar"_qs,  u".deb"_qs, u".rpm"_qs};
    return extensions;
}

namespace {

enum class Scheme { Rar5, Rar4, Ace, SplitZip, Numbered };

// A volume's file name taken apart: `stem` and `lead` (RAR 5's ".part" as written) are kept as
// they are, the suffix's letters only by their case.
struct ParsedVolume {
    Scheme scheme;
    QString stem;
    QString lead;
    QString trail; // RAR 5's ".rar" as written
    int number = 0;
    int width = 0; // RAR 5's digit count
    bool upper = false;
};

constexpr int kMostVolumes = 99999;

QString AsciiLower(QString text) {
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

bool AllDigits(QStringView text) {
    return !text.isEmpty() &&
           std::ranges::all_of(text, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsUpper(QChar c) {
    return c >= u'A' && c <= u'Z';
}

QString Padded(int number, int width) {
    return QString::number(number).rightJustified(width, u'0');
}

std::optional<ParsedVolume> ParseRar5(const QString& file, const QString& low) {
    if (!low.endsWith(u".rar"))
        return std::nullopt;
    const qsizetype digitsEnd = low.size() - 4;
    qsizetype digitsStart = digitsEnd;
    while (digitsStart > 0 && AllDigits(QStringView(low).mid(digitsStart - 1, 1)))
        --digitsStart;
    const auto digits = QStringView(low).mid(digitsStart, digitsEnd - digitsStart);
    if (!AllDigits(digits) || digits.size() > 5 || digitsStart < 5 ||
        QStringView(low).mid(digitsStart - 5, 5) != u".part")
        return std::nullopt;
    const int number = digits.toInt();
    if (number < 1)
        return std::nullopt;
    return ParsedVolume{Scheme::Rar5,
                        file.left(digitsStart - 5),
                        file.mid(digitsStart - 5, 5),
                        file.right(4),
                        number,
                        static_cast<int>(digits.size()),
                        false};
}

std::optional<ParsedVolume> ParseVolume(const QString& file) {
    const QString low = AsciiLower(file);
    if (auto rar5 = ParseRar5(file, low))
        return rar5;
    const qsizetype dot = low.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const QStringView suffix = QStringView(low).mid(dot);
    const QString stem = file.left(dot);
    const bool upper = suffix.size() > 1 && IsUpper(file.at(dot + 1));
    const auto parsed = [&](Scheme scheme, int number) {
        return std::optional<ParsedVolume>(ParsedVolume{scheme, stem, {}, {}, number, 0, upper});
    };
    if (suffix == u".rar")
        return parsed(Scheme::Rar4, 1);
    if (suffix == u".ace")
        return parsed(Scheme::Ace, 1);
    if (suffix == u".zip")
        return parsed(Scheme::SplitZip, 0);
    if (suffix.size() == 4 && suffix.at(1) >= u'r' && suffix.at(1) < u'z' &&
        AllDigits(suffix.mid(2)))
        return parsed(Scheme::Rar4,
                      2 + (suffix.at(1).unicode() - u'r') * 100 + suffix.mid(2).toInt());
    if (suffix.size() == 4 && suffix.at(1) == u'c' && AllDigits(suffix.mid(2)))
        return parsed(Scheme::Ace, 2 + suffix.mid(2).toInt());
    // ".z01" and on, with as many digits as the disk count needs.
    if (suffix.size() >= 4 && suffix.size() <= 7 && suffix.at(1) == u'z' &&
        AllDigits(suffix.mid(2)) && suffix.mid(2).toInt() >= 1)
        return parsed(Scheme::SplitZip, suffix.mid(2).toInt());
    // Three digits: a longer run of digits is more often a year or a number than a piece.
    if (suffix.size() == 4 && AllDigits(suffix.mid(1)) && suffix.mid(1).toInt() >= 1)
        return parsed(Scheme::Numbered, suffix.mid(1).toInt());
    return std::nullopt;
}

QString Letters(const char16_t* lower, bool upper) {
    const QString text = QString::fromUtf16(lower);
    return upper ? text.toUpper() : text;
}

QChar Letter(int lower, bool upper) {
    return QChar(upper ? lower - (u'a' - u'A') : lower);
}

QString NameOfVolume(const ParsedVolume& volume, int number) {
    switch (volume.scheme) {
    case Scheme::Rar5:
        return volume.stem + volume.lead + Padded(number, volume.width) + volume.trail;
    case Scheme::Rar4:
        if (number == 1)
            return volume.stem + Letters(u".rar", volume.upper);
        return volume.stem + u'.' + Letter(u'r' + (number - 2) / 100, volume.upper) +
               Padded((number - 2) % 100, 2);
    case Scheme::Ace:
        if (number == 1)
            return volume.stem + Letters(u".ace", volume.upper);
        // The ACE library goes on with ".100" after ".c99".
        return number - 2 < 100 ? volume.stem + Letters(u".c", volume.upper) + Padded(number - 2, 2)
                                : volume.stem + u'.' + Padded(number - 2, 3);
    case Scheme::SplitZip:
        return number == 0 ? volume.stem + Letters(u".zip", volume.upper)
                           : volume.stem + Letters(u".z", volume.upper) + Padded(number, 2);
    case Scheme::Numbered:
        return volume.stem + u'.' + Padded(number, 3);
    }
    return {};
}

QString SetKey(const QString& folder, const ParsedVolume& volume) {
    static const char16_t* const tags[] = {u"rar5", u"rar4", u"ace", u"zip", u"001"};
    return folder + QChar(0) + volume.stem + QChar(0) +
           QString::fromUtf16(tags[static_cast<int>(volume.scheme)]) +
           QString::number(volume.width);
}

// The order of the set: a split ZIP's ".zip" comes after every ".zNN".
int OrderOf(int number) {
    return number == 0 ? kMostVolumes + 1 : number;
}

int FirstNumber(const ParsedVolume& volume) {
    return volume.scheme == Scheme::SplitZip ? 0 : 1;
}

} // namespace

std::optional<VolumeName> VolumeNameOf(const QString& path) {
    const auto volume = ParseVolume(FileNameOf(path));
    if (!volume || volume->number > kMostVolumes)
        return std::nullopt;
    return VolumeName{SetKey(FolderOf(path), *volume), volume->number};
}

QString VolumeFileName(const QString& path, int number) {
    const auto volume = ParseVolume(FileNameOf(path));
    return volume ? FolderOf(path) + NameOfVolume(*volume, number) : QString();
}

QString FirstVolumeOf(const QString& path) {
    const auto volume = ParseVolume(FileNameOf(path));
    return volume ? FolderOf(path) + NameOfVolume(*volume, FirstNumber(*volume)) : path;
}

bool IsLaterVolume(const QString& path) {
    return VolumeExtensions().contains(ExtensionOf(path)) ||
           (VolumeNameOf(path) && FirstVolumeOf(path) != path);
}

VolumeSet VolumeSetAmong(const QString& path, const QStringList& namesInFolder) {
    const auto given = VolumeNameOf(path);
    if (!given)
        return {path, {path}, {}};
    const QString folder = FolderOf(path);
    std::map<int, QString> found; // by order
    for (const QString& name : namesInFolder) {
        const auto volume = VolumeNameOf(folder + name);
        if (volume && volume->set == given->set)
            found.try_emplace(OrderOf(volume->number), folder + name);
    }
    found.try_emplace(OrderOf(given->number), path);

    const auto parsed = ParseVolume(FileNameOf(path));
    const int first = FirstNumber(*parsed);
    VolumeSet set;
    const bool zip = first == 0;
    int lastNumbered = 0; // a split ZIP's ".zip" has no number of its own
    for (const auto& entry : found)
        if (entry.first <= kMostVolumes)
            lastNumbered = entry.first;
    for (int number = 1; number <= lastNumbered; ++number)
        if (!found.contains(number))
            set.missing << folder + NameOfVolume(*parsed, number);
    if (zip && lastNumbered > 0 && !found.contains(OrderOf(0)))
        set.missing << folder + NameOfVolume(*parsed, 0);
    for (const auto& [order, volumePath] : found)
        set.found << volumePath;
    const auto firstThere = found.find(OrderOf(first));
    set.given = firstThere != found.end() ? firstThere->second : found.begin()->second;
    return set;
}

QString ExtensionOf(const QString& path) {
    QString extension = Split(path).extension;
    for (auto& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return extension;
}

QString FileNameOf(const QString& path) {
    const auto parts = Split(path);
    return parts.name + parts.extension;
}

QString BaseNameOf(const QString& path) {
    return Split(path).name;
}

QString FolderOf(const QString& path) {
    const auto parts = Split(path);
    return parts.drive + parts.folder;
}

bool IsFolder(const QString& path) {
    return IsRoot(path) || platform::IsDirectory(platform::PathBytes(path));
}

QString ModulePath() {
    return QString::fromStdString(platform::ModuleFilePath());
}

QString ModuleFolder() {
    QString folder = FolderOf(ModulePath());
    EnsureTrailingSeparator(folder);
    return folder;
}

void EnsureTrailingSeparator(QString& path) {
    if (path.isEmpty())
        return;
    path = path.trimmed();
    if (!path.endsWith(u'/') && !path.endsWith(u'\\'))
        path += u'/';
}
