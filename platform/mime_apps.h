#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The user's choice of applications per MIME type, kept by the desktop in
// $XDG_CONFIG_HOME/mimeapps.list (freedesktop "MIME Applications Associations"). Edits change only
// the lines they must, so other sections, other types and comments stay as they were.
namespace platform::mime_apps {

inline const QString kDefaultApplications = QStringLiteral("Default Applications");
inline const QString kRemovedAssociations = QStringLiteral("Removed Associations");

// The list the user's choices are written to.
QString ListPath();
// The user's lists in the order the desktop reads them: one per name in $XDG_CURRENT_DESKTOP
// ("$desktop-mimeapps.list", lower case), then ListPath(). The first that names an installed
// default for a type decides.
QStringList ListPaths();

// The text of one mimeapps.list.
class MimeAppsList {
public:
    explicit MimeAppsList(const QByteArray& content = {});

    // The desktop ids listed for the type in the section, in order (the last line for it counts).
    QStringList Entries(const QString& section, const QString& mimeType) const;
    // An empty list removes the type's line; a missing section is appended.
    void SetEntries(const QString& section, const QString& mimeType, const QStringList& ids);

    // Puts the id first among the type's defaults and takes it out of the removed associations.
    void MakeDefault(const QString& mimeType, const QString& desktopId);
    // Takes the id out of the type's defaults, so the one listed after it is the default again.
    void DropDefault(const QString& mimeType, const QString& desktopId);
    // Takes the id out of every list of the file.
    void Forget(const QString& desktopId);
    // Puts `newId` wherever `oldId` stands in the file's lists.
    void Rename(const QString& oldId, const QString& newId);

    QByteArray Content() const;

private:
    struct Line {
        QByteArray text;
        bool carriageReturn = false;
    };
    qsizetype SectionStart(const QString& section) const;
    qsizetype SectionEnd(qsizetype start) const;
    qsizetype KeyLine(const QString& section, const QString& mimeType) const;
    // Also removes the line's section when nothing but blank lines is left in it.
    void RemoveLine(qsizetype index);

    QList<Line> lines_;
    bool finalNewline_ = true;
    bool carriageReturns_ = false; // new lines end as the file's first line does
};

// Whether the desktop finds an entry of that id among the applications folders.
bool IsInstalled(const QString& desktopId);

// The desktop's default application for a type known by these names (the system's own name
// first): the first installed default any of them has, in the first of ListPaths() that names
// one; "" when there is none. `installing` names an entry about to be installed, which counts
// as installed already.
QString DefaultApplication(const QStringList& mimeTypes, const QString& installing = {});

// Reads the user's list, hands it to `edit`, and writes it back atomically when it changed.
// A list that exists but cannot be read is left untouched, and false returned.
bool Update(const std::function<void(MimeAppsList&)>& edit);
// The same for each of ListPaths(); lists that do not exist stay so unless `edit` adds lines.
bool UpdateEvery(const std::function<void(MimeAppsList&)>& edit);

} // namespace platform::mime_apps
