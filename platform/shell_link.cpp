#include "platform/shell_link.h"

#include "platform/atomic_file.h"
#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace platform::shell {
namespace {

using desktop_entry::EscapeValue;
using desktop_entry::ExecValue;

constexpr QFileDevice::Permissions kReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;
// Nautilus runs only executable scripts, and Dolphin loads user service menus only when they
// are executable.
constexpr QFileDevice::Permissions kExecutable =
    kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

struct Launcher {
    QString path;
    QByteArray content;
    QFileDevice::Permissions permissions;
};

QString ThunarPath(const QString& dataFolder, const QString& name) {
    return dataFolder + u"/Thunar/sendto/"_qs + name + u".desktop"_qs;
}

QString NautilusPath(const QString& dataFolder, const QString& name) {
    return dataFolder + u"/nautilus/scripts/"_qs + name;
}

QString DolphinPath(const QString& dataFolder, const QString& name) {
    return dataFolder + u"/kio/servicemenus/"_qs + name + u".desktop"_qs;
}

// The "Extract with" launchers, offered for archives only.
QString ExtractLabel(const QString& name) {
    return u"Extract with "_qs + name;
}

QString ExtractId(const QString& name) {
    return name.toLower() + u"-extract"_qs;
}

QString NautilusExtractPath(const QString& dataFolder, const QString& name) {
    return dataFolder + u"/nautilus/scripts/"_qs + ExtractLabel(name);
}

QString DolphinExtractPath(const QString& dataFolder, const QString& name) {
    return dataFolder + u"/kio/servicemenus/"_qs + ExtractId(name) + u".desktop"_qs;
}

QString NemoExtractPath(const QString& dataFolder, const QString& name) {
    return dataFolder + u"/nemo/actions/"_qs + ExtractId(name) + u".nemo_action"_qs;
}

QString ThunarActionsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/Thunar/uca.xml"_qs;
}

const QStringList kArchiveTypes = {
    u"application/zip"_qs,     u"application/x-java-archive"_qs, u"application/java-archive"_qs,
    u"application/vnd.rar"_qs, u"application/x-rar"_qs,          u"application/x-rar-compressed"_qs,
    u"application/x-ace"_qs};
const QStringList kArchiveExtensions = {u"zip"_qs, u"jar"_qs, u"rar"_qs, u"ace"_qs};

QStringList ExtractArguments() {
    return {u"%F"_qs, u"/auto"_qs};
}

QString CommentField(const QString& description) {
    return description.isEmpty() ? QString() : u"Comment="_qs + EscapeValue(description) + u'\n';
}

QString IconField(const QString& icon) {
    return icon.isEmpty() ? QString() : u"Icon="_qs + EscapeValue(icon) + u'\n';
}

QByteArray ThunarText(const QString& name, const QString& target, const QString& description,
                      const QString& icon) {
    return (u"[Desktop Entry]\nType=Application\nVersion=1.4\nName="_qs + EscapeValue(name) +
            u'\n' + CommentField(description) + IconField(icon) + u"Exec="_qs +
            EscapeValue(ExecValue(target, {u"%F"_qs})) + u"\nTerminal=false\n"_qs)
        .toUtf8();
}

QString ShellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u"'"_qs, u"'\\''"_qs);
    return u'\'' + quoted + u'\'';
}

QByteArray NautilusText(const QString& target, const QString& description) {
    QString text = u"#!/bin/sh\n"_qs;
    if (!description.isEmpty())
        text += u"# "_qs + description + u'\n';
    text += u"exec "_qs + ShellQuoted(target) + u" \"$@\"\n"_qs;
    return text.toUtf8();
}

QByteArray DolphinText(const QString& name, const QString& target, const QString& description,
                       const QString& icon) {
    return (u"[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
            u"MimeType=all/all;\n"_qs +
            CommentField(description) + u"Actions=sendTo;\n\n[Desktop Action sendTo]\nName="_qs +
            EscapeValue(name) + u'\n' + IconField(icon) + u"Exec="_qs +
            EscapeValue(ExecValue(target, {u"%F"_qs})) + u'\n')
        .toUtf8();
}

QByteArray NautilusExtractText(const QString& target) {
    return (u"#!/bin/sh\nexec "_qs + ShellQuoted(target) + u" \"$@\" /auto\n"_qs).toUtf8();
}

// Dolphin's service menus of KDE Frameworks 6: a service with the archive types, executable.
QByteArray DolphinExtractText(const QString& name, const QString& target, const QString& icon) {
    return (u"[Desktop Entry]\nType=Service\nMimeType="_qs + kArchiveTypes.join(u';') +
            u";\nActions=extract;\nX-KDE-Priority=TopLevel\n\n[Desktop Action extract]\nName="_qs +
            EscapeValue(ExtractLabel(name)) + u'\n' + IconField(icon) + u"Exec="_qs +
            EscapeValue(ExecValue(target, ExtractArguments())) + u'\n')
        .toUtf8();
}

QByteArray NemoExtractText(const QString& name, const QString& target, const QString& description) {
    return (u"[Nemo Action]\nName="_qs + EscapeValue(ExtractLabel(name)) + u'\n' +
            CommentField(description) + u"Exec="_qs +
            EscapeValue(ExecValue(target, ExtractArguments())) +
            u"\nSelection=notnone\nExtensions="_qs + kArchiveExtensions.join(u';') +
            u";\nQuote=double\n"_qs)
        .toUtf8();
}

