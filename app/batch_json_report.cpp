/*
 * Writes the --json account. Each archive's outcome becomes one compact JSON object on its own
 * line of standard output. It is also counted in a tally that the final run line sums up.
 */
#include "app/batch_json_report.h"

#include "platform/terminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace terminal = platform::terminal;

namespace {

void WriteObject(const QJsonObject& object) {
    // Compact output keeps each object on a single line, so a reader can split the stream at
    // newlines.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line += '\n';
    terminal::Write(terminal::Stream::Output,
                    {line.constData(), static_cast<std::size_t>(line.size())});
}

} // namespace

void BatchJsonReport::ArchiveEnded(bool stopped) {
    if (!current_.IsOpen())
        return;
    current_.End(stopped);
    Print(current_);
}

void BatchJsonReport::ArchiveSkipped(const QString& archive) {
    // A skipped archive gets an outcome started with an empty destination and ended as stopped. It
    // is then tallied and printed like an archive that a Stop interrupted.
    ArchiveOutcome skipped;
    skipped.Start(archive, {});
    skipped.End(true);
    Print(skipped);
}

void BatchJsonReport::RunEnded(int exitStatus) {
    const int archives = tally_.Archives();
    const int ok = tally_.Count(ArchiveStatus::Ok);
    // "failed" counts every archive whose status is not Ok; for example, 5 archives with 3 ok give
    // failed 2.
    WriteObject({{u"run"_qs, QJsonObject{{u"archives"_qs, archives},
                                         {u"ok"_qs, ok},
                                         {u"failed"_qs, archives - ok},
                                         {u"exit_status"_qs, exitStatus}}}});
}

void BatchJsonReport::Print(const ArchiveOutcome& outcome) {
    tally_.Add(outcome.Status());
    QJsonArray errors;
    for (const ArchiveError& error : outcome.Errors())
        errors.append(QJsonObject{{u"entry"_qs, error.entry}, {u"message"_qs, error.message}});
    WriteObject({{u"path"_qs, outcome.Archive()},
                 {u"destination"_qs, outcome.Destination()},
                 {u"status"_qs, StatusName(outcome.Status())},
                 {u"files"_qs, outcome.Files()},
                 {u"errors"_qs, errors}});
}
