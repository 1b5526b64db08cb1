#include "engines/zip_output_reader.h"

#include "archives/naming.h"
#include "engines/engine_conventions.h"
#include "reporting/reporting.h"

namespace {

// The entry name of an output line: after the first blank, then after the last backslash
// (" inflating: docs/a.txt" gives "docs/a.txt", "skipping: Target file exists\a.txt" "a.txt").
QString SubjectOf(const QString& text) {
    QString subject = text.trimmed();
    if (text.contains(u' '))
        subject = subject.mid(subject.indexOf(u' ') + 1);
    if (text.contains(u'\\'))
        subject = subject.mid(subject.lastIndexOf(u'\\') + 1);
    return subject;
}

QString PasswordSubject(QString subject) {
    subject = subject.mid(subject.indexOf(u':') + 1);
    const qsizetype words = subject.indexOf(u"incorrect password");
    return subject.left(std::max<qsizetype>(words - 1, 0));
}

void StepArchiveBar(const ZipOutputContext& context) {
    SetArchiveRange(0, static_cast<int>(context.numMembers));
    AdvanceArchiveProgress(1);
}

void NameTestFailure(ZipOutputContext& context, const QString& entry, const QString& reason) {
    if (!context.testFailureToName)
        return;
    context.testFailureToName = false;
    const QString what = entry.isEmpty() ? FileNameOf(context.archivePath) : entry;
    ReportError(entry, what + " failed the test (" + reason + "), nothing extracted");
}

} // namespace

void ReadZipOutput(const QString& text, ZipOutputContext& context) {
    const QString line = text.trimmed();
    if (line.size() <= 1)
        return;
    const QString subject = SubjectOf(text);
    // The library's words stand at the head of its lines, where no entry name can stand: a
    // listed "End-of-year.txt" or "box is empty.txt" is a name like any other.
    const QString head = line.section(u' ', 0, 0);
    auto leads = [&](const char* word) { return head == QLatin1String(word); };
    auto begins = [&](const char* words) { return line.startsWith(QLatin1String(words)); };
    auto ends = [&](const char* words) { return line.endsWith(QLatin1String(words)); };
    const QString afterHead = line.mid(head.size() + 1);

    if (begins("warning [") && ends("]:  zipfile is empty")) {
        ReportError(context.archivePath, "ZIP file is empty");
    } else if (leads("extracting:") || leads("inflating:") || leads("creating:")) {
        ReportItem(subject);
    } else if (leads("warning:")) {
        ReportError(context.archivePath, subject.left(std::max<qsizetype>(subject.size() - 1, 0)));
    } else if (begins("End-of-central-directory signature not found")) {
        ReportError(context.archivePath, "End of file not found");
    } else if (leads("skipping:") && ends(" incorrect password")) {
        ReportError(PasswordSubject(subject), "Invalid password");
    } else if (leads("testing:")) {
        ZipEntryTesting(subject, context);
    } else if (begins("No errors detected")) {
        // nothing to report; the search ends here
    } else if (leads("skipping:") && (afterHead.startsWith(u"Target file newer\\") ||
                                      afterHead.startsWith(u"Target file exists\\"))) {
        ReportError(subject, "File already exists");
    } else if (leads("bad") && afterHead.startsWith(u"CRC ")) {
        NameTestFailure(context, context.testing, "CRC mismatch");
    } else if (leads("error:")) {
        const QString damage = "damaged archive structure: ";
        if (afterHead.startsWith(damage))
            NameTestFailure(context, {}, afterHead);
        else
            NameTestFailure(context, context.testing, "data error: " + afterHead);
    } else if (leads("skipping:") && ends(" unsupported method")) {
        if (context.extracting)
            ReportError("", "Unknown compression method: " +
                                afterHead.chopped(QLatin1String(" unsupported method").size()));
    } else if (leads("skipping:") && ends(" needs more memory than allowed")) {
        const QString reason = "needs more memory than allowed";
        NameTestFailure(context, afterHead.chopped(reason.size() + 1), reason);
    }

    if (leads("extracting:") || leads("inflating:") || leads("skipping:"))
        StepArchiveBar(context);
}

QString ZipEntrySubject(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isSpace())
        --end;
    QString subject = name.left(end);
    if (subject.contains(u'\\'))
        subject = subject.mid(subject.lastIndexOf(u'\\') + 1);
    return subject;
}

void ZipEntryTesting(const QString& subject, ZipOutputContext& context) {
    context.testing = subject;
    if (IsFolderEntry(subject)) {
        ++context.excludedCount;
        ++context.folderCount;
    } else if (!IsExtractAllowed(subject)) {
        ReportError(subject, "Matched masks not to extract");
        ++context.excludedCount;
    }
    StepArchiveBar(context);
}

void ZipEntryWritten(const QString& subject, bool file, ZipOutputContext& context) {
    ReportItem(subject);
    if (file)
        StepArchiveBar(context);
}
