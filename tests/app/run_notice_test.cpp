// The notification that sums up a run nobody watched, on a session bus of the test's own with a
// notification service that records what it is asked to show.
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "archives/archive_list.h"
#include "history/archive_outcome.h"
#include "history/history_list.h"
#include "platform/shell.h"
#include "reporting/run_state.h"
#include "support/fixtures.h"
#include "support/temp_home.h"
#include "support/zip_fixtures.h"
#include "ui_support/ui_test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVariantMap>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace ids;

namespace {

// The well-known bus name and object path of the desktop notification service, which the recorder
// takes for itself on the test's bus.
const QString kService = u"org.freedesktop.Notifications"_qs;
const QString kPath = u"/org/freedesktop/Notifications"_qs;

// Exported on the test's bus under the notification interface name, it keeps every Notify call
// instead of showing anything.
class RecordingService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Shown> shown;

public slots:
    // The arguments follow the notification specification's order: application name, id to
    // replace, icon, summary, body, actions, hints and timeout. Only the shown parts are kept.
    // Returning the count makes the first notification's id 1, the id the action signals later
    // name.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        shown.push_back({summary, body, actions, hints});
        return static_cast<uint>(shown.size());
    }
};

class RunNoticeTest : public testing::Test {
protected:
    // Starts a private session bus; --print-address=1 writes its address to standard output, read
    // as the first line. If the daemon fails to start or prints nothing within 10 seconds,
    // address_ stays empty and every fixture test skips.
    static void SetUpTestSuite() {
        bus_ = new QProcess;
        bus_->start(u"dbus-daemon"_qs, {u"--session"_qs, u"--nofork"_qs, u"--print-address=1"_qs});
        if (!bus_->waitForStarted() || !bus_->waitForReadyRead(10000))
            return;
        address_ = QString::fromUtf8(bus_->readLine()).trimmed();
        // Before anything of Qt's opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    static void TearDownTestSuite() {
        bus_->kill();
        bus_->waitForFinished();
        delete bus_;
    }

    void SetUp() override {
        if (address_.isEmpty())
            GTEST_SKIP() << "dbus-daemon cannot be started";
        tw::test::EnsureApplication();
        tw::test::MarkNotFirstStart();
        WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Current Directory"_qs, 1);
        // Opened URLs are recorded in place of opening them, so the folder action can be checked.
        platform::shell::SetOpenRecorder([this](const QUrl& url) { opened << url; });
    }
    void TearDown() override {
        platform::shell::SetOpenRecorder(nullptr);
        // Only a test that served notifications unregisters; the others still hold the placeholder
        // connection.
        if (registered_) {
            service_.unregisterObject(kPath);
            service_.unregisterService(kService);
        }
    }

    void ServeNotifications() {
        // A connection of its own, apart from the application's, so the program reaches the
        // recorder as an outside service and the signals sent through it come from the name's
        // owner.
        service_ = QDBusConnection::connectToBus(address_, u"recorder"_qs);
        ASSERT_TRUE(service_.registerService(kService));
        ASSERT_TRUE(service_.registerObject(kPath, &recorder, QDBusConnection::ExportAllSlots));
        registered_ = true;
    }

    // A run of a good and a damaged archive with the window minimised.
    std::unique_ptr<MainDialog> RunMinimised() {
        auto dialog = std::make_unique<MainDialog>(QStringList());
        dialog->Start();
        const fs::path work = tw::test::CurrentHome().work;
        tw::test::WriteZip(work / "good.zip", {{"a.txt", "a"}});
        // Plain text under a .zip name, so its run ends as not an archive, giving a tally of one
        // extracted and one failed.
        tw::test::WriteFile(work / "junk.zip", "no archive");
        for (const char* name : {"good.zip", "junk.zip"})
            AddToArchiveList(QString::fromStdString((work / name).string()), dialog->ArchiveList());
        // Minimised before the run starts, so nobody is watching it.
        dialog->showMinimized();
        dialog->findChild<QPushButton*>(QString::number(IDC_EXTRACT_ALL))->click();
        // EXPECT rather than ASSERT: on a 30-second timeout the dialog is still returned.
        EXPECT_TRUE(tw::test::WaitUntil([] { return !RunInProgress; }, 30000));
        return dialog;
    }

    static inline QProcess* bus_ = nullptr;
    static inline QString address_;
    // A placeholder named connection until ServeNotifications replaces it.
    QDBusConnection service_{u"none"_qs};
    bool registered_ = false;
    RecordingService recorder;
    QList<QUrl> opened;
};

