/*
 * Tests the update check against a loopback HTTP server. Check runs RunUpdateCheck on a thread of
 * its own while the test thread waits, and the fixture's recorder collects the history lines that
 * the check reports. ModalWatcher captures any message boxes, and the shell open recorder collects
 * the URLs that would be opened. The cases cover the verdict drawn from the version file, checks
 * that get no usable answer, answers far larger than needed, stopping a check through a stop
 * token, the registry setting that replaces the server address, and checks started from the main
 * window's menu.
 */
#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "auxiliary/update_check.h"
#include "auxiliary/update_check_fetch.h"
#include "auxiliary/update_check_threads.h"
#include "history/history_list.h"
#include "platform/shell.h"
#include "platform/ui_thread.h"
#include "settings/settings_store.h"
#include "support/report_recorder.h"
#include "ui_support/ui_test_support.h"
#include "update_check/test_http_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>
#include <stop_token>
#include <thread>

// Readable failure messages for the history lines.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using tw::test::ModalWatcher;
using tw::test::TestHttpServer;

namespace {

// Each report reaches the recorder with the "item|||" prefix; the current version is taken to be
// 2.70 throughout.
const QString kChecking = u"item|||Checking for the latest version of Tamblewick"_qs;
const QString kCurrent = u"item|||CurrentVersion: 2.70"_qs;
const QString kLatest = u"item|||You have the latest version of Tamblewick"_qs;
const QString kDownload = u"item|||You need to download the latest version of Tamblewick!"_qs;
const QString kNoConnection = u"item|||Error connecting to internet!"_qs;
// The exact text of the question box, tab and blank line included.
const QString kQuestion =
    u"A newer version of Tamblewick has been found on the internet.\t\n\nDownload Now?"_qs;

// The checks go through the system's proxy settings; a proxy named in the environment of the
// test run must not stand between them and the loopback server.
class DirectConnections : public testing::Environment {
public:
    // Both spellings of each variable are cleared, and loopback is exempted, so that no proxy
    // stands between the check and the test server.
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(name);
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
    }
};
// Registering at namespace scope makes gtest run SetUp before any test; gtest owns the environment
// from then on.
testing::Environment* const kDirectConnections =
    testing::AddGlobalTestEnvironment(new DirectConnections);

// Stops a check from the UI thread the moment the check reports `line`.
class StoppingRecorder : public tw::test::ReportRecorder {
public:
    StoppingRecorder(QString line, std::stop_source stop)
        : line_(std::move(line)), stop_(std::move(stop)) {}

    platform::LRESULT WindowProc(unsigned message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        // The base call runs first so that the new line is already in Messages when it is
        // compared.
        const platform::LRESULT result = ReportRecorder::WindowProc(message, wParam, lParam);
        if (Messages().last() == line_)
            stop_.request_stop();
        return result;
    }

private:
    QString line_;
    std::stop_source stop_;
};

class UpdateCheck : public testing::Test {
protected:
    void SetUp() override {
        tw::test::EnsureApplication();
        // Shell opens are recorded instead of performed; TearDown removes the recorder so that no
        // later test writes into a destroyed fixture.
        platform::shell::SetOpenRecorder([this](const QUrl& url) { opened << url.toString(); });
    }
    void TearDown() override { platform::shell::SetOpenRecorder({}); }

    // One check on a thread of its own while this thread serves its reports and dialogs.
    QStringList Check(const QString& address,
                      std::chrono::milliseconds timeout = kUpdateCheckTimeout,
                      std::stop_token stop = {}) {
        // Clearing first makes the returned list hold only this check's lines.
        recorder.Clear();
        std::atomic<bool> done = false;
        // The thread captures by reference, so the join before returning keeps `address`, `stop`
        // and `done` alive for it.
        std::thread check([&] {
            RunUpdateCheck(address, timeout, stop);
            platform::MarkFinished(done);
        });
        // A check that takes more than 15 seconds fails here, but the join still waits for it.
        EXPECT_TRUE(tw::test::WaitUntil([&] { return done.load(); }, 15000));
        check.join();
        return recorder.Messages();
    }

