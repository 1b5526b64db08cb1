// The Send To launchers, run the way each file manager runs them.
#include "desktop_fixture.h"
#include "platform/shell_link.h"
#include "settings/send_to_link.h"
#include "support/temp_home.h"
#include "ui_support/ui_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

using tw::test::DataPath;
using tw::test::ReadBytes;
using tw::test::WriteBytes;

// Launcher paths relative to the data folder, one per file manager. Thunar's extract action lives
// in the custom actions file instead.
const QString kThunar = u"Thunar/sendto/Tamblewick.desktop"_qs;
const QString kNautilus = u"nautilus/scripts/Tamblewick"_qs;
const QString kDolphin = u"kio/servicemenus/Tamblewick.desktop"_qs;
const QString kNautilusExtract = u"nautilus/scripts/Extract with Tamblewick"_qs;
const QString kDolphinExtract = u"kio/servicemenus/tamblewick-extract.desktop"_qs;
const QString kNemoExtract = u"nemo/actions/tamblewick-extract.nemo_action"_qs;
// An action another program put in Thunar's custom actions file; it must come through every
// rewrite and the removal unchanged.
const QByteArray kOtherThunarAction =
    "<action>\n\t<name>Open Terminal Here</name>\n\t<unique-id>1-1</unique-id>\n"
    "\t<command>exo-open --launch TerminalEmulator</command>\n\t<patterns>*</patterns>\n"
    "</action>\n";

QString ThunarActions() {
    return platform::shell::ThunarCustomActionsPath();
}

QString Work(const QString& relative) {
    return QString::fromStdString(tw::test::CurrentHome().work.string()) + u'/' + relative;
}

QString RecordPath() {
    return Work(u"received.txt"_qs);
}

// A stand-in program in a folder whose name needs every kind of quoting; it writes down the
// arguments it was given, one a line, into a file that appears complete.
QString WriteRecorder() {
    const QString path = Work(u"my \"tools\" $HOME `x` \\/record"_qs);
    const QByteArray record = RecordPath().toUtf8();
    // The script writes to a .part file and then renames it. The record therefore appears only
    // when complete, and a reader waiting for it never sees half the lines.
    WriteBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                         ".part' && mv '" + record + ".part' '" + record + "'\n");
    // The owner-only execute bit lets the launchers start the script as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns the whole Exec= line, prefix included, or an empty string when the entry has none.
QString ExecLineOf(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line);
    return {};
}

// Starts the desktop entry for two files as GIO does, and returns what the program received.
QByteArray LaunchedWith(const QString& gio, const QString& entryPath, const QStringList& files) {
    // The old record goes first, so the wait below can only end on this launch's output.
    QFile::remove(RecordPath());
    QProcess::execute(gio, QStringList{u"launch"_qs, entryPath} + files);
    // The started program may still be running when gio returns, so this polls for the record for
    // up to ten seconds.
    tw::test::WaitUntil([] { return QFileInfo::exists(RecordPath()); }, 10000);
    return ReadBytes(RecordPath());
}

class SendTo : public testing::Test {
protected:
    void SetUp() override { tw::test::EnsureApplication(); }

    // Runs CreateShellLink while a watcher collects any message boxes. Every box must carry the
    // program's title, and their texts go back through messages.
    int Create(const QString& target, const QString& description, QStringList* messages) {
        tw::test::ModalWatcher watcher;
        const int result = CreateShellLink(target, kSendToLinkName, description);
        for (const auto& box : watcher.Boxes())
            EXPECT_EQ(box.title, u"Tamblewick"_qs);
        *messages = watcher.Texts();
        return result;
    }
};

