#include "app/batch_console.h"

#include "archives/fixed_icons.h"
#include "history/visible_text.h"
#include "platform/terminal.h"
#include "reporting/messages.h"

#include <algorithm>

using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;
namespace terminal = platform::terminal;

namespace {

void WriteLine(terminal::Stream stream, const QString& text) {
    terminal::Write(stream, (text + u'\n').toStdString());
}

// Rows wait for one write until there are this many characters of them, or for this long; the
// progress line's counters wait as long.
constexpr qsizetype kRowsPerWrite = 32 * 1024;
constexpr qint64 kLongestWaitMs = 100;

} // namespace

BatchConsole::BatchConsole() : progressLine_(terminal::IsTerminal(terminal::Stream::Error)) {
    archiveBar_.SetRange(0, 0);
}

int BatchConsole::InsertRow(int row, const QString& text, int image, const QString& stamp) {
    // As in the window's list, an index past the end appends; the text goes out in the order
    // the rows came, as ever.
    row = std::min(row, RowCount());
    ++rowCount_;
    if (image == FixedIcons::Error)
        ++errorRows_;
    if (json_ && text.startsWith(u"Processed "))
        json_->Current().AddExtractedFile();
    if (added_.isEmpty())
        addedWaiting_.start();
    if (!stamp.isEmpty()) {
        added_ += stamp;
        added_ += u' ';
    }
    added_ += text;
    added_ += u'\n';
    return row;
}

LRESULT BatchConsole::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_HISTORYERROR:
        if (json_ && recording_)
            json_->Current().AddError(TextOf(wParam), TextOf(lParam));
        history_.AddErrorEntry(TextOf(wParam), TextOf(lParam));
        break;
    case UM_HISTORYITEM:
        history_.AddTextEntry(TextOf(wParam));
        break;
    case UM_HISTORYARCHIVE:
        // With a destination the worker opens the next archive; without, an engine a volume.
        if (lParam && !TextOf(lParam).isEmpty()) {
            passwordAsked_ = false;
            if (json_)
                json_->Current().Start(TextOf(wParam), TextOf(lParam));
        }
        history_.AddArchiveEntry(TextOf(wParam), TextOf(lParam));
        break;
    case UM_PROGRESSRANGE:
        archiveBar_.SetRange(static_cast<int>(wParam & 0xFFFF), static_cast<int>(lParam & 0xFFFF));
        RefreshCounters();
        break;
    case UM_HISTORYRECORDING:
        recording_ = wParam == 1;
        break;
    case UM_PROGRESSPOS:
        archiveBar_.SetPos(static_cast<int>(wParam));
        RefreshCounters();
        break;
    case UM_PROGRESSSTEP:
        archiveBar_.SetPos(archiveBar_.Pos() + static_cast<int>(wParam));
        RefreshCounters();
        break;
    case UM_STATUSTEXT:
        status_ = VisibleText(TextOf(wParam));
        if (!progressLine_) {
            PrintAddedRows(true);
            WriteLine(terminal::Stream::Error, status_);
        }
        ShowStatus();
        break;
    default:
        break;
    }
    PrintAddedRows(false);
    return 0;
}

// A counter moves for every entry: the line shown is redrawn for it at most every so often.
void BatchConsole::RefreshCounters() {
    if (!progressShown_ || progressDrawn_.hasExpired(kLongestWaitMs))
        ShowStatus();
}

void BatchConsole::AddCrcOkEntry() {
    history_.AddCrcOkEntry();
    PrintAddedRows(false);
}

void BatchConsole::SetOverall(int done, int count) {
    overallDone_ = done;
    overallCount_ = count;
    if (done == 0)
        archiveBar_.SetRange(0, 0);
    ShowStatus();
}

void BatchConsole::Note(const QString& text) {
    PrintAddedRows(true);
    ClearProgressLine();
    WriteLine(terminal::Stream::Error, VisibleText(text));
    ShowStatus();
}

std::optional<QString> BatchConsole::Ask(const QString& prompt, bool echo) {
    // After Ctrl+C nothing more is asked: the run is ending.
    if (terminal::Interrupted())
        return std::nullopt;
    PrintAddedRows(true);
    ClearProgressLine();
    const std::optional<std::string> answer =
        terminal::ReadLine(VisibleText(prompt).toStdString(), echo);
    // The line end of an answer that was hidden or came from a pipe was not shown.
    if (!echo || !terminal::IsTerminal(terminal::Stream::Input))
        terminal::Write(terminal::Stream::Error, "\n");
    ShowStatus();
    if (!answer)
        return std::nullopt;
    return QString::fromStdString(*answer);
}

std::optional<QString> BatchConsole::AskPassword(const QString& prompt) {
    if (!passwordAsked_ || prompt != passwordPrompt_) {
        passwordAnswer_ = Ask(prompt, false);
        passwordPrompt_ = prompt;
        passwordAsked_ = true;
    }
    return passwordAnswer_;
}

void BatchConsole::ArchiveEnded(bool stopped) {
    PrintAddedRows(true);
    if (json_)
        json_->ArchiveEnded(stopped);
}

void BatchConsole::Finish() {
    PrintAddedRows(true);
    if (!progressLine_)
        return;
    ClearProgressLine();
    WriteLine(terminal::Stream::Error, status_);
}

void BatchConsole::PrintAddedRows(bool now) {
    if (added_.isEmpty() ||
        (!now && added_.size() < kRowsPerWrite && !addedWaiting_.hasExpired(kLongestWaitMs)))
        return;
    ClearProgressLine();
    const QByteArray bytes = added_.toUtf8();
    terminal::Write(json_ ? terminal::Stream::Error : terminal::Stream::Output,
                    {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    added_.truncate(0); // keeps its buffer for the next rows
    ShowStatus();
}

void BatchConsole::ShowStatus() {
    if (!progressLine_)
        return;
    QString line = u"overall %1/%2  archive %3/%4 "_qs.arg(overallDone_)
                       .arg(overallCount_)
                       .arg(archiveBar_.Pos())
                       .arg(archiveBar_.RangeHigh()) +
                   status_;
    line.truncate(terminal::Columns() - 1);
    terminal::Write(terminal::Stream::Error, (u"\r\033[K"_qs + line).toStdString());
    progressShown_ = true;
    progressDrawn_.start();
}

void BatchConsole::ClearProgressLine() {
    if (!progressShown_)
        return;
    terminal::Write(terminal::Stream::Error, "\r\033[K");
    progressShown_ = false;
}
