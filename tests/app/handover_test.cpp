// Two real copies of the program sharing one settings store and one temporary folder.
#include "app/startup.h"
#include "platform/instance_channel.h"
#include "platform/path_bytes.h"
#include "platform/registry.h"
#include "platform/shell_link.h"
#include "settings/send_to_link.h"
#include "settings/settings_store.h"
#include "support/core_application.h"
#include "support/fixtures.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// LoadOnRun holds the list a copy saves at close, with the count under "0" and the paths under "1"
// upward. AddItem holds forwarded paths until a running copy takes them, and a path is still there
// after a failed hand-over.
const QString kSavedList = kProgramKey + u"\\LoadOnRun"_qs;
const QString kForwarding = kProgramKey + u"\\AddItem"_qs;

// The program under test and the store's command-line tool both come from the test binary folder.
QString Program() {
    return QString::fromStdString((tw::test::BinDir() / "tamblewick").string());
}

QString RegTool() {
    return QString::fromStdString((tw::test::BinDir() / "tamblewick-reg").string());
}

// Path of a name inside the current temporary home's work folder; an empty name gives the folder
// itself, used as a working directory.
QString Work(const QString& name) {
    return QString::fromStdString((tw::test::CurrentHome().work / name.toStdString()).string());
}

// `display`, when given, is the X display the copy believes it shows its window on.
void Start(QProcess& process, const QStringList& arguments, const QString& program = Program(),
           const QString& display = {}) {
    // Every copy runs on the offscreen platform, so no real screen is needed. A given display
    // replaces DISPLAY and drops WAYLAND_DISPLAY, so the copy goes by that X display alone. The
    // ASSERT below only returns from this helper, not from the calling test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    if (!display.isEmpty()) {
        environment.insert(u"DISPLAY"_qs, display);
        environment.remove(u"WAYLAND_DISPLAY"_qs);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted());
}

// Every saved list in these tests starts with this archive, unless the test marks the first start
// as already done.
QString Sample() {
    return QString::fromStdString((tw::test::BinDir() / "testarchive.zip").string());
}

// The list the running copy saved when it closed, in order.
QStringList SavedList() {
    QStringList saved;
    // A missing count reads as 0, which gives an empty list.
    const std::uint32_t count = ReadDword(HKEY_LOCAL_MACHINE, kSavedList, u"0"_qs, 0);
    for (std::uint32_t i = 1; i <= count; ++i)
        saved << ReadString(HKEY_LOCAL_MACHINE, kSavedList, QString::number(i), {});
    return saved;
}

// A second copy, run until it ends by itself.
void RunSecond(const QStringList& arguments, const QString& folder = {},
               const QString& program = Program()) {
    // folder becomes the working directory that relative arguments resolve against. The copy must
    // end by itself within 15 s with exit code 0.
    QProcess second;
    second.setWorkingDirectory(folder);
    Start(second, arguments, program);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
}