TEST_F(SendTo, EachFileManagerHandsTheSelectedFilesToTheProgram) {
    const QString recorder = WriteRecorder();
    QStringList messages;
    EXPECT_EQ(Create(recorder, u"Tamblewick"_qs, &messages), 0);
    EXPECT_TRUE(messages.isEmpty());
    const QStringList files = {Work(u"a b.zip"_qs), Work(u"c'd.rar"_qs)};
    // The recorder prints each argument on its own line, so the expected bytes are the two paths,
    // each followed by a newline, with the space and quote kept.
    const QByteArray expected = (files.join(u'\n') + u'\n').toUtf8();

    // Nautilus runs the script with the selected files as its arguments.
    EXPECT_TRUE(QFileInfo(DataPath(kNautilus)).isExecutable());
    QFile::remove(RecordPath());
    // Run directly, the script must pass its arguments on unchanged.
    EXPECT_EQ(QProcess::execute(DataPath(kNautilus), files), 0);
    EXPECT_EQ(ReadBytes(RecordPath()), expected);

    const QByteArray thunar = ReadBytes(DataPath(kThunar));
    const QByteArray dolphin = ReadBytes(DataPath(kDolphin));
    EXPECT_TRUE(thunar.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(thunar.contains("\nName=Tamblewick\n"));
    EXPECT_TRUE(thunar.contains("\nComment=Tamblewick\n"));
    // The icon that stands beside the program; the entries double the folder's backslash.
    const QString folder = QFileInfo(recorder).absolutePath().replace(u"\\"_qs, u"\\\\"_qs);
    const QByteArray icon = "\nIcon=" + folder.toUtf8() + "/twfileicon.svg\n";
    EXPECT_TRUE(thunar.contains(icon));
    EXPECT_TRUE(dolphin.contains("[Desktop Action sendTo]\nName=Tamblewick" + icon));
    EXPECT_TRUE(dolphin.contains("\nType=Service\n"));
    EXPECT_TRUE(dolphin.contains("\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"));
    EXPECT_TRUE(dolphin.contains("\nMimeType=all/all;\n"));
    EXPECT_TRUE(QFileInfo(DataPath(kDolphin)).isExecutable());
    EXPECT_TRUE(ExecLineOf(thunar).endsWith(u" %F"_qs));
    // Both entries carry the same Exec line, ending in %F for the selected files.
    EXPECT_EQ(ExecLineOf(thunar), ExecLineOf(dolphin));

    const QString gio = QStandardPaths::findExecutable(u"gio"_qs);
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed to run the desktop entries";
    EXPECT_EQ(LaunchedWith(gio, DataPath(kThunar), files), expected);
    // Dolphin's action has the same Exec; GIO runs it from an application entry.
    const QString dolphinAction = Work(u"dolphin-action.desktop"_qs);
    // Dolphin's file is a service menu rather than an application entry, so its Exec line is
    // copied into a minimal application entry that gio can launch.
    WriteBytes(dolphinAction, "[Desktop Entry]\nType=Application\nName=Action\n" +
                                  ExecLineOf(dolphin).toUtf8() + "\n");
    EXPECT_EQ(LaunchedWith(gio, dolphinAction, files), expected);
}

// "Extract with Tamblewick" in each file manager, for archives, handing them over with "/auto".
TEST_F(SendTo, EachFileManagerOffersToExtractArchivesWithTheProgram) {
    const QString recorder = WriteRecorder();
    QStringList messages;
    EXPECT_EQ(Create(recorder, u"Tamblewick"_qs, &messages), 0);
    const QStringList files = {Work(u"a b.zip"_qs), Work(u"c'd.rar"_qs)};
    // The extract actions hand over the files and then /auto, so /auto is the last line recorded.
    const QByteArray expected = (files.join(u'\n') + u"\n/auto\n"_qs).toUtf8();

    EXPECT_TRUE(QFileInfo(DataPath(kNautilusExtract)).isExecutable());
    QFile::remove(RecordPath());
    // The Nautilus extract script must add /auto after the files it receives.
    EXPECT_EQ(QProcess::execute(DataPath(kNautilusExtract), files), 0);
    EXPECT_EQ(ReadBytes(RecordPath()), expected);

    // KDE Frameworks 6 loads only executable service menus.
    const QByteArray dolphin = ReadBytes(DataPath(kDolphinExtract));
    EXPECT_TRUE(QFileInfo(DataPath(kDolphinExtract)).isExecutable());
    EXPECT_TRUE(dolphin.startsWith("[Desktop Entry]\nType=Service\nMimeType=application/zip;"));
    EXPECT_TRUE(dolphin.contains("[Desktop Action extract]\nName=Extract with Tamblewick\n"));
    EXPECT_TRUE(ExecLineOf(dolphin).endsWith(u" %F /auto"_qs));

    const QByteArray nemo = ReadBytes(DataPath(kNemoExtract));
    EXPECT_TRUE(nemo.startsWith("[Nemo Action]\nName=Extract with Tamblewick\n"));
    // Nemo shows the action only with a selection, matched by the four archive extensions.
    EXPECT_TRUE(nemo.contains("\nSelection=notnone\nExtensions=zip;jar;rar;ace;\n"));
    EXPECT_EQ(ExecLineOf(nemo), ExecLineOf(dolphin));

    const QString thunar = QString::fromUtf8(ReadBytes(ThunarActions()));
    EXPECT_TRUE(thunar.contains(u"<name>Extract with Tamblewick</name>"_qs));
    EXPECT_TRUE(thunar.contains(u"<patterns>*.zip;*.jar;*.rar;*.ace</patterns>"_qs));
    // Thunar puts each file, quoted for the shell, in the place of %F and runs the command.
    QXmlStreamReader xml(thunar);
    QString command;
    // Each command element overwrites the one before, so the command kept is the last in the file.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"command"_qs)
            command = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    QStringList quoted;
    for (const QString& file : files)
        quoted << u'\'' + QString(file).replace(u"'"_qs, u"'\\''"_qs) + u'\'';
    QFile::remove(RecordPath());
    // sh -c undoes that quoting, so the recorder must see the paths exactly as they are.
    QProcess::execute(u"sh"_qs, {u"-c"_qs, command.replace(u"%F"_qs, quoted.join(u' '))});
    EXPECT_EQ(ReadBytes(RecordPath()), expected);

    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_qs);
    if (!validator.isEmpty()) {
        // Runs only where the validator is installed; the Thunar launcher must pass it.
        EXPECT_EQ(QProcess::execute(validator, {DataPath(kThunar)}), 0);
    }
    const QString gio = QStandardPaths::findExecutable(u"gio"_qs);
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed to run the desktop entries";
    const QString action = Work(u"extract-action.desktop"_qs);
    WriteBytes(action, "[Desktop Entry]\nType=Application\nName=Action\n" +
                           ExecLineOf(dolphin).toUtf8() + "\n");
    EXPECT_EQ(LaunchedWith(gio, action, files), expected);
}