QString XmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString ThunarAction(const QString& name, const QString& target, const QString& description,
                     const QString& icon) {
    QStringList patterns;
    for (const QString& extension : kArchiveExtensions)
        patterns << u"*."_qs + extension;
    return u"<action>\n\t<icon>"_qs + XmlEscaped(icon) + u"</icon>\n\t<name>"_qs +
           XmlEscaped(ExtractLabel(name)) + u"</name>\n\t<unique-id>"_qs +
           XmlEscaped(ExtractId(name)) + u"</unique-id>\n\t<command>"_qs +
           XmlEscaped(ExecValue(target, ExtractArguments())) + u"</command>\n\t<description>"_qs +
           XmlEscaped(description) + u"</description>\n\t<patterns>"_qs + patterns.join(u';') +
           u"</patterns>\n\t<other-files/>\n</action>\n"_qs;
}

// Our action in Thunar's list of custom actions, found by its unique id, with the blank after it.
QRegularExpression ThunarActionPattern(const QString& name) {
    return QRegularExpression(u"<action>(?:(?!</action>).)*<unique-id>"_qs +
                                  QRegularExpression::escape(XmlEscaped(ExtractId(name))) +
                                  u"</unique-id>.*?</action>\\s*"_qs,
                              QRegularExpression::DotMatchesEverythingOption);
}

// The list the system gives every user who has none of their own.
QString SystemThunarActions() {
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        QFile shared(folder + u"/Thunar/uca.xml"_qs);
        if (folder != own && shared.open(QIODevice::ReadOnly))
            return QString::fromUtf8(shared.readAll());
    }
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n"_qs;
}

// The user's list replaces the system's, so a new one starts from it.
QString ThunarActionsBase() {
    QFile own(ThunarActionsPath());
    if (own.open(QIODevice::ReadOnly))
        return QString::fromUtf8(own.readAll());
    return SystemThunarActions();
}

// Only our own action changes; a list that cannot be read as one is left alone.
bool SaveThunarAction(const QString& name, const QString& action) {
    QString actions = ThunarActionsBase();
    actions.remove(ThunarActionPattern(name));
    const qsizetype end = actions.lastIndexOf(u"</actions>"_qs);
    if (end < 0)
        return false;
    actions.insert(end, action);
    return WriteFileAtomically(ThunarActionsPath(), actions.toUtf8(), kReadable);
}

bool RemoveThunarAction(const QString& name) {
    QFile own(ThunarActionsPath());
    if (!own.open(QIODevice::ReadOnly))
        return !own.exists();
    const QString before = QString::fromUtf8(own.readAll());
    QString actions = before;
    if (actions.remove(ThunarActionPattern(name)) == before)
        return true;
    // A list that says no more than the system's own would only hide the system's changes.
    if (actions == SystemThunarActions())
        return QFile::remove(ThunarActionsPath());
    return WriteFileAtomically(ThunarActionsPath(), actions.toUtf8(),
                               QFile::permissions(ThunarActionsPath()));
}

QString DataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool HasControlCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

std::optional<SendToLink> SendToLink::Create() {
    const QString dataFolder = DataFolder();
    if (!QDir::isAbsolutePath(dataFolder) || !QDir().mkpath(dataFolder))
        return std::nullopt;
    return SendToLink(dataFolder);
}

bool SendToLink::SetPath(const QString& target) {
    target_.clear();
    if (!QDir::isAbsolutePath(target) || HasControlCharacters(target))
        return false;
    target_ = target;
    return true;
}

bool SendToLink::SetDescription(const QString& description) {
    description_.clear();
    if (HasControlCharacters(description))
        return false;
    description_ = description;
    return true;
}

bool SendToLink::SetIcon(const QString& path) {
    icon_.clear();
    if (!path.isEmpty() && (!QDir::isAbsolutePath(path) || HasControlCharacters(path)))
        return false;
    icon_ = path;
    return true;
}

int SendToLink::Save(const QString& name) const {
    if (target_.isEmpty() || name.isEmpty() || name.contains(u'/'))
        return kLinkNotSaved;
    const Launcher launchers[] = {
        {ThunarPath(dataFolder_, name), ThunarText(name, target_, description_, icon_), kReadable},
        {NautilusPath(dataFolder_, name), NautilusText(target_, description_), kExecutable},
        {DolphinPath(dataFolder_, name), DolphinText(name, target_, description_, icon_),
         kExecutable},
        {NautilusExtractPath(dataFolder_, name), NautilusExtractText(target_), kExecutable},
        {DolphinExtractPath(dataFolder_, name), DolphinExtractText(name, target_, icon_),
         kExecutable},
        {NemoExtractPath(dataFolder_, name), NemoExtractText(name, target_, description_),
         kReadable},
    };
    bool saved = SaveThunarAction(name, ThunarAction(name, target_, description_, icon_));
    for (const Launcher& launcher : launchers)
        saved = WriteFileAtomically(launcher.path, launcher.content, launcher.permissions) && saved;
    return saved ? kLinkSaved : kLinkNotSaved;
}

QStringList SendToLinkPaths(const QString& name) {
    const QString dataFolder = DataFolder();
    if (dataFolder.isEmpty())
        return {};
    return {ThunarPath(dataFolder, name),         NautilusPath(dataFolder, name),
            DolphinPath(dataFolder, name),        NautilusExtractPath(dataFolder, name),
            DolphinExtractPath(dataFolder, name), NemoExtractPath(dataFolder, name)};
}

QString ThunarCustomActionsPath() {
    return ThunarActionsPath();
}

bool RemoveSendToLink(const QString& name) {
    bool removed = RemoveThunarAction(name);
    for (const QString& path : SendToLinkPaths(name)) {
        QFile file(path);
        removed = (!file.exists() || file.remove()) && removed;
    }
    return removed;
}

} // namespace platform::shell
