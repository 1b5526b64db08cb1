#include "settings/associations.h"

#include "platform/created_paths.h"
#include "platform/desktop_entry.h"
#include "platform/mime_apps.h"
#include "platform/module_path.h"
#include "settings/application_id.h"
#include "settings/creation_record.h"
#include "settings/program_icon.h"
#include "settings/send_to_link.h"
#include "settings/settings_store.h"
#include "settings/user_message.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <algorithm>

// The store's class name of an extension and the desktop's default application for its MIME
// types tell the same story: "Tamblewick" is our desktop entry, any other default is named by its
// desktop id. Our entry has an id of its own, kept out of the menus: under the packaged entry's
// id it would hide the menu's entry. The desktop has the last word, so a default changed in the
// desktop's own settings counts. Our entry goes first in the type's list of defaults and comes out
// again on removal, so whatever stood first before is the default again, whatever "Tamblewick Save"
// holds.
namespace {

const QString kClassName = u"Tamblewick"_qs;
const QString kBackupValue = u"Tamblewick Save"_qs;
const QString kDesktopId = u"tamblewick-associations.desktop"_qs;
const QString kDefaultValue; // a key's unnamed value

const QStringList& Extensions() {
    return AssociableExtensions();
}

// The system's own name for the type first, then the other names desktops look up. A compressed
// tar has a type of its own: the short extension takes it, or the compressor's where there is
// none.
QStringList MimeTypesOf(const QString& extension) {
    static const QHash<QString, QStringList> names = {
        {u".zip"_qs, {u"application/zip"_qs}},
        {u".rar"_qs, {u"application/vnd.rar"_qs, u"application/x-rar"_qs}},
        {u".ace"_qs, {u"application/x-ace"_qs}},
        {u".jar"_qs, {u"application/java-archive"_qs, u"application/x-java-archive"_qs}},
        {u".7z"_qs, {u"application/x-7z-compressed"_qs}},
        {u".tar"_qs, {u"application/x-tar"_qs}},
        {u".tgz"_qs, {u"application/x-compressed-tar"_qs}},
        {u".tbz2"_qs, {u"application/x-bzip-compressed-tar"_qs}},
        {u".txz"_qs, {u"application/x-xz-compressed-tar"_qs}},
        {u".tzst"_qs, {u"application/x-zstd-compressed-tar"_qs}},
        {u".tlz"_qs, {u"application/x-lzma-compressed-tar"_qs}},
        {u".taz"_qs, {u"application/x-tarz"_qs}},
        {u".gz"_qs, {u"application/gzip"_qs, u"application/x-gzip"_qs}},
        {u".bz2"_qs, {u"application/x-bzip"_qs, u"application/x-bzip2"_qs}},
        {u".xz"_qs, {u"application/x-xz"_qs}},
        {u".lzma"_qs, {u"application/x-lzma"_qs}},
        {u".zst"_qs, {u"application/zstd"_qs}},
        {u".lz4"_qs, {u"application/x-lz4"_qs, u"application/x-lz4-compressed-tar"_qs}},
        {u".lz"_qs, {u"application/x-lzip"_qs, u"application/x-lzip-compressed-tar"_qs}},
        {u".z"_qs, {u"application/x-compress"_qs}},
        {u".iso"_qs, {u"application/x-cd-image"_qs}},
        {u".cab"_qs, {u"application/vnd.ms-cab-compressed"_qs}},
        {u".cpio"_qs, {u"application/x-cpio"_qs}},
        {u".ar"_qs, {u"application/x-archive"_qs}},
        {u".deb"_qs, {u"application/vnd.debian.binary-package"_qs}},
        {u".rpm"_qs, {u"application/x-rpm"_qs}},
    };
    const QString lower = extension.toLower();
    QStringList types = names.value(lower);
    if (types.isEmpty())
        return types;
    const QMimeType system =
        QMimeDatabase().mimeTypeForFile(u"file"_qs + lower, QMimeDatabase::MatchExtension);
    // Only a name of the same type: ".iso" is also a game console's disc, ".z" some other kind.
    if (system.isValid() && !system.isDefault() &&
        (types.contains(system.name()) ||
         std::any_of(types.begin(), types.end(),
                     [&](const QString& type) { return system.inherits(type); }))) {
        types.removeAll(system.name());
        types.prepend(system.name());
    }
    return types;
}

QString ProgramFolder() {
    return QFileInfo(QString::fromStdString(platform::ModuleFilePath())).absolutePath() + u'/';
}

QString CommandPath() {
    return QString::fromStdString(platform::CommandPath());
}

QString OpenCommand() {
    return u'"' + CommandPath() + u"\" %1"_qs;
}

QString StoredClassOf(const QString& extension) {
    return ReadString(HKEY_CLASSES_ROOT, extension, kDefaultValue, QString());
}

// While our entry is being installed, `installing` is its id.
QString ClassOf(const QString& extension, const QString& installing = {}) {
    const QStringList types = MimeTypesOf(extension);
    if (types.isEmpty())
        return StoredClassOf(extension);
    const QString desktopDefault = platform::mime_apps::DefaultApplication(types, installing);
    // A default naming the packaged entry opens the files with the program all the same.
    if (desktopDefault == kDesktopId || desktopDefault == kPackagedDesktopId ||
        desktopDefault == kEarlierPackagedDesktopId)
        return kClassName;
    if (!desktopDefault.isEmpty())
        return desktopDefault;
    const QString stored = StoredClassOf(extension);
    // The desktop no longer opens these files with us, whatever the store remembers.
    return stored == kClassName ? QString() : stored;
}

void GiveBackStoredClass(const QString& extension) {
    QString saved = ReadString(HKEY_CLASSES_ROOT, extension, kBackupValue, QString());
    if (saved == kClassName)
        saved.clear();
    WriteString(HKEY_CLASSES_ROOT, extension, kDefaultValue, saved);
    DeleteValue(HKEY_CLASSES_ROOT, extension, kBackupValue);
}

// A default the desktop's own list names for the type would keep the files with us, so our
// entry leaves every list the desktop reads, though only the common one gets it.
bool GiveBackAssociation(const QString& extension) {
    if (ClassOf(extension) != kClassName)
        return false;
    GiveBackStoredClass(extension);
    platform::mime_apps::UpdateEvery([&](platform::mime_apps::MimeAppsList& list) {
        for (const QString& type : MimeTypesOf(extension)) {
            for (const QString& id : {kDesktopId, kPackagedDesktopId, kEarlierPackagedDesktopId})
                list.DropDefault(type, id);
        }
    });
    return true;
}

void ShowAssociationMessage(const QString& text) {
    ShowUserMessage(u"Error"_qs, text);
}

// Our entry claims only the types it is the default for: desktops fall back to any entry that
// claims a type, and ours, in the user's own folder, would come first and keep the files after
// the association was removed. The entry counts as installed, which the first one is not yet.
QStringList AssociatedMimeTypes() {
    QStringList types;
    for (const QString& extension : Extensions())
        if (ClassOf(extension, kDesktopId) == kClassName)
            types += MimeTypesOf(extension);
    return types;
}

bool IsEarlierEntryOfOurs() {
    return platform::desktop_entry::InstalledText(kEarlierPackagedDesktopId)
        .startsWith("[Desktop Entry]\nType=Application\nVersion=1.4\nName=Tamblewick\nIcon=/");
}

// Lists still naming the packaged entry's earlier id. An entry an earlier version wrote under it,
// recognised by the lines it began with, goes, and its defaults name our own entry instead. Once
// the package has renamed its entry, what named the earlier id names the renamed entry; while an
// entry of that id is still installed, the user's own copy say, the lists keep it.
void CarryOverEarlierIds() {
    QString successor = kPackagedDesktopId;
    if (IsEarlierEntryOfOurs()) {
        platform::desktop_entry::Uninstall(kEarlierPackagedDesktopId);
        successor = kDesktopId;
    } else if (platform::mime_apps::IsInstalled(kEarlierPackagedDesktopId)) {
        return;
    }
    platform::mime_apps::UpdateEvery([&](platform::mime_apps::MimeAppsList& list) {
        list.Rename(kEarlierPackagedDesktopId, successor);
    });
}

// Our entry exists while it opens some type and goes with the last association. Also renews
// the desktop's cache, which runs a tool that takes a while: once per action of the user.
void UpdateDesktopEntry() {
    CarryOverEarlierIds();
    platform::desktop_entry::Application entry;
    entry.id = kDesktopId;
    entry.name = u"Tamblewick"_qs;
    entry.icon = ProgramFolder() + kDesktopIconFile;
    entry.program = CommandPath();
    entry.mimeTypes = AssociatedMimeTypes();
    entry.actionName = u"Extract with Tamblewick"_qs;
    entry.actionArguments = {u"/auto"_qs};
    entry.hidden = true;
    if (entry.mimeTypes.isEmpty())
        platform::desktop_entry::Uninstall(kDesktopId);
    else
        WriteRecordingCreations({platform::desktop_entry::EntryPath(kDesktopId)},
                                [&] { platform::desktop_entry::Install(entry); });
    platform::desktop_entry::RefreshDatabase();
}

void WriteClassKey() {
    const QString folder = ProgramFolder();
    WriteString(HKEY_CLASSES_ROOT, u"Tamblewick\\DefaultIcon"_qs, kDefaultValue,
                folder + kClassIconFile + u",0"_qs);
    WriteString(HKEY_CLASSES_ROOT, u"Tamblewick"_qs, u"AlwaysShowExt"_qs, QString());
    WriteString(HKEY_CLASSES_ROOT, u"Tamblewick\\shell\\open"_qs, kDefaultValue,
                u"Open with Tamblewick"_qs);
    WriteString(HKEY_CLASSES_ROOT, u"Tamblewick\\shell\\open\\command"_qs, kDefaultValue,
                OpenCommand());
    WriteString(HKEY_CLASSES_ROOT, u"Tamblewick\\shell\\Extract with &Tamblewick\\command"_qs,
                kDefaultValue, OpenCommand() + u" /auto"_qs);
}

} // namespace

