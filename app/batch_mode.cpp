#include "app/batch_mode.h"

#include "app/batch_console.h"
#include "app/batch_options.h"
#include "app/batch_run_host.h"
#include "app/store_problems_stderr.h"
#include "app/window_title.h"
#include "archives/cabinet_continuation.h"
#include "archives/folder_walk.h"
#include "archives/naming.h"
#include "archives/volume_set_on_disk.h"
#include "engines/password_protocol.h"
#include "extract/extraction_worker.h"
#include "extract/load_engines.h"
#include "platform/path_bytes.h"
#include "platform/registry.h"
#include "platform/terminal.h"
#include "platform/ui_thread.h"
#include "reporting/run_state.h"
#include "settings/run_overrides.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace terminal = platform::terminal;

namespace {

constexpr int kNoErrors = 0;
constexpr int kErrors = 1;
constexpr int kBadUsage = 2;
constexpr int kInterrupted = 130;

// Ctrl+C lets the current archive finish, but the engines never see it: a stop they saw would
// drop the archive's remaining entries without a row.
std::atomic<bool> interruptRequested{false};

void Print(terminal::Stream stream, const QString& text) {
    terminal::Write(stream, text.toStdString());
}

ListedArchive Listed(const QString& path) {
    return {FolderOf(path), FileNameOf(path)};
}

// The paths as the window's list would take them, folders searched for archives, each volume
// set once by the volume it is given by.
std::vector<ListedArchive> ListArchives(const QStringList& paths, BatchConsole& console) {
    std::vector<ListedArchive> archives;
    QStringList setsListed;
    const auto list = [&](const QString& path) {
        const VolumeSet set = VolumeSetOnDisk(path);
        if (set.IsSet()) {
            const QString key = VolumeNameOf(set.given)->set;
            if (setsListed.contains(key))
                return;
            setsListed << key;
        }
        archives.push_back(Listed(set.given));
    };
    bool reminded = false;
    for (const QString& given : paths) {
        const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(given));
        if (IsFolder(path)) {
            WalkFolderForArchives(path, {{}, list}, interruptRequested);
        } else if (ArchiveKindOf(path) == NotArchive && !VolumeSetOnDisk(path).IsSet()) {
            console.Note(u"tamblewick: not an archive, left out: "_qs + given);
        } else {
            if (!reminded && (IsLaterVolume(path) || ContinuesEarlierCabinet(path))) {
                console.Note(u"tamblewick: for multi-volume archives only the first volume is "
                             u"needed: "_qs +
                             given);
                reminded = true;
            }
            list(path);
        }
    }
    return archives;
}

// The choices given for this run stand in for the stored ones; the store is not written.
void ApplyRunChoices(const BatchOptions& options) {
    const std::pair<const char*, const std::optional<bool>*> choices[] = {
        {"Overwrite", &options.overwrite},           {"Name Folder", &options.nameFolder},
        {"Smart Name Folder", &options.smartFolder}, {"Keep Both", &options.keepBoth},
        {"Delete After Extraction", &options.trash},
    };
    for (const auto& [name, choice] : choices) {
        if (*choice)
            OverrideProgramValue(QString::fromLatin1(name), **choice ? 1 : 0);
    }
    RunExclusionMasks() = options.excludeMasks;
}

// The passwords of --password-file, one a line; empty lines are none. Nothing when the file
// cannot be read.
std::optional<QStringList> ReadPasswordFile(const QString& name) {
    QFile file(name);
    const bool opened =
        name == u"-" ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened)
        return std::nullopt;
    QStringList passwords;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            passwords << QString::fromUtf8(line);
    }
    return passwords;
}

// A prompt that Ctrl+C ended cannot be answered any more: the archive stops there, as with the
// window's Stop during its password dialog.
QString AnswerForPassword(BatchConsole& console, const QString& prompt) {
    std::optional<QString> answer;
    platform::RunDialogOnUiThread([&] { answer = console.AskPassword(prompt); });
    if (!answer && terminal::Interrupted())
        StopRequested = true;
    return answer.value_or(kCanceled);
}