// The counts follow a fixed order of kinds, not the order they were added: two missing volumes
// added first still come after the one damaged archive. Each kind appears only when its count is
// non-zero, and "archive" and "missing volume" take a plural past one.
TEST(RunTally, SumsUpARunInOneSentence) {
    const std::pair<std::vector<ArchiveStatus>, const char*> cases[] = {
        {{ArchiveStatus::Ok}, "1 archive: 1 extracted"},
        {{ArchiveStatus::Ok, ArchiveStatus::WrongPassword, ArchiveStatus::Ok},
         "3 archives: 2 extracted, 1 wrong password"},
        {{ArchiveStatus::MissingVolume, ArchiveStatus::MissingVolume, ArchiveStatus::Damaged},
         "3 archives: 1 damaged, 2 missing volumes"},
        {{ArchiveStatus::NotAnArchive, ArchiveStatus::Canceled},
         "2 archives: 1 not an archive, 1 canceled"},
    };
    for (const auto& [statuses, sentence] : cases) {
        RunTally tally;
        for (ArchiveStatus status : statuses)
            tally.Add(status);
        EXPECT_EQ(tally.Summary(), QString::fromUtf8(sentence));
    }
}

// Messages that give no cause, such as an existing file or skipped files, leave the status Ok. The
// first one that names a cause decides: "Cannot find archive" before "Invalid password" gives
// MissingVolume, and "Invalid password" before "CRC failed" gives WrongPassword. Every message is
// kept in Errors either way.
TEST(ArchiveOutcome, TheFirstErrorThatSaysWhyTheArchiveFailedDecides) {
    const std::pair<QStringList, ArchiveStatus> cases[] = {
        {{}, ArchiveStatus::Ok},
        {{"File already exists", "Skipped Files", "Matched masks not to extract"},
         ArchiveStatus::Ok},
        {{"File already exists", "Invalid password", "CRC failed"}, ArchiveStatus::WrongPassword},
        {{"Password required"}, ArchiveStatus::WrongPassword},
        {{"Cannot find archive", "Invalid password"}, ArchiveStatus::MissingVolume},
        {{"Not a valid archive"}, ArchiveStatus::NotAnArchive},
        {{"skipping: x.bin unsupported compression method 99"}, ArchiveStatus::Unsupported},
        {{"Unknown compression method: x.bin", "Skipped Files"}, ArchiveStatus::Unsupported},
        {{"Unknown error, nothing extracted"}, ArchiveStatus::Damaged},
    };
    for (const auto& [messages, status] : cases) {
        ArchiveOutcome outcome;
        outcome.Start(u"/a.zip"_qs, u"/out/"_qs);
        for (const QString& message : messages)
            outcome.AddError(u"x"_qs, message);
        outcome.End(false);
        EXPECT_EQ(outcome.Status(), status) << messages.join(u", "_qs).toStdString();
        EXPECT_EQ(outcome.Errors().size(), static_cast<std::size_t>(messages.size()));
    }
}

TEST_F(RunNoticeTest, ARunNobodyWatchedIsSummedUpAndItsActionsWork) {
    ServeNotifications();
    const auto dialog = RunMinimised();
    ASSERT_TRUE(tw::test::WaitUntil([&] { return !recorder.shown.empty(); }, 10000));
    ASSERT_EQ(recorder.shown.size(), 1u);
    // The summary is the program's name; the body is the tally of the minimised run.
    EXPECT_EQ(recorder.shown[0].summary, u"Tamblewick");
    EXPECT_EQ(recorder.shown[0].body, u"2 archives: 1 extracted, 1 not an archive");
    // Actions come as pairs of key and label.
    EXPECT_EQ(recorder.shown[0].actions,
              QStringList({"open-folder", "Open Folder", "show-history", "Show History"}));
    // The packaged entry's name, which is also the window's app id.
    EXPECT_EQ(recorder.shown[0].hints.value(u"desktop-entry"_qs).toString(),
              u"net.tamblewick.tamblewick"_qs);
    EXPECT_EQ(QGuiApplication::desktopFileName(), u"net.tamblewick.tamblewick"_qs);

    for (const char* action : {"open-folder", "show-history"}) {
        // Plays the notification server's part: ActionInvoked for id 1, the id Notify returned,
        // once for each action.
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, u"ActionInvoked"_qs);
        signal << 1u << QString::fromLatin1(action);
        service_.send(signal);
    }
    // Show History restores the window and shows the history view; Open Folder asks the shell once
    // for the work folder, with a trailing slash.
    ASSERT_TRUE(tw::test::WaitUntil([&] { return !dialog->isMinimized(); }, 10000));
    EXPECT_FALSE(dialog->History().isHidden());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(),
              QString::fromStdString(tw::test::CurrentHome().work.string()) + u'/');
}

TEST_F(RunNoticeTest, NothingIsShownWhenTurnedOffAndNothingFailsWithoutAService) {
    // The first run has notifications turned off while the recorder serves. The second has them on
    // while no service owns the name, so the call cannot reach anyone. Neither may record a
    // notification, and the short wait lets a late call arrive before the check.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Run Notification"_qs, 0);
    ServeNotifications();
    RunMinimised();
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Run Notification"_qs, 1);
    service_.unregisterService(kService);
    RunMinimised();
    QTest::qWait(300);
    EXPECT_TRUE(recorder.shown.empty());
}

} // namespace

#include "run_notice_test.moc"
