#pragma once

#include <QString>
#include <QStringList>

// Relative paths made absolute against `folder`: file managers start us in the folder of the
// selected files and may pass bare names, which mean nothing to a running copy elsewhere.
// Switches and empty arguments stay as they are.
QStringList AbsoluteArguments(const QStringList& arguments, const QString& folder);

// The start-up rules work on one command-line text, as the shell of the original platform
// passes it. Our shell has already split it into arguments: each path goes back into double
// quotes, switches stay bare, all joined by one blank. So `"/a b.zip" "/c.zip"` names two paths,
// and a desktop entry's `%F /auto` reads like `"%1" /auto`.
QString CommandLineText(const QStringList& arguments);

// For handing over to a running copy: trimmed, `" "` becomes ";", other quotes go; the case and
// the switches stay.
QString NormaliseForForwarding(const QString& commandLine);

// Removes every `name` that stands as a word of its own (at an end or between blanks) and trims;
// true when there was one. Our paths begin with "/", so "/home/u/automation" holds no "/auto".
bool TakeSwitch(QString& text, QStringView name, Qt::CaseSensitivity sensitivity);

// The pieces between ";", without empty ones.
QStringList SplitPieces(const QString& text);

// The command line's pieces in order, as they are handed over or listed. An argument that names
// an existing file or folder is a piece as it stands, quotes and ";" included (Linux names may
// hold both); a switch right after it, or switches alone right before it, join it after a blank.
// The other arguments follow the text rules above.
QStringList CommandLinePieces(const QStringList& arguments);

struct PiecePath {
    QString path;
    bool automatic = false; // the piece carried "/auto"
};
// The path of a handed-over piece: an existing file as it stands (its switches taken off the
// end), or else the piece without ";" and without "/auto".
PiecePath ForwardedPiecePath(const QString& piece);
// The same for a piece of this copy's own command line, where switches count in any case and
// "/remreg" and "/systray" are taken out as well. Paths keep their case: the file system tells
// "A.zip" from "a.zip".
PiecePath LocalPiecePath(const QString& piece);
