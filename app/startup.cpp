/*
 * Decides at startup whether this copy opens its own window or hands its archives to a copy that
 * is already running. The arguments are made absolute, and the StartGuard for the window title
 * stays held until the window's Start releases it. The window opens if there are no pieces or no
 * copy is running. Otherwise the pieces are written to the forwarding key and UM_ADDITEM is sent.
 * If the running copy refuses, the key is deleted and this copy opens its own window.
 */
#include "app/startup.h"

#include "app/command_line.h"
#include "app/main_dialog.h"
#include "app/store_problem_notice.h"
#include "app/store_problems_stderr.h"
#include "app/termination.h"
#include "archives/naming.h"
#include "platform/instance_channel.h"
#include "platform/module_path.h"
#include "platform/path_bytes.h"
#include "reporting/messages.h"
#include "settings/associations.h"
#include "settings/send_to_link.h"
#include "settings/settings_store.h"

#include <QDir>

// Each entry is stored under its position, starting at 1, and the count is stored under "0". For
// example, pieces {a, b} give "1"=a, "2"=b and "0"=2. OnAddItem reads entries from the count down
// to 1, then deletes the key.
void WriteForwardingKey(const QStringList& pieces) {
    CreateKey(HKEY_LOCAL_MACHINE, kForwardingKey);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        WritePath(HKEY_LOCAL_MACHINE, kForwardingKey, QString::number(i + 1), pieces.at(i));
    WriteDword(HKEY_LOCAL_MACHINE, kForwardingKey, u"0"_qs,
               static_cast<std::uint32_t>(pieces.size()));
}

QStringList ProgramArguments(int argc, char** argv) {
    QStringList arguments;
    // The loop starts at 1 so that argv[0], the program itself, is left out.
    for (int i = 1; i < argc; ++i)
        arguments << platform::PathFromBytes(argv[i]);
    return arguments;
}

bool AsksToRemoveRegistration(const QStringList& arguments) {
    // The switch itself only: here paths begin with "/", and /home/me/remreg.zip must not wipe
    // the settings.
    return arguments.contains(u"/remreg"_qs);
}

namespace {

int RunWindow(const QStringList& arguments, platform::instance::StartGuard& guard) {
    MainDialog dialog(arguments);
    // Both watchers are created before Start and stay alive for the whole of exec.
    const CloseOnTermination termination(dialog);
    const StoreProblemNotice notice(dialog);
    dialog.Start(&guard);
    dialog.exec();
    return 0;
}

} // namespace

int RunProgram(const QStringList& given) {
    const QStringList arguments = AbsoluteArguments(given, QDir::currentPath());
    const QString title = WindowTitle();
    platform::instance::StartGuard guard(title);
    const bool running = platform::instance::RunningCopyExists(title);
    // At every start, so the launchers follow the program when it moves.
    CreateShellLink(QString::fromStdString(platform::CommandPath()), kSendToLinkName,
                    u"Tamblewick"_qs);
    const QStringList pieces = CommandLinePieces(arguments);
    // /remreg is checked before the desktop ids are carried over. It reports store problems on
    // standard error, and no window opens.
    if (AsksToRemoveRegistration(arguments)) {
        ReportStoreProblemsOnStandardError();
        RemoveAllRegistration();
        return 0;
    }
    CarryOverEarlierDesktopIds();
    // With nothing to hand over, or no copy to take it, this copy opens a window even if another
    // copy is running.
    if (pieces.isEmpty() || !running)
        return RunWindow(arguments, guard);
    WriteForwardingKey(pieces);
    // Any result other than Refused, including a timeout, ends this copy.
    if (platform::instance::SendToRunningCopy(title, UM_ADDITEM, kHandOverTimeoutMs) !=
        platform::instance::Delivery::Refused) {
        ReportStoreProblemsOnStandardError();
        return 0;
    }
    // The running copy is closing and will not read the key: this copy is the only one now.
    DeleteTree(HKEY_LOCAL_MACHINE, kForwardingKey);
    return RunWindow(arguments, guard);
}
