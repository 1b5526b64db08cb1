#include "app/command_line.h"

#include "platform/file_exists.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

bool IsSwitch(const QString& argument) {
    for (const char16_t* name : {u"/auto", u"/remreg", u"/systray"})
        if (argument == QStringView(name))
            return true;
    return false;
}

bool NamesExistingFile(const QString& argument) {
    return !argument.isEmpty() && !IsSwitch(argument) && FileExists(argument);
}

// An existing file followed by switches: the file, and whether "/auto" (in `switchCase`) was
// among them. Nothing when the piece names no existing file.
std::optional<PiecePath> ExistingFileOf(QString piece, Qt::CaseSensitivity switchCase) {
    bool automatic = false;
    while (!NamesExistingFile(piece)) {
        const qsizetype blank = piece.lastIndexOf(u' ');
        if (blank < 0)
            return std::nullopt;
        const QString last = piece.mid(blank + 1);
        if (!IsSwitch(last.toLower()) || (switchCase == Qt::CaseSensitive && !IsSwitch(last)))
            return std::nullopt;
        automatic = automatic || last.compare(u"/auto", switchCase) == 0;
        piece.truncate(blank);
    }
    return PiecePath{piece, automatic};
}

QString JoinQuotedPaths(const QString& text) {
    QString joined = text;
    joined.replace(u"\" \""_qs, u";"_qs);
    joined.remove(u'"');
    return joined;
}

} // namespace

QStringList AbsoluteArguments(const QStringList& arguments, const QString& folder) {
    QStringList absolute;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || IsSwitch(argument) || QDir::isAbsolutePath(argument))
            absolute << argument;
        else
            absolute << QDir::cleanPath(QDir(folder).absoluteFilePath(argument));
    }
    return absolute;
}

QString CommandLineText(const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : arguments)
        parts << (IsSwitch(argument) ? argument : u'"' + argument + u'"');
    return parts.join(u' ');
}

QString NormaliseForForwarding(const QString& commandLine) {
    return JoinQuotedPaths(commandLine.trimmed());
}

bool TakeSwitch(QString& text, QStringView name, Qt::CaseSensitivity sensitivity) {
    QRegularExpression word(u"(^|\\s)"_qs + QRegularExpression::escape(name) + u"(?=\\s|$)"_qs);
    if (sensitivity == Qt::CaseInsensitive)
        word.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    if (!word.match(text).hasMatch())
        return false;
    text.remove(word);
    text = text.trimmed();
    return true;
}

QStringList SplitPieces(const QString& text) {
    return text.split(u';', Qt::SkipEmptyParts);
}

QStringList CommandLinePieces(const QStringList& arguments) {
    QStringList pieces;
    QStringList pending;
    bool afterFile = false;
    const auto takePending = [&] {
        if (!pending.isEmpty())
            pieces += SplitPieces(NormaliseForForwarding(CommandLineText(pending)));
        pending.clear();
    };
    for (const QString& argument : arguments) {
        if (NamesExistingFile(argument)) {
            const bool switchesOnly = std::ranges::all_of(pending, IsSwitch);
            const QString before =
                switchesOnly && !pending.isEmpty() ? pending.join(u' ') : QString();
            if (switchesOnly)
                pending.clear();
            takePending();
            pieces << (before.isEmpty() ? argument : argument + u' ' + before);
            afterFile = true;
        } else if (afterFile && IsSwitch(argument)) {
            pieces.last() += u' ' + argument;
        } else {
            pending << argument;
            afterFile = false;
        }
    }
    takePending();
    return pieces;
}

PiecePath ForwardedPiecePath(const QString& piece) {
    if (const auto file = ExistingFileOf(piece, Qt::CaseSensitive))
        return *file;
    PiecePath taken{piece};
    taken.path.remove(u';');
    taken.automatic = TakeSwitch(taken.path, u"/auto", Qt::CaseSensitive);
    return taken;
}

PiecePath LocalPiecePath(const QString& piece) {
    if (const auto file = ExistingFileOf(piece, Qt::CaseInsensitive))
        return *file;
    PiecePath taken{piece};
    TakeSwitch(taken.path, u"/remreg", Qt::CaseInsensitive);
    TakeSwitch(taken.path, u"/systray", Qt::CaseInsensitive);
    taken.automatic = TakeSwitch(taken.path, u"/auto", Qt::CaseInsensitive);
    return taken;
}