// Polls every 50 ms until RunningCopyExists reports a copy for the current title, or gives up
// after the timeout; callers check the result.
bool WaitForChannel(int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (platform::instance::RunningCopyExists(WindowTitle()))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// "First Load" reads 0 once the first start's list filling has written it. The default of 1 makes
// a missing value count as not yet written.
bool WaitForFirstStartWritten(int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"First Load"_qs, 1) == 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The saved lists checked afterwards are written when a copy closes, so the copy must end normally
// after SIGTERM and not crash.
void Terminate(QProcess& process) {
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

QString ChannelPath() {
    return platform::instance::ChannelPath(WindowTitle());
}

// A socket file at the channel's place: listening (but never answering) or left behind.
int BindChannel(bool listening) {
    // Binds a Unix socket at the channel path with no program behind it. When listening,
    // connections are accepted by the kernel but never answered. When not listening and then
    // closed, only a leftover socket file remains. The caller owns the descriptor and must close
    // it.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = ChannelPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), 100));
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening)
        listen(fd, 4);
    return fd;
}

// The values of `key` as a fresh process reads them from the store: name and data text.
QMap<QString, QString> ValuesSeenByANewProcess(const QString& key) {
    // Runs the store tool's query in a separate process, so the values are the ones a process that
    // did not write them reads. Each output line of three fields split by four blanks gives a name
    // and its data; other lines are skipped.
    QProcess query;
    query.start(RegTool(), {u"query"_qs, key});
    EXPECT_TRUE(query.waitForFinished(15000));
    QMap<QString, QString> values;
    for (const QString& line : QString::fromUtf8(query.readAllStandardOutput()).split(u'\n')) {
        const QStringList fields = line.trimmed().split(u"    "_qs);
        if (fields.size() == 3)
            values.insert(fields.at(0), fields.at(2));
    }
    return values;
}

class HandOverTest : public testing::Test {
protected:
    // QProcess and the local socket classes used by these tests need a Qt core application to
    // exist.
    void SetUp() override { tw::test::EnsureCoreApplication(); }
};

// The second copy must end, leave no forwarding key behind, and have its paths added to the first
// copy's list. The expected order is the sample, then the handed-over paths in reverse of the
// order given.
TEST_F(HandOverTest, SecondCopyHandsItsPathsToTheFirstAndEnds) {
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForChannel());

    RunSecond({Work("a b.zip"), Work("c.zip")});
    EXPECT_FALSE(platform::registry::KeyExists(HKEY_LOCAL_MACHINE, kForwarding.toStdString()));

    Terminate(first);
    EXPECT_EQ(SavedList(), QStringList({Sample(), Work("c.zip"), Work("a b.zip")}));
}

// Linux names are bytes, quotes and ";" included; QProcess would pass them as UTF-8, the shell
// passes them as they are.
TEST_F(HandOverTest, NamesArriveWithTheirQuotesAndBytes) {
    // The raw-byte name is stored in a file called "name" and inserted by the shell, so its bytes
    // reach the program without being converted to UTF-8. The other two names go through QProcess
    // and carry the quote, the ';' and the blanks.
    const std::string work = tw::test::CurrentHome().work.string() + "/";
    for (const char* name : {"q\"uote.zip", "semi;colon \" \".zip", "latin\xe9\xff.zip"})
        tw::test::WriteFile(work + name, "x");
    tw::test::WriteFile(work + "name", "latin\xe9\xff.zip");
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForChannel());

    // With sh -c, the first argument after the script becomes $0, so exec runs Program(). The
    // working directory is the work folder, which both $PWD and cat rely on.
    RunSecond({u"-c"_qs, uR"sh(exec "$0" "$1" "$2" "$PWD/$(cat name)")sh"_qs, Program(),
               Work(u"q\"uote.zip"_qs), Work(u"semi;colon \" \".zip"_qs)},
              Work({}), u"/bin/sh"_qs);

    Terminate(first);
    // Read with ReadPath and compared as byte strings, so a name with raw bytes must match
    // exactly.
    std::vector<std::string> saved;
    const std::uint32_t count = ReadDword(HKEY_LOCAL_MACHINE, kSavedList, u"0"_qs, 0);
    for (std::uint32_t i = 1; i <= count; ++i)
        saved.push_back(
            platform::PathBytes(ReadPath(HKEY_LOCAL_MACHINE, kSavedList, QString::number(i), {})));
    EXPECT_EQ(saved,
              (std::vector<std::string>{Sample().toStdString(), work + "latin\xe9\xff.zip",
                                        work + "semi;colon \" \".zip", work + "q\"uote.zip"}));
}

