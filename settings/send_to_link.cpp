#include "settings/send_to_link.h"

#include "platform/shell_link.h"
#include "settings/creation_record.h"
#include "settings/program_icon.h"
#include "settings/user_message.h"

#include <QFileInfo>

namespace {

void ShowLinkMessage(const QString& text) {
    ShowUserMessage(u"Tamblewick"_qs, text);
}

int SaveShellLink(const QString& target, const QString& linkName, const QString& description) {
    std::optional<platform::shell::SendToLink> link = platform::shell::SendToLink::Create();
    if (!link) {
        ShowLinkMessage(u"Could not create shell link!"_qs);
        return platform::shell::kLinkNotSaved;
    }
    if (!link->SetPath(target))
        ShowLinkMessage(u"SetPath failed!"_qs);
    if (!link->SetDescription(description))
        ShowLinkMessage(u"SetDescription failed!"_qs);
    // The program's icon beside it, as the desktop entry shows it.
    link->SetIcon(QFileInfo(target).absolutePath() + u'/' + kDesktopIconFile);
    return link->Save(linkName);
}

} // namespace

int CreateShellLink(const QString& target, const QString& linkName, const QString& description) {
    int result = platform::shell::kLinkNotSaved;
    WriteRecordingCreations(platform::shell::SendToLinkPaths(linkName) +
                                QStringList(platform::shell::ThunarCustomActionsPath()),
                            [&] { result = SaveShellLink(target, linkName, description); });
    return result;
}

void RemoveShellLink(const QString& linkName) {
    platform::shell::RemoveSendToLink(linkName);
}
