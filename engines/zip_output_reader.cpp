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

// The range stays for the whole call of the library: it is set once, before the first step.
void StepArchiveBar(ZipOutputContext& context) {
    if (!context.rangeSet)
        SetArchiveRange(0, static_cast<int>(context.numMembers));
    context.rangeSet = true;
    AdvanceArchiveProgress(1);
}

// The entry name of a record as its piece would show it: without white space at its end, and
// after the last backslash. `spare` holds it where bytes that are no UTF-8 end the name.
std::string_view RecordSubject(std::string_view name, std::string& spare) {
    const std::size_t end = LengthWithoutSpaceAtEnd(name);
    if (end == std::string_view::npos) {
        QString subject = Utf8Text(name);
        qsizetype kept = subject.size();
        while (kept > 0 && subject.at(kept - 1).isSpace())
            --kept;
        subject.truncate(kept);
        spare = subject.mid(subject.lastIndexOf(u'\\') + 1).toStdString();
        return spare;
    }
    const std::string_view subject = name.substr(0, end);
    const std::size_t backslash = subject.rfind('\\');
    return backslash == subject.npos ? subject : subject.substr(backslash + 1);
}

void TestingSubject(std::string_view subject, ZipOutputContext& context) {
    context.testing.assign(subject);
    if (IsFolderEntryBytes(subject)) {
        ++context.excludedCount;
        ++context.folderCount;
    } else if (!IsExtractAllowedBytes(subject)) {
        ReportError(Utf8Text(subject), "Matched masks not to extract");
        ++context.excludedCount;
    }
    StepArchiveBar(context);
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
        TestingSubject(subject.toStdString(), context);
    } else if (begins("No errors detected")) {
        // nothing to report; the search ends here
    } else if (leads("skipping:") && (afterHead.startsWith(u"Target file newer\\") ||
                                      afterHead.startsWith(u"Target file exists\\"))) {
        ReportError(subject, "File already exists");
    } else if (leads("bad") && afterHead.startsWith(u"CRC ")) {
        NameTestFailure(context, Utf8Text(context.testing), "CRC mismatch");
    } else if (leads("error:")) {
        const QString damage = "damaged archive structure: ";
        if (afterHead.startsWith(damage))
            NameTestFailure(context, {}, afterHead);
        else
            NameTestFailure(context, Utf8Text(context.testing), "data error: " + afterHead);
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

void ZipEntryTesting(std::string_view name, ZipOutputContext& context) {
    std::string spare;
    TestingSubject(RecordSubject(name, spare), context);
}

void ZipEntryWritten(std::string_view name, bool file, ZipOutputContext& context) {
    std::string spare;
    ReadUtf8Into(context.entryText, RecordSubject(name, spare));
    ReportItem(context.entryText);
    if (file)
        StepArchiveBar(context);
}