const QStringList& AssociableExtensions() {
    static const QStringList extensions = {
        u".zip"_qs,  u".rar"_qs,  u".ace"_qs,  u".jar"_qs, u".7z"_qs,  u".tar"_qs, u".tgz"_qs,
        u".tbz2"_qs, u".txz"_qs,  u".tzst"_qs, u".tlz"_qs, u".taz"_qs, u".gz"_qs,  u".bz2"_qs,
        u".xz"_qs,   u".lzma"_qs, u".zst"_qs,  u".lz4"_qs, u".lz"_qs,  u".z"_qs,   u".iso"_qs,
        u".cab"_qs,  u".cpio"_qs, u".ar"_qs,   u".deb"_qs, u".rpm"_qs};
    return extensions;
}

void CarryOverEarlierDesktopIds() {
    if (IsEarlierEntryOfOurs())
        UpdateDesktopEntry(); // installs ours in its place
    else
        CarryOverEarlierIds();
}

void RegisterProgId() {
    WriteClassKey();
    UpdateDesktopEntry();
}

void AssociateExtension(const QString& extension) {
    WriteClassKey();
    WriteString(HKEY_CLASSES_ROOT, extension, kBackupValue, ClassOf(extension));
    WriteString(HKEY_CLASSES_ROOT, extension, kDefaultValue, kClassName);
    WriteRecordingCreations({platform::mime_apps::ListPath()}, [&] {
        platform::mime_apps::Update([&](platform::mime_apps::MimeAppsList& list) {
            for (const QString& type : MimeTypesOf(extension))
                list.MakeDefault(type, kDesktopId);
        });
    });
    // Installed after the list names us, so the entry claims the extension's types too.
    UpdateDesktopEntry();
    ShowAssociationMessage(u"Tamblewick is now associated with\t\n"_qs +
                           extension.toUpper().remove(u'.') + u" archives."_qs);
}