TEST_F(SendTo, ExecQuotesTheProgramAsTheDesktopEntryRulesAsk) {
    struct Case {
        QString target;
        QByteArray exec; // as the file stores it
    };
    const Case cases[] = {
        {u"/opt/tw/tamblewick"_qs, R"(Exec="/opt/tw/tamblewick" %F)"},
        {u"/opt/my tools/tw"_qs, R"(Exec="/opt/my tools/tw" %F)"},
        {u"/opt/100%/tw"_qs, R"(Exec="/opt/100%%/tw" %F)"},
        {u"/opt/\"q\" $x `y`/tw"_qs, R"(Exec="/opt/\\"q\\" \\$x \\`y\\`/tw" %F)"},
        {u"/opt/back\\slash/tw"_qs, R"(Exec="/opt/back\\\\slash/tw" %F)"},
    };
    for (const Case& c : cases) {
        QStringList messages;
        EXPECT_EQ(Create(c.target, u"Tamblewick"_qs, &messages), 0);
        EXPECT_EQ(ExecLineOf(ReadBytes(DataPath(kThunar))).toUtf8(), c.exec);
    }
}

TEST_F(SendTo, RewritingAndRemovingTouchOnlyOurLaunchers) {
    const QStringList others = {u"Thunar/sendto/other.desktop"_qs, u"nautilus/scripts/Other"_qs,
                                u"kio/servicemenus/other.desktop"_qs};
    for (const QString& other : others)
        WriteBytes(DataPath(other), "someone else's\n");
    // An older launcher of ours is already there; Create replaces it.
    WriteBytes(DataPath(kThunar), "an old launcher\n");
    const QByteArray thunarBefore = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" +
                                    kOtherThunarAction + "</actions>\n";
    WriteBytes(ThunarActions(), thunarBefore);

    QStringList messages;
    EXPECT_EQ(Create(u"/opt/tw/tamblewick"_qs, u"Tamblewick"_qs, &messages), 0);
    const QByteArray first = ReadBytes(DataPath(kThunar));
    EXPECT_TRUE(first.contains("Exec=\"/opt/tw/tamblewick\" %F\n"));
    const QByteArray firstActions = ReadBytes(ThunarActions());
    EXPECT_EQ(Create(u"/opt/tw/tamblewick"_qs, u"Tamblewick"_qs, &messages), 0);
    // A second Create gives the same bytes, so repeating it changes nothing.
    EXPECT_EQ(ReadBytes(DataPath(kThunar)), first);
    EXPECT_EQ(ReadBytes(ThunarActions()), firstActions);
    EXPECT_TRUE(firstActions.contains(kOtherThunarAction));
    // The extract action appears once, not once per Create.
    EXPECT_EQ(firstActions.count("<unique-id>tamblewick-extract</unique-id>"), 1);

    // The counts take in the others' files. Thunar holds other plus ours, while nautilus and kio
    // each hold the other file plus our two launchers.
    for (const auto& [folder, count] : {std::pair{u"Thunar/sendto"_qs, 2},
                                        {u"nautilus/scripts"_qs, 3},
                                        {u"kio/servicemenus"_qs, 3}})
        EXPECT_EQ(QDir(DataPath(folder)).entryList(QDir::Files | QDir::Hidden).size(), count)
            << folder.toStdString();
    RemoveShellLink(kSendToLinkName);
    for (const QString& path : platform::shell::SendToLinkPaths(kSendToLinkName))
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& other : others)
        EXPECT_EQ(ReadBytes(DataPath(other)), "someone else's\n");
    // Removal restores the actions file to its exact earlier bytes, the other action included.
    EXPECT_EQ(ReadBytes(ThunarActions()), thunarBefore);
}