int Run(const BatchOptions& options) {
    ReportStoreProblemsOnStandardError();
    platform::registry::OpenStore();
    BatchConsole console;
    BatchJsonReport json;
    if (options.json)
        console.SetJsonReport(&json);
    ApplyRunChoices(options);
    if (!options.passwordFile.isEmpty()) {
        const auto passwords = ReadPasswordFile(options.passwordFile);
        if (!passwords) {
            console.Note(u"tamblewick: cannot read the password file "_qs + options.passwordFile);
            return kBadUsage;
        }
        SetPasswordsGivenUpFront(*passwords);
    }
    const auto ended = [&](int status) {
        if (options.json)
            json.RunEnded(status);
        return status;
    };
    terminal::StopOnInterrupt(interruptRequested,
                              "\ntamblewick: stopping after the current archive "
                              "(Ctrl+C again ends at once)\n");
    std::vector<ListedArchive> archives = ListArchives(options.paths, console);
    if (terminal::Interrupted())
        return ended(kInterrupted);
    if (archives.empty()) {
        console.Note(u"tamblewick: no archives to extract"_qs);
        return ended(kErrors);
    }

    UiLinks().mainWindow = &console;
    LoadEngines(
        [&](const QString& message) { console.Note(u"tamblewick: "_qs + message.trimmed()); });
    if (options.noInput)
        SetPasswordPrompt([](const QString&) { return kCanceled; });
    else
        SetPasswordPrompt(
            [&console](const QString& prompt) { return AnswerForPassword(console, prompt); });
    BatchRunHost host(std::move(archives), options.destination, options.noInput, console);
    RunInProgress = true;
    // Without a window there is nothing to keep responsive: the run is the UI thread's own
    // work, and every report reaches the console without a hop between threads.
    ExtractionWorker(host);
    UnloadEngines();
    SetPasswordPrompt(nullptr);
    UiLinks().mainWindow = nullptr;
    console.Finish();

    if (!options.destination.isEmpty() && host.Started() && !host.DestinationAsked())
        console.Note(u"tamblewick: --dest was not used: the settings choose the folder "
                     u"(\"Favorite Activated\" or \"Current Directory\")"_qs);
    const int status = terminal::Interrupted()                      ? kInterrupted
                       : host.Canceled() || console.ErrorRows() > 0 ? kErrors
                                                                    : kNoErrors;
    if (options.json) {
        const auto& listed = host.Archives();
        for (auto i = static_cast<std::size_t>(host.ArchivesDone()); i < listed.size(); ++i)
            json.ArchiveSkipped(listed[i].location + listed[i].name);
    }
    return ended(status);
}

} // namespace

bool WantsBatchMode(int argc, char** argv) {
    return argc > 1 && IsBatchCommandLine({platform::PathFromBytes(argv[1])});
}

int RunBatchMode(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::PathFromBytes(argv[i]);
    const BatchOptions options = ParseBatchArguments(arguments);
    switch (options.action) {
    case BatchOptions::Action::Help:
        Print(terminal::Stream::Output, BatchUsage());
        return kNoErrors;
    case BatchOptions::Action::Version:
        Print(terminal::Stream::Output, WindowTitle() + u'\n');
        return kNoErrors;
    case BatchOptions::Action::BadUsage:
        Print(terminal::Stream::Error,
              u"tamblewick: "_qs + options.problem + u"\nTry 'tamblewick --help'.\n"_qs);
        return kBadUsage;
    case BatchOptions::Action::Run:
        break;
    }
    // The run shows no window and draws nothing: no widgets, no platform, no fonts. Qt sees the
    // program name alone: a path such as "-style" is no option of Qt's.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    return Run(options);
}