void RemoveAssociation(const QString& extension, bool quiet) {
    if (GiveBackAssociation(extension))
        UpdateDesktopEntry();
    if (!quiet)
        ShowAssociationMessage(u"File association has been removed.\t"_qs);
}

bool IsAssociated(const QString& extension) {
    return ClassOf(extension) == kClassName;
}

void RemoveAllRegistration() {
    // The record lives among the settings, which go first.
    const QStringList created = RecordedCreations();
    DeleteTree(HKEY_LOCAL_MACHINE, kProgramKey);
    DeleteTree(HKEY_CLASSES_ROOT, kClassName);
    for (const QString& extension : Extensions())
        GiveBackAssociation(extension);
    // An association the desktop gave to another program meanwhile still names us in the store.
    for (const QString& extension : Extensions())
        if (StoredClassOf(extension) == kClassName)
            GiveBackStoredClass(extension);
    if (IsEarlierEntryOfOurs())
        platform::desktop_entry::Uninstall(kEarlierPackagedDesktopId);
    // The packaged entry, by either id, leaves the lists too: the user may choose it again.
    platform::mime_apps::UpdateEvery([](platform::mime_apps::MimeAppsList& list) {
        for (const QString& id : {kDesktopId, kPackagedDesktopId, kEarlierPackagedDesktopId})
            list.Forget(id);
    });
    platform::desktop_entry::Uninstall(kDesktopId);
    platform::desktop_entry::RefreshDatabase();
    RemoveShellLink(kSendToLinkName);
    platform::created_paths::RemoveEmpty(created);
}
