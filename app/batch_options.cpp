/*
 * Parses a window-less run's command line into BatchOptions and holds the usage text.
 * IsBatchCommandLine decides from the first argument alone whether the run is window-less.
 * ParseBatchArguments then walks the arguments once and returns at the first problem with a
 * BadUsage result that quotes it, or at --help or --version. Options take their value either as
 * the next argument or after '='. The on/off switches are driven by a table of pointers to
 * BatchOptions members.
 */
#include "app/batch_options.h"

#include "history/visible_text.h"

namespace {

const QString kBatch = u"--batch"_qs;
const QString kDest = u"--dest"_qs;
const QString kHelp = u"--help"_qs;
const QString kVersion = u"--version"_qs;
const QString kExclude = u"--exclude"_qs;
const QString kPasswordFile = u"--password-file"_qs;

// The on/off switches a run may set in place of the stored choice.
struct Switch {
    const char16_t* on;
    const char16_t* off;
    // A pointer to the BatchOptions member this pair sets, so one loop in SetSwitch serves every
    // pair.
    std::optional<bool> BatchOptions::*choice;
};
const Switch kSwitches[] = {
    {u"--overwrite", u"--no-overwrite", &BatchOptions::overwrite},
    {u"--name-folder", u"--no-name-folder", &BatchOptions::nameFolder},
    {u"--smart-folder", u"--no-smart-folder", &BatchOptions::smartFolder},
    {u"--keep-both", u"--no-keep-both", &BatchOptions::keepBoth},
    {u"--trash", u"--no-trash", &BatchOptions::trash},
};

// The problem may quote an argument, which a shell's wildcard may have taken from an archive.
BatchOptions Bad(const QString& problem) {
    BatchOptions options;
    options.action = BatchOptions::Action::BadUsage;
    options.problem = VisibleText(problem);
    return options;
}

// The value of `--name VALUE` or `--name=VALUE`; nothing when it is missing or empty.
std::optional<QString> ValueOf(const QString& name, const QStringList& arguments, qsizetype& i) {
    const QString& argument = arguments.at(i);
    QString value;
    if (argument == name) {
        // The separate form consumes the next argument by advancing the caller's index, even when
        // that argument starts with '-'. At the end of the list the value stays empty.
        if (i + 1 < arguments.size())
            value = arguments.at(++i);
    } else {
        // For "--dest=out", mid skips the name and the '=' and gives "out"; "--dest=" gives an
        // empty value, which counts as missing.
        value = argument.mid(name.size() + 1);
    }
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool IsOption(const QString& argument, const QString& name) {
    // The '=' check keeps a longer option such as "--destination" from matching "--dest". Such an
    // argument falls through to SetSwitch and is reported as unknown.
    return argument == name || argument.startsWith(name + u'=');
}

// Sets a switch the argument names; false when it names none. A switch set both ways is a
// contradiction a script should hear about.
bool SetSwitch(const QString& argument, BatchOptions& options, QString& problem) {
    for (const Switch& entry : kSwitches) {
        const bool on = argument == entry.on;
        if (!on && argument != entry.off)
            continue;
        std::optional<bool>& choice = options.*entry.choice;
        // Repeating a switch the same way is accepted; only the opposite of an earlier setting
        // records a problem. The choice is still set and true is returned, so the caller treats
        // the switch as known and then reports the problem.
        if (choice && *choice != on)
            problem = QString::fromUtf16(entry.on) + u" and "_qs + QString::fromUtf16(entry.off) +
                      u" exclude each other"_qs;
        choice = on;
        return true;
    }
    return false;
}

} // namespace

bool IsBatchCommandLine(const QStringList& arguments) {
    // -h is accepted as well as --help; no other single-dash option starts a window-less run.
    return !arguments.isEmpty() && (arguments.first() == kBatch || arguments.first() == kHelp ||
                                    arguments.first() == u"-h" || arguments.first() == kVersion);
}

BatchOptions ParseBatchArguments(const QStringList& arguments) {
    // Unless the first argument is one of those, nothing else is read.
    if (!IsBatchCommandLine(arguments))
        return Bad(u"the first argument must be --batch"_qs);
    BatchOptions options;
    bool destinationGiven = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is taken as a path. After "--", every argument is a path, even one starting
        // with '-'.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            options.paths << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == kHelp || argument == u"-h") {
            options.action = BatchOptions::Action::Help;
            return options;
        } else if (argument == kVersion) {
            options.action = BatchOptions::Action::Version;
            return options;
        } else if (argument == kBatch && i == 0) {
            continue;
        } else if (IsOption(argument, kDest)) {
            // --dest and --password-file may each appear only once, while --exclude may repeat and
            // collects every mask in order.
            if (destinationGiven)
                return Bad(u"--dest is given more than once"_qs);
            destinationGiven = true;
            const auto folder = ValueOf(kDest, arguments, i);
            if (!folder)
                return Bad(u"--dest needs a folder"_qs);
            options.destination = *folder;
        } else if (IsOption(argument, kExclude)) {
            const auto mask = ValueOf(kExclude, arguments, i);
            if (!mask)
                return Bad(u"--exclude needs a mask"_qs);
            options.excludeMasks << *mask;
        } else if (IsOption(argument, kPasswordFile)) {
            if (!options.passwordFile.isEmpty())
                return Bad(u"--password-file is given more than once"_qs);
            const auto file = ValueOf(kPasswordFile, arguments, i);
            if (!file)
                return Bad(u"--password-file needs a file"_qs);
            options.passwordFile = *file;
        } else if (argument == u"--json") {
            options.json = true;
        } else if (argument == u"--no-input") {
            options.noInput = true;
        } else {
            QString problem;
            // An unknown option is reported before any contradiction. A contradiction is reported
            // at the second of the two clashing switches.
            if (!SetSwitch(argument, options, problem))
                return Bad(u"unknown option "_qs + argument);
            if (!problem.isEmpty())
                return Bad(problem);
        }
    }
    // Checked after the loop, so options may come before or after the paths.
    if (options.paths.isEmpty())
        return Bad(u"no archive or folder given"_qs);
    // value_or(true) treats an unset --name-folder as allowing --smart-folder, so only an explicit
    // --no-name-folder conflicts. For example, --smart-folder alone passes and then sets
    // nameFolder below.
    if (options.smartFolder.value_or(false) && !options.nameFolder.value_or(true))
        return Bad(u"--smart-folder and --no-name-folder exclude each other"_qs);
    // A smart folder implies a named folder, so nameFolder is forced on for this run whatever the
    // store holds.
    if (options.smartFolder.value_or(false))
        options.nameFolder = true;
    return options;
}