TEST_F(SendTo, FailuresShowTheirMessagesAndTheResultSaysSo) {
    QStringList messages;
    // A bare name without a folder is refused with the SetPath message and a negative result, and
    // no launcher is left.
    EXPECT_LT(Create(u"tamblewick"_qs, u"Tamblewick"_qs, &messages), 0);
    EXPECT_EQ(messages, QStringList(u"SetPath failed!"_qs));
    EXPECT_FALSE(QFileInfo::exists(DataPath(kThunar)));

    // A description over two lines is only a warning. The result stays 0, and the launcher is
    // written without a Comment line.
    EXPECT_EQ(Create(u"/opt/tw/tamblewick"_qs, u"two\nlines"_qs, &messages), 0);
    EXPECT_EQ(messages, QStringList(u"SetDescription failed!"_qs));
    EXPECT_FALSE(ReadBytes(DataPath(kThunar)).contains("Comment="));

    // A data folder that cannot exist: its parent is a file.
    WriteBytes(Work(u"plain-file"_qs), "x");
    qputenv("XDG_DATA_HOME", Work(u"plain-file/data"_qs).toUtf8());
    // With the data home under a plain file, creation fails with a negative result and its own
    // message.
    EXPECT_LT(Create(u"/opt/tw/tamblewick"_qs, u"Tamblewick"_qs, &messages), 0);
    EXPECT_EQ(messages, QStringList(u"Could not create shell link!"_qs));
}

} // namespace