// Nautilus starts its scripts in the folder of the selected files and passes their bare names.
TEST_F(HandOverTest, TheNautilusScriptHandsOverFullPathsFromTheFilesFolder) {
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForChannel());
    // The second send-to link path is the file manager's script. It is run in downloads with a
    // bare name and a parent-relative name, and the first copy must receive full paths resolved
    // from that folder.
    const QString script = platform::shell::SendToLinkPaths(kSendToLinkName).at(1);
    ASSERT_TRUE(script.contains(u"/nautilus/scripts/"_qs));
    ASSERT_TRUE(QDir().mkpath(Work("downloads")));

    RunSecond({u"a.zip"_qs, u"../b.zip"_qs}, Work("downloads"), script);

    Terminate(first);
    EXPECT_EQ(SavedList(), QStringList({Sample(), Work("b.zip"), Work("downloads/a.zip")}));
}

TEST_F(HandOverTest, RemRegWhileACopyRunsCleansUpAndForwardsNothing) {
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForChannel());
    // The channel opens before the list is filled, and the first start's filling writes to the
    // key: only a key removed after that stays removed.
    ASSERT_TRUE(WaitForFirstStartWritten());
    ASSERT_TRUE(platform::registry::KeyExists(HKEY_LOCAL_MACHINE, kProgramKey.toStdString()));

    // With /remreg given, the program key and every send-to link must be gone, and a.zip must
    // never reach the first copy's list.
    RunSecond({Work("a.zip"), u"/remreg"_qs});
    EXPECT_FALSE(platform::registry::KeyExists(HKEY_LOCAL_MACHINE, kProgramKey.toStdString()));
    for (const QString& path : platform::shell::SendToLinkPaths(kSendToLinkName))
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();

    Terminate(first);
    EXPECT_EQ(SavedList(), QStringList(Sample()));
}

// While a running copy takes hand-overs and runs its worker, threads of another process that
// start one after the other (as runs and update checks do), the reg tool and second copies all
// write to the one store. Nothing may go missing, and nothing healthy may be moved aside.
TEST_F(HandOverTest, CopiesThreadsAndTheRegToolShareTheStoreWithoutLosingAnything) {
    // First Load at 0 keeps the sample off the list, so the saved list must equal exactly the
    // handed-over paths. "Current Directory" exists only so that the threads have a value to read.
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"First Load"_qs, 0);
    WriteDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Current Directory"_qs, 1);
    QProcess first;
    Start(first, {});
    ASSERT_TRUE(WaitForChannel());

    constexpr int kRounds = 12;
    constexpr int kThreads = 3;
    const QString shared = u"Software\\Shared"_qs;
    std::vector<std::thread> threads;
    // Each of the 3 threads starts 24 short-lived threads one after another. Each of those writes
    // its own value and reads one, so every write comes from a thread that did not exist before.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, shared] {
            for (int i = 0; i < 2 * kRounds; ++i) {
                std::thread([&] {
                    const QString name = u"thread-%1-%2"_qs.arg(t).arg(i);
                    WriteDword(HKEY_LOCAL_MACHINE, shared, name, 1);
                    ReadDword(HKEY_LOCAL_MACHINE, kProgramKey, u"Current Directory"_qs, 0);
                }).join();
            }
        });
    }
    QStringList handedOver;
    // Each round starts a store-tool write without waiting and then runs a second copy, so the
    // tool, the threads, the running copy and the second copy overlap. Rounds 0, 4 and 8 add
    // /auto.
    for (int i = 0; i < kRounds; ++i) {
        QProcess reg;
        reg.start(RegTool(), {u"add"_qs, u"HKLM\\"_qs + shared, u"/v"_qs, u"reg-%1"_qs.arg(i),
                              u"/t"_qs, u"REG_DWORD"_qs, u"/d"_qs, u"1"_qs, u"/f"_qs});
        handedOver << Work(u"hand-%1.zip"_qs.arg(i));
        RunSecond(i % 4 == 0 ? QStringList{handedOver.last(), u"/auto"_qs}
                             : QStringList{handedOver.last()});
        // Awaited only after the second copy has ended, so the write and the hand-over can
        // overlap.
        ASSERT_TRUE(reg.waitForFinished(15000));
        EXPECT_EQ(reg.exitCode(), 0) << reg.readAllStandardError().toStdString();
    }
    for (auto& thread : threads)
        thread.join();
    Terminate(first);

    // All 12 tool values and all 72 thread values must be readable by a new process.
    const QMap<QString, QString> values = ValuesSeenByANewProcess(u"HKLM\\"_qs + shared);
    for (int i = 0; i < kRounds; ++i)
        EXPECT_TRUE(values.contains(u"reg-%1"_qs.arg(i))) << i;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < 2 * kRounds; ++i)
            EXPECT_TRUE(values.contains(u"thread-%1-%2"_qs.arg(t).arg(i))) << t << " " << i;
    // Reads the saved list through a fresh process. The count is parsed with base 0, so its own
    // prefix, such as "0x", decides the base.
    const auto savedList = [] {
        const QMap<QString, QString> saved = ValuesSeenByANewProcess(u"HKLM\\"_qs + kSavedList);
        QStringList list;
        for (int i = 1; i <= saved.value(u"0"_qs).toInt(nullptr, 0); ++i)
            list << saved.value(QString::number(i));
        return list;
    };
    EXPECT_EQ(savedList(), handedOver);
    // The next start lists them again, and saves them again at its close.
    QProcess restarted;
    Start(restarted, {});
    ASSERT_TRUE(WaitForChannel());
    Terminate(restarted);
    EXPECT_EQ(savedList(), handedOver);
    // A file beside the store with ".damaged-" in its name would mean a store file was moved aside
    // during the run.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(platform::registry::StorePath()).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos)
            << entry.path();
}