QString BatchUsage() {
    // A raw string literal that --help prints verbatim. Its option list and exit statuses describe
    // what ParseBatchArguments accepts and what the run returns.
    return uR"(Usage: tamblewick [PATH]... [/auto]
       tamblewick --batch [OPTION]... PATH...
       tamblewick --help | --version

Without --batch the main window opens with the archives listed; /auto extracts them at once.

--batch extracts every PATH without a window, with the settings of the registry store
(see tamblewick-reg), and ends when the run ends. A PATH is an archive, or a folder that is
searched for archives with everything below it. Paths are processed in the order given.

  --dest DIR   extract into DIR where the settings leave the folder to the user (no
               favourite folder, not beside each archive); DIR is created when missing.
               Without it the folder is asked on the terminal, or the run is canceled.
  --overwrite, --no-overwrite
               replace existing files, or keep them
  --name-folder, --no-name-folder
               extract each archive into a folder named after it, or not
  --smart-folder, --no-smart-folder
               make that folder only for an archive with several items at its top (one file
               or one folder is extracted as it is), or for every archive
  --keep-both, --no-keep-both
               keep an existing file and give the new one the first free name "a (2).txt",
               "a (3).txt", ... (wins over --overwrite), or not
  --trash, --no-trash
               move each archive that was extracted without an error to the trash, or not
  --exclude MASK
               leave out the entries that match MASK, beside the stored masks (repeatable)
  --password-file FILE
               try the passwords in FILE, one a line ("-": standard input), on every
               encrypted archive before asking; the one that opens it is used
  --no-input   ask nothing: an archive that needs a password and that no password of
               --password-file opens is not extracted, and without --dest a folder left
               to the user cancels the run
  --json       print one JSON object a line on standard output for each archive as it ends,
               and one for the run; the history rows then go to standard error
  --help       show this text
  --version    show the program's version

The options that choose (--overwrite to --exclude) apply to this run alone; the stored
settings stay as they are.

Every history row is printed on standard output, many in one write: within a tenth of a
second, at each archive's end and before anything is asked. Status texts and, on a terminal,
a progress line go to standard error. Passwords are asked on the terminal, or read
one line per archive from standard input: printf '1234\n' | tamblewick --batch x.ace --dest out
Before asking, an encrypted archive is tried with the passwords given earlier in the run, most
recent first ("Try Earlier Passwords" in the store; 0 asks for every archive). A password is
never taken from the command line, where other users of the system could read it.

With --json each archive's line has "path", "destination", "status" (one of ok, damaged,
wrong_password, missing_volume, unsupported, not_an_archive, canceled), "files" (the files
extracted) and "errors" (each error row's "entry" and "message"); the run's last line has
"archives", "ok", "failed" and "exit_status". An archive that a stop left unprocessed is
"canceled".

Exit status: 0 when the run added no error row, 1 when it did or was canceled, 2 for bad
usage, 130 when stopped with Ctrl+C (after the current archive is finished).
)"_qs;
}
