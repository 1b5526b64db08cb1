#include "history/archive_outcome.h"

#include <QStringList>
#include <numeric>

namespace {

struct StatusText {
    const char16_t* name;
    const char16_t* one;  // in a summary, for one archive
    const char16_t* many; // for several
};

const StatusText kTexts[] = {
    {u"ok", u"extracted", u"extracted"},
    {u"damaged", u"damaged", u"damaged"},
    {u"wrong_password", u"wrong password", u"wrong passwords"},
    {u"missing_volume", u"missing volume", u"missing volumes"},
    {u"unsupported", u"unsupported", u"unsupported"},
    {u"not_an_archive", u"not an archive", u"not archives"},
    {u"canceled", u"canceled", u"canceled"},
};

// Rows about single files left out by the masks or the overwrite policy (and the ZIP engine's
// sum of them) leave an extracted archive "ok"; of the others the first says why it failed.
ArchiveStatus StatusOfError(const QString& message) {
    if (message.startsWith(u"Matched mask") || message == u"File already exists" ||
        message == u"Skipped Files")
        return ArchiveStatus::Ok;
    if (message == u"Invalid password" || message == u"Password required")
        return ArchiveStatus::WrongPassword;
    if (message == u"Cannot find archive")
        return ArchiveStatus::MissingVolume;
    if (message == u"Not a valid archive" || message.startsWith(u"Cannot open "))
        return ArchiveStatus::NotAnArchive;
    if (message.contains(u"unsupported", Qt::CaseInsensitive) ||
        message.startsWith(u"Unknown compression method") ||
        message.startsWith(u"skipping", Qt::CaseInsensitive))
        return ArchiveStatus::Unsupported;
    return ArchiveStatus::Damaged;
}

} // namespace

QString StatusName(ArchiveStatus status) {
    return QString::fromUtf16(kTexts[static_cast<int>(status)].name);
}

void ArchiveOutcome::Start(const QString& archive, const QString& destination) {
    open_ = true;
    archive_ = archive;
    destination_ = destination;
    status_ = ArchiveStatus::Ok;
    files_ = 0;
    errors_.clear();
}

void ArchiveOutcome::AddError(const QString& entry, const QString& message) {
    if (!open_)
        return;
    errors_.push_back({entry, message});
    if (status_ == ArchiveStatus::Ok)
        status_ = StatusOfError(message);
}

void ArchiveOutcome::End(bool stopped) {
    open_ = false;
    if (stopped && status_ == ArchiveStatus::Ok)
        status_ = ArchiveStatus::Canceled;
}

int RunTally::Archives() const {
    return std::accumulate(std::begin(counts_), std::end(counts_), 0);
}

QString RunTally::Summary() const {
    const int archives = Archives();
    QString text = archives == 1 ? u"1 archive: "_qs : u"%1 archives: "_qs.arg(archives);
    QStringList parts;
    for (int status = 0; status < static_cast<int>(std::size(kTexts)); ++status) {
        if (counts_[status] > 0)
            parts << u"%1 "_qs.arg(counts_[status]) + QString::fromUtf16(counts_[status] == 1
                                                                             ? kTexts[status].one
                                                                             : kTexts[status].many);
    }
    if (parts.isEmpty())
        parts << u"nothing extracted"_qs;
    return text + parts.join(u", "_qs);
}