TEST_F(HandOverTest, TheChannelLivesInAFolderOfTheUsersOwn) {
    // By default the channel sits directly in the temporary home's tmp folder.
    const QString runtime = QString::fromStdString((tw::test::CurrentHome().root / "tmp").string());
    EXPECT_EQ(QFileInfo(ChannelPath()).path(), runtime);

    // Without a private runtime folder: a folder made for the user in the temporary folder.
    const QString open = Work("open");
    ASSERT_TRUE(QDir().mkpath(open));
    const QString fallback = QDir::tempPath() + u"/tamblewick-"_qs + QString::number(getuid());
    // Both an unset XDG_RUNTIME_DIR and one naming the ordinary work folder fall back to a
    // per-user folder, named with the uid, in the temporary folder. That folder must be created
    // with permission bits 0700.
    for (const QString& given : {QString(), open}) {
        const tw::test::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", given);
        EXPECT_EQ(QFileInfo(ChannelPath()).path(), fallback) << given.toStdString();
        struct stat info {};
        ASSERT_EQ(stat(fallback.toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // One that somebody else could enter or owns is not used: no copy finds another then.
    const tw::test::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", open);
    // The fallback is spoiled either by giving it another owner, which needs root, or by opening
    // it to others. ChannelPath must then be empty and no running copy may be found.
    if (getuid() == 0)
        ASSERT_EQ(chown(fallback.toLocal8Bit().constData(), 65534, 65534), 0);
    else
        ASSERT_EQ(chmod(fallback.toLocal8Bit().constData(), 0755), 0);
    EXPECT_TRUE(ChannelPath().isEmpty());
    EXPECT_FALSE(platform::instance::RunningCopyExists(WindowTitle()));
}

TEST_F(HandOverTest, CopiesOnDifferentDisplaysDoNotMeet) {
    const tw::test::ScopedEnvironment noWayland("WAYLAND_DISPLAY", {});
    QProcess first;
    // The test looks for each copy itself under the matching DISPLAY value. ":91.0" must still
    // find the copy started on ":91".
    Start(first, {}, Program(), u":91"_qs);
    {
        // The screen number names no other display.
        const tw::test::ScopedEnvironment display("DISPLAY", u":91.0"_qs);
        ASSERT_TRUE(WaitForChannel());
    }
    QProcess second;
    Start(second, {Work("elsewhere.zip")}, Program(), u":92"_qs);
    {
        const tw::test::ScopedEnvironment display("DISPLAY", u":92"_qs);
        EXPECT_TRUE(WaitForChannel()) << "the second copy opens a window of its own";
    }
    // The second copy must keep running with its own channel instead of handing elsewhere.zip
    // over, so the first copy saves only the sample.
    EXPECT_EQ(second.state(), QProcess::Running);
    Terminate(second);
    Terminate(first);
    EXPECT_EQ(SavedList(), QStringList(Sample()));
}

// A copy in its last moments takes the connection and ends without an answer.
TEST_F(HandOverTest, ASecondCopyOpensItsOwnWindowWhenTheFirstEndsWithoutTakingItsPaths) {
    QLocalServer ending;
    ASSERT_TRUE(ending.listen(ChannelPath()));
    QObject::connect(&ending, &QLocalServer::newConnection, [&ending] {
        QLocalSocket* socket = ending.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, [socket, &ending] {
            socket->abort();
            ending.close();
        });
    });
    QProcess second;
    Start(second, {Work("a.zip")});
    QElapsedTimer clock;
    clock.start();
    // Events have to be pumped here, because the server's signals only arrive through this
    // thread's event loop. The loop ends once the server has closed, or after 15 s.
    while (ending.isListening() && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(ending.isListening());

    EXPECT_TRUE(WaitForChannel()) << "the second copy opens a window of its own";
    EXPECT_EQ(second.state(), QProcess::Running);
    // The failed hand-over must leave no forwarding key behind.
    EXPECT_FALSE(platform::registry::KeyExists(HKEY_LOCAL_MACHINE, kForwarding.toStdString()));
    Terminate(second);
}

TEST_F(HandOverTest, ChannelLeftByACrashedCopyDoesNotBlockANewStart) {
    // Closing the bound socket without listening leaves a socket file that nobody accepts on. The
    // new copy must start anyway and open its own channel.
    const int stale = BindChannel(false);
    close(stale);
    QProcess copy;
    Start(copy, {Work("a.zip")});
    EXPECT_TRUE(WaitForChannel());
    EXPECT_EQ(copy.state(), QProcess::Running);
    Terminate(copy);
}

TEST_F(HandOverTest, ACopyThatNeverAnswersDoesNotHoldTheSecondForever) {
    // Connections to this socket succeed but nothing answers. The second copy must exit 0 after no
    // less than kHandOverTimeoutMs, and the extra 10 s is slack for startup. The descriptor stays
    // open until the end, so the socket keeps listening throughout.
    const int silent = BindChannel(true);
    QElapsedTimer clock;
    clock.start();
    QProcess second;
    Start(second, {Work("a.zip")});
    ASSERT_TRUE(second.waitForFinished(kHandOverTimeoutMs + 10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_GE(clock.elapsed(), kHandOverTimeoutMs);
    // Nothing is lost: the path waits in the key for the next hand-over.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kForwarding, u"1"_qs, {}), Work("a.zip"));
    close(silent);
}

TEST_F(HandOverTest, WithoutADisplayTheProgramSaysSo) {
    QProcess copy;
    // With no platform, X or Wayland variables, the program must exit with code 2 and print "no
    // display" to standard error.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char16_t* name : {u"QT_QPA_PLATFORM", u"DISPLAY", u"WAYLAND_DISPLAY"})
        environment.remove(QString::fromUtf16(name));
    copy.setProcessEnvironment(environment);
    copy.start(Program(), {});
    ASSERT_TRUE(copy.waitForFinished(15000));
    EXPECT_EQ(copy.exitCode(), 2);
    EXPECT_TRUE(copy.readAllStandardError().contains("no display"));
}

} // namespace