    tw::test::ReportRecorder recorder;
    QStringList opened;
};

TEST_F(UpdateCheck, DecidesByTheFirstLineOfTheVersionFile) {
    struct Case {
        QByteArray answer;
        QStringList after; // the lines after the two starting ones
        bool question;
    };
    const QByteArray htmlPage = "<html><head><title>404 Not Found</title></head></html>\n";
    // The cases show that only the first line of the body counts: "2.71" and "2.7" lead to the
    // offer, "2.70" and "12.70" do not, a line like "<2.70>" is an error, and an empty body adds
    // no line at all.
    const Case cases[] = {
        {TestHttpServer::Response("2.70\n"), {"item|||LatestVersion: 2.70", kLatest}, false},
        {TestHttpServer::Response("2.71\n"), {"item|||LatestVersion: 2.71", kDownload}, true},
        {TestHttpServer::Response("2.7"), {"item|||LatestVersion: 2.7", kDownload}, true},
        {TestHttpServer::Response("12.70"), {"item|||LatestVersion: 12.70", kLatest}, false},
        {TestHttpServer::Response("Version 2.70 (stable)\r\n3.00\n"),
         {"item|||LatestVersion: Version 2.70 (stable)", kLatest},
         false},
        {TestHttpServer::Response("<2.70>\n"),
         {"item|||LatestVersion: <2.70>", "item|||Error. Try again later."},
         false},
        {TestHttpServer::Response(htmlPage, 404),
         {"item|||LatestVersion: " + QString::fromUtf8(htmlPage.trimmed()),
          "item|||Error. Try again later."},
         false},
        {TestHttpServer::Response(""), {}, false},
        {TestHttpServer::Response("", 404), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        TestHttpServer server(c.answer);
        ModalWatcher watcher;
        // Every box is answered No, so nothing may be opened.
        watcher.AnswerWith(QMessageBox::No);
        EXPECT_EQ(Check(server.Address()), QStringList({kChecking, kCurrent}) + c.after);
        ASSERT_EQ(watcher.Boxes().size(), c.question ? 1 : 0);
        if (c.question) {
            EXPECT_EQ(watcher.Boxes()[0].title, u"Tamblewick"_qs);
            EXPECT_EQ(watcher.Boxes()[0].text, kQuestion);
            EXPECT_EQ(watcher.Boxes()[0].icon, QMessageBox::Question);
            EXPECT_EQ(watcher.Boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
        EXPECT_TRUE(opened.isEmpty()) << "No opens nothing";
        ASSERT_EQ(server.Requests().size(), 1);
        // Exactly one request, for the English version file, carrying the program's User-Agent.
        EXPECT_TRUE(server.Requests()[0].startsWith("GET /en/latest.txt HTTP/1.1\r\n"));
        EXPECT_TRUE(server.Requests()[0].contains("\r\nUser-Agent: Tamblewick\r\n"));
    }
}

TEST_F(UpdateCheck, YesOpensTheDownloadBelowTheServerAddress) {
    TestHttpServer server(TestHttpServer::Response("2.71\n"));
    QTimer answerYes;
    // Every 10 ms, while Check waits, this clicks Yes on the active modal message box, if there is
    // one.
    QObject::connect(&answerYes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answerYes.start(10);
    EXPECT_EQ(Check(server.Address()),
              QStringList({kChecking, kCurrent, "item|||LatestVersion: 2.71", kDownload}));
    // The download path is appended to the server address, which ends in a slash.
    EXPECT_EQ(opened, QStringList{server.Address() + "en/tamblewick.exe"});
}

TEST_F(UpdateCheck, WithoutAnAnswerReportsExactlyThreeLines) {
    const QStringList failed = {kChecking, kCurrent, kNoConnection};
    // Neither an address with no listener nor text that is not an address yields more than the
    // three lines.
    EXPECT_EQ(Check(tw::test::AddressWithoutServer()), failed) << "nothing listens";
    EXPECT_EQ(Check(u"no address at all"_qs), failed);

    TestHttpServer closes; // accepts and closes without a byte
    EXPECT_EQ(Check(closes.Address()), failed);

    TestHttpServer silent({}, true);
    EXPECT_EQ(Check(silent.Address(), std::chrono::milliseconds(300)), failed)
        << "a server that never answers";

    // The body never reaches a line end, so the 300 ms timeout ends the check.
    TestHttpServer trickles("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", true, 50);
    EXPECT_EQ(Check(trickles.Address(), std::chrono::milliseconds(300)), failed)
        << "a first line that never ends";

    // "2.7" with no line end and then silence must not be taken as a version.
    TestHttpServer stops("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n2.7", true);
    EXPECT_EQ(Check(stops.Address(), std::chrono::milliseconds(300)), failed)
        << "a line cut off by silence is no answer";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheck, ReadsOnlyTheStartOfAHugeAnswer) {
    // Both answers promise far more than they send and then fall silent: waiting for the rest
    // would end in the timeout and its error line.
    const QByteArray huge = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n";
    // The first line is complete long before the promised length arrives, so the verdict comes
    // without waiting for the timeout.
    TestHttpServer firstLine(huge + "2.70\n" + QByteArray(256 * 1024, 'x'), true);
    EXPECT_EQ(Check(firstLine.Address(), std::chrono::seconds(3)),
              QStringList({kChecking, kCurrent, "item|||LatestVersion: 2.70", kLatest}));

    // A line with no end is cut at kFirstLineLimit characters, reported, and then followed by the
    // error line.
    TestHttpServer endlessLine(huge + QByteArray(256 * 1024, '<'), true);
    EXPECT_EQ(
        Check(endlessLine.Address(), std::chrono::seconds(3)),
        QStringList({kChecking, kCurrent, "item|||LatestVersion: " + QString(kFirstLineLimit, u'<'),
                     "item|||Error. Try again later."}));
}

TEST_F(UpdateCheck, AStoppedCheckEndsAtOnceWithoutAnotherWord) {
    // With an hour to wait, only the stop can end these checks.
    const std::chrono::hours patient(1);
    struct Case {
        const char* server;
        QByteArray answer;
        int trickleMs;
    };
    const Case cases[] = {
        {"silent", {}, 0},
        {"trickling", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", 20},
        {"cut off before the line end", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n2.71", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        TestHttpServer server(c.answer, true, c.trickleMs);
        ModalWatcher watcher;
        std::stop_source stop;
        QTimer stopOnceAsked;
        // The stop is requested only once the server has seen the request, so it arrives while the
        // check is waiting for the answer.
        QObject::connect(&stopOnceAsked, &QTimer::timeout, [&] {
            if (!server.Requests().isEmpty())
                stop.request_stop();
        });
        stopOnceAsked.start(5);
        EXPECT_EQ(Check(server.Address(), patient, stop.get_token()),
                  QStringList({kChecking, kCurrent}));
        EXPECT_TRUE(stop.stop_requested());
        EXPECT_TRUE(watcher.Boxes().isEmpty());
    }

    TestHttpServer newer(TestHttpServer::Response("2.71\n"));
    ModalWatcher watcher;
    std::stop_source before;
    // A stop requested before the check starts means no lines at all and no request sent.
    before.request_stop();
    EXPECT_EQ(Check(newer.Address(), patient, before.get_token()), QStringList())
        << "stopped before it began";
    EXPECT_TRUE(newer.Requests().isEmpty());

    std::stop_source atTheOffer;
    // The stop comes on the UI thread the moment kDownload arrives, so the check must not go on to
    // ask the question.
    StoppingRecorder stopsAtTheOffer(kDownload, atTheOffer);
    Check(newer.Address(), patient, atTheOffer.get_token());
    EXPECT_EQ(stopsAtTheOffer.Messages(),
              QStringList({kChecking, kCurrent, "item|||LatestVersion: 2.71", kDownload}));
    EXPECT_TRUE(watcher.Boxes().isEmpty()) << "stopped between the verdict and the question";
}

TEST_F(UpdateCheck, TheServerAddressIsABuildSettingThatTheRegistryReplaces) {
    // With no registry value, the address is the build-time TW_UPDATE_SERVER.
    EXPECT_EQ(UpdateServerAddress(), QStringLiteral(TW_UPDATE_SERVER));
    TestHttpServer server(TestHttpServer::Response("2.70\n"));
    // The registry value lacks the trailing slash, and UpdateServerAddress still returns the
    // address with it.
    const QString withoutSlash = server.Address().chopped(1);
    WriteString(HKEY_LOCAL_MACHINE, kProgramKey, u"Update Server"_qs, withoutSlash);
    EXPECT_EQ(UpdateServerAddress(), server.Address());

    const QStringList lines = {kChecking, kCurrent, "item|||LatestVersion: 2.70", kLatest};
    // StartUpdateCheck runs by itself, so the test waits for all four lines before it ends the
    // checks.
    StartUpdateCheck();
    EXPECT_TRUE(tw::test::WaitUntil([&] { return recorder.Messages().size() == lines.size(); }));
    EndUpdateChecks();
    EXPECT_EQ(recorder.Messages(), lines);

    // Ending the checks once does not stop the ones started later.
    recorder.Clear();
    StartUpdateCheck();
    EXPECT_TRUE(tw::test::WaitUntil([&] { return recorder.Messages().size() == lines.size(); }));
    EndUpdateChecks();
    EXPECT_EQ(recorder.Messages(), lines);
}

TEST(UpdateCheckFromWindowMenu, ShowsTheHistoryAndFillsIt) {
    tw::test::EnsureApplication();
    tw::test::MarkNotFirstStart();
    TestHttpServer server(TestHttpServer::Response("2.70\n"));
    WriteString(HKEY_LOCAL_MACHINE, kProgramKey, u"Update Server"_qs, server.Address());
    // The history shows the lines without the "item|||" prefix.
    const QStringList rows = {u"Checking for the latest version of Tamblewick"_qs,
                              u"CurrentVersion: 2.70"_qs, u"LatestVersion: 2.70"_qs,
                              u"You have the latest version of Tamblewick"_qs};

    auto dialog = std::make_unique<MainDialog>(QStringList());
    dialog->Start();
    dialog->WindowMenu().ActionFor(ids::IDM_CHECKVERSION)->trigger();
    EXPECT_TRUE(dialog->History().isVisible());
    const auto shown = [&dialog] {
        QStringList texts;
        for (int row = 0; row < dialog->History().ItemCount(); ++row)
            texts << dialog->History().ItemText(row, 0);
        return texts;
    };
    EXPECT_TRUE(tw::test::WaitUntil([&] { return shown().size() == rows.size(); }));
    EXPECT_EQ(shown(), rows);
}

TEST(UpdateCheckFromWindowMenu, ClosingTheWindowEndsAWaitingCheckAtOnce) {
    tw::test::EnsureApplication();
    tw::test::MarkNotFirstStart();
    TestHttpServer silent({}, true);
    WriteString(HKEY_LOCAL_MACHINE, kProgramKey, u"Update Server"_qs, silent.Address());
    ModalWatcher watcher;
    auto dialog = std::make_unique<MainDialog>(QStringList());
    dialog->Start();
    dialog->WindowMenu().ActionFor(ids::IDM_CHECKVERSION)->trigger();
    // Waiting for the request ensures the check is already waiting on the silent server when the
    // window closes.
    EXPECT_TRUE(tw::test::WaitUntil([&silent] { return !silent.Requests().isEmpty(); }));

    QElapsedTimer closing;
    closing.start();
    // Destroying the dialog must end the waiting check quickly: under half of kUpdateCheckTimeout.
    dialog.reset();
    // Waiting out the silence would take the whole timeout.
    EXPECT_LT(closing.elapsed(), kUpdateCheckTimeout.count() / 2);
    EXPECT_TRUE(watcher.Boxes().isEmpty());
}

} // namespace
