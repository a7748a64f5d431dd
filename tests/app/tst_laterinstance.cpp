#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Names the window system could be found by: a later launch has none of them,
// nor anything to bring a window forward with unless a test gives it.
const char* const kDisplayVariables[] = {"DISPLAY",          "WAYLAND_DISPLAY",    "QT_QPA_PLATFORM",
                                         "XDG_SESSION_TYPE", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};

// One shell word for any bytes: every byte escaped, so that names which are
// not UTF-8 reach the program exactly (QProcess would take text).
QString ShellWord(const QByteArray& bytes)
{
    QString word = QStringLiteral("$'");
    for (const char c : bytes)
        word += QStringLiteral("\\x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    return word + QLatin1Char('\'');
}

// Plays the running instance at the socket level, on a thread of its own: it
// counts the connections a later launch makes, and takes and answers every
// message on them.
class RawReceiver
{
public:
    explicit RawReceiver(const QString& socketPath)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_fd, 16) == 0;
        m_path = path;
        m_thread.reset(QThread::create([this] { Run(); }));
        m_thread->start();
    }
    ~RawReceiver()
    {
        Stop();
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool Ok() const { return m_ok; }
    // Ends the thread; then what it took can be read.
    void Stop()
    {
        m_stop = true;
        m_thread->wait();
    }
    int Connections() const { return m_connections; }
    QList<HandOffMessage> Messages() const { return m_messages; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd entry = {m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) != 1)
                continue;
            const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            ++m_connections;
            Serve(peer);
            ::close(peer);
        }
    }
    void Serve(int peer)
    {
        QByteArray received;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0)
                return;
            received.append(buffer, n);
            QByteArray answers;
            qsizetype at = 0;
            HandOffMessage message;
            qsizetype used = 0;
            while (DecodeHandOffMessage(QByteArrayView(received).sliced(at), &message, &used) ==
                   HandOffDecode::Complete) {
                m_messages.append(message);
                answers += EncodeHandOffAnswer(0);
                at += used;
            }
            received.remove(0, at);
            if (::write(peer, answers.constData(), size_t(answers.size())) != answers.size())
                return;
        }
    }

    QByteArray m_path;
    int m_fd = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    std::atomic<int> m_connections{0};
    QList<HandOffMessage> m_messages;
};

} // namespace

// The built executable started as a later instance while this test process is
// the running one: it holds the lock and serves the channel in a private
// runtime folder shared with its children. Every later instance starts without
// a display.
class TestLaterInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void commandLine_data();
    void commandLine();
    void activationIsPassedOn_data();
    void activationIsPassedOn();
    void manyPathsInOneConnection();
    void waitsForTheAnswer();
    void deliveredWhileFirstIsComingUp();
    void givesUpWhenFirstNeverListens();
    void firstLaunchWithoutDisplay_data();
    void firstLaunchWithoutDisplay();
    void twoRealInstances();
    void trashRequestIsHandedOverAsGiven();

private:
    QProcessEnvironment Environment(const QString& runtime) const;
    void Start(QProcess& process, const QList<QByteArray>& arguments, const QString& runtime,
               const QProcessEnvironment& env) const;
    void Start(QProcess& process, const QList<QByteArray>& arguments, const QString& runtime) const
    {
        Start(process, arguments, runtime, Environment(runtime));
    }
    // Serves the channel until the process ends; its exit code, or -1 when it
    // crashed or did not end.
    int WaitForExit(QProcess& process) const;

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
    QByteArray m_here; // the later instances' current folder, with a '/'
    QList<QByteArray> m_received;
    QList<ActivationRequest> m_activations;
    QList<QByteArray> m_uris;
    // What came, in order: 'A' for each activation, 'P' for each path, 'U'
    // for each URI.
    QByteArray m_kinds;
    // Runs inside the handler, before the answer goes back.
    std::function<void()> m_beforeAnswer;
    InstanceServer m_server{[this](const QByteArray& path) {
        m_received << path;
        m_kinds += 'P';
        if (m_beforeAnswer)
            m_beforeAnswer();
        return 0;
    }};
};

QProcessEnvironment TestLaterInstance::Environment(const QString& runtime) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : kDisplayVariables)
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

void TestLaterInstance::Start(QProcess& process, const QList<QByteArray>& arguments, const QString& runtime,
                              const QProcessEnvironment& env) const
{
    QString command = QStringLiteral("exec \"$0\"");
    for (const QByteArray& argument : arguments)
        command += QLatin1Char(' ') + ShellWord(argument);
    process.setProgram(QStringLiteral("bash"));
    process.setArguments({QStringLiteral("-c"), command, QStringLiteral(ASHGRIND_EXECUTABLE)});
    QProcessEnvironment withRuntime = env;
    withRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    process.setProcessEnvironment(withRuntime);
    process.setWorkingDirectory(QFile::decodeName(m_here));
    process.start();
}

int TestLaterInstance::WaitForExit(QProcess& process) const
{
    // A later instance shows no window and ends by itself; one that stays is a
    // failure, not a wait. The bound covers the sender's retries.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestLaterInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_work.isValid());
    const QString work = QDir(m_work.path()).canonicalPath();
    m_here = QFile::encodeName(work) + '/';
    // A link whose target lies elsewhere: a path through it must stay as given.
    QVERIFY(QDir(work).mkdir(QStringLiteral("real")));
    QVERIFY(QFile::link(work + QStringLiteral("/real"), work + QStringLiteral("/link")));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QVERIFY(AcquireInstanceLock());
    m_server.SetActivationHandler([this](const ActivationRequest& request) {
        m_activations << request;
        m_kinds += 'A';
    });
    m_server.SetUriHandler([this](const QByteArray& uri) {
        m_uris << uri;
        m_kinds += 'U';
        return 0;
    });
    QVERIFY(QFileInfo::exists(m_runtime.filePath(QStringLiteral("Tarnwicke_Application_Single_Instance"))));
}

void TestLaterInstance::init()
{
    if (!m_server.IsListening())
        QVERIFY(m_server.Listen());
    QCOMPARE(m_server.FullServerName(), m_runtime.filePath(QStringLiteral("Tarnwicke_smash_file_mutex_flag")));
    m_received.clear();
    m_activations.clear();
    m_uris.clear();
    m_kinds.clear();
    m_beforeAnswer = nullptr;
}

void TestLaterInstance::commandLine_data()
{
    using Bytes = QList<QByteArray>;
    QTest::addColumn<Bytes>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out"); // what stdout holds; empty: nothing
    QTest::addColumn<QByteArray>("err"); // what stderr holds; empty: nothing
    QTest::addColumn<Bytes>("arrives");

    const QByteArray here = m_here;
    const QByteArray chinese = "/home/用户/机密 文件.txt";
    const QByteArray longest = "/" + QByteArray(4094, 'q');
    const QByteArray tooLong = "/" + QByteArray(4095, 'q');
    const QByteArray usage = "Usage: ashgrind [OPTION] [--] [PATH]...\n";
    const QByteArray unknown = "unrecognized option '";
    const QByteArray none;

    QTest::newRow("absolute") << Bytes{"/srv/data/report.txt"} << 0 << none << none << Bytes{"/srv/data/report.txt"};
    QTest::newRow("chinese with a blank") << Bytes{chinese} << 0 << none << none << Bytes{chinese};
    QTest::newRow("absolute, dots kept") << Bytes{"/a/./b/../c"} << 0 << none << none << Bytes{"/a/./b/../c"};
    QTest::newRow("relative") << Bytes{"notes.txt"} << 0 << none << none << Bytes{here + "notes.txt"};
    QTest::newRow("relative with dot-dot")
        << Bytes{"sub/../notes.txt"} << 0 << none << none << Bytes{here + "sub/../notes.txt"};
    QTest::newRow("relative through a link") << Bytes{"link/x.txt"} << 0 << none << none << Bytes{here + "link/x.txt"};
    QTest::newRow("not UTF-8") << Bytes{"/tmp/caf\xE9", "\xFF\xFE"} << 0 << none << none
                               << Bytes{"/tmp/caf\xE9", here + "\xFF\xFE"};
    QTest::newRow("several, in order") << Bytes{"/z/first", "second", "/a/third"} << 0 << none << none
                                       << Bytes{"/z/first", here + "second", "/a/third"};
    QTest::newRow("4095 bytes") << Bytes{longest} << 0 << none << none << Bytes{longest};
    // Never cut: the long one is left out and said so; the others go.
    QTest::newRow("4096 bytes left out") << Bytes{"/x", tooLong, "/y"} << 0 << none
                                         << QByteArray("argument 2: path longer than 4095 bytes") << Bytes{"/x", "/y"};
    QTest::newRow("no argument") << Bytes{} << 0 << none << none << Bytes{};
    QTest::newRow("empty argument") << Bytes{""} << 0 << none << none << Bytes{};
    QTest::newRow("--help") << Bytes{"--help"} << 0 << usage << none << Bytes{};
    QTest::newRow("--help after a path") << Bytes{"/a", "--help"} << 0 << usage << none << Bytes{};
    QTest::newRow("--version") << Bytes{"--version"} << 0 << QByteArray("ashgrind " ASHGRIND_VERSION "\n") << none
                               << Bytes{};
    QTest::newRow("-- ends the options") << Bytes{"--", "--help", "-x", "/p"} << 0 << none << none
                                         << Bytes{here + "--help", here + "-x", "/p"};
    QTest::newRow("unknown option") << Bytes{"-x"} << 2 << none << unknown + "-x'" << Bytes{};
    QTest::newRow("unknown option after a path")
        << Bytes{"/a", "--bogus"} << 2 << none << unknown + "--bogus'" << Bytes{};
    QTest::newRow("lone dash") << Bytes{"-"} << 2 << none << unknown + "-'" << Bytes{};
    QTest::newRow("an option of Qt's") << Bytes{"-platform", "xcb"} << 2 << none << unknown + "-platform'" << Bytes{};
    QTest::newRow("control bytes echoed escaped")
        << Bytes{"-\x1b[2J"} << 2 << none << unknown + "-\\x1b[2J'" << Bytes{};
}

void TestLaterInstance::commandLine()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QList<QByteArray>, arrives);

    QProcess later;
    Start(later, arguments, m_runtime.path());
    QCOMPARE(WaitForExit(later), exitCode);
    const QByteArray stdOut = later.readAllStandardOutput();
    const QByteArray stdErr = later.readAllStandardError();
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), stdOut.constData());
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.contains(err), stdErr.constData());
    // A send is synchronous: had one been made, it would have been served
    // before the process could end.
    QCoreApplication::processEvents();
    QCOMPARE(m_received, arrives);
    // A launch that runs (no option printed or refused) first brings the
    // window forward, with paths or without.
    const bool runs = exitCode == 0 && out.isEmpty();
    QCOMPARE(m_kinds, runs ? 'A' + QByteArray(arrives.size(), 'P') : QByteArray());
}

void TestLaterInstance::activationIsPassedOn_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QByteArray>("startupId");  // what the running instance gets
    QTest::addColumn<QByteArray>("token");

    const QString id = QStringLiteral("nautilus-2734-host-ashgrind-0_TIME3270397");
    const QString token = QStringLiteral("9d5e3c1a-77b2-4c39-8f0e-1c2d3e4f5a6b");
    const auto setId = [](const QString& value) { return QStringLiteral("DESKTOP_STARTUP_ID=") + value; };
    const auto setToken = [](const QString& value) { return QStringLiteral("XDG_ACTIVATION_TOKEN=") + value; };
    QTest::newRow("neither") << QStringList() << QByteArray() << QByteArray();
    QTest::newRow("startup id (X11)") << QStringList{setId(id)} << id.toUtf8() << QByteArray();
    QTest::newRow("activation token (Wayland)") << QStringList{setToken(token)} << QByteArray() << token.toUtf8();
    QTest::newRow("both") << QStringList{setId(id), setToken(token)} << id.toUtf8() << token.toUtf8();
    QTest::newRow("chinese and quotes kept")
        << QStringList{setId(QStringLiteral("启动 \"1\"_TIME5"))} << QByteArray("启动 \"1\"_TIME5") << QByteArray();
    // What no launcher makes goes empty; the window still comes forward.
    QTest::newRow("control character in the id")
        << QStringList{setId(QStringLiteral("a\tb")), setToken(token)} << QByteArray() << token.toUtf8();
    QTest::newRow("token longer than 1024")
        << QStringList{setId(id), setToken(QString(kMaxActivationUnits + 1, u't'))} << id.toUtf8() << QByteArray();
}

void TestLaterInstance::activationIsPassedOn()
{
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, token);

    QProcessEnvironment env = Environment(m_runtime.path());
    for (const QString& variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QProcess later;
    Start(later, {"/shown/with/it"}, m_runtime.path(), env);
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(m_kinds, QByteArray("AP"));
    QCOMPARE(m_activations.size(), 1);
    QCOMPARE(m_activations[0].startupId, startupId);
    QCOMPARE(m_activations[0].activationToken, token);
    QCOMPARE(m_received, QList<QByteArray>{"/shown/with/it"});
}

// Every path of a launch goes over one connection, in order, each answered.
void TestLaterInstance::manyPathsInOneConnection()
{
    m_server.Close();
    RawReceiver receiver(m_runtime.filePath(QString::fromLatin1(kInstanceChannelName)));
    QVERIFY(receiver.Ok());
    QStringList arguments;
    QList<QByteArray> paths;
    for (int i = 0; i < 10000; ++i) {
        paths << "/many/paths/" + QByteArray::number(i) + ".txt";
        arguments << QString::fromLatin1(paths.last());
    }
    // Started directly: the arguments are too long together for one shell word.
    QProcess later;
    later.setProgram(QStringLiteral(ASHGRIND_EXECUTABLE));
    later.setArguments(arguments);
    later.setProcessEnvironment(Environment(m_runtime.path()));
    later.start();
    QCOMPARE(WaitForExit(later), 0);
    receiver.Stop();

    QCOMPARE(receiver.Connections(), 1);
    const QList<HandOffMessage> messages = receiver.Messages();
    QCOMPARE(messages.size(), paths.size() + 1);
    QCOMPARE(messages[0].kind, HandOffKind::Activate);
    QList<QByteArray> arrived;
    for (qsizetype i = 1; i < messages.size(); ++i) {
        QCOMPARE(messages[i].kind, HandOffKind::Path);
        arrived << messages[i].path;
    }
    QCOMPARE(arrived, paths);
}

// The later instance ends only once the running one has handled its path:
// while the handler holds the answer back, it is still there.
void TestLaterInstance::waitsForTheAnswer()
{
    QProcess later;
    bool endedUnanswered = false;
    m_beforeAnswer = [&] {
        later.waitForFinished(1500);
        endedUnanswered = later.state() == QProcess::NotRunning;
    };
    Start(later, {"/held/back"}, m_runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(m_received, QList<QByteArray>{"/held/back"});
    QVERIFY(!endedUnanswered);
}

void TestLaterInstance::deliveredWhileFirstIsComingUp()
{
    // The lock is held but the channel is not there yet, as while the first
    // instance's dialog is still initialising.
    m_server.Close();
    QProcess later;
    Start(later, {"/late/arrival", "/and/more"}, m_runtime.path());
    QTest::qWait(1200);
    QVERIFY(m_server.Listen());
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(m_received, (QList<QByteArray>{"/late/arrival", "/and/more"}));
}

void TestLaterInstance::givesUpWhenFirstNeverListens()
{
    m_server.Close();
    QProcess later;
    // Many paths: once the first goes unanswered the rest are not tried, so
    // this ends within the retries of one.
    QList<QByteArray> paths;
    for (int i = 0; i < 20; ++i)
        paths << "/nobody/listens/" + QByteArray::number(i);
    Start(later, paths, m_runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    QVERIFY(m_received.isEmpty());
}

void TestLaterInstance::firstLaunchWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value, over an environment without any display
    QTest::newRow("nothing named") << QStringList();
    QTest::newRow("xcb without DISPLAY") << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")};
    QTest::newRow("wayland without WAYLAND_DISPLAY") << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")};
    // Named but not there: Qt itself finds it missing.
    QTest::newRow("an X display nobody serves") << QStringList{QStringLiteral("DISPLAY=:4711")};
}

void TestLaterInstance::firstLaunchWithoutDisplay()
{
    QFETCH(QStringList, variables);
    QTemporaryDir runtime; // a first instance: nobody holds its lock
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = Environment(runtime.path());
    for (const QString& variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));

    QProcess first;
    Start(first, {m_here + "listed.txt"}, runtime.path(), env);
    QVERIFY(first.waitForFinished(20000));
    // A plain exit with a message, no abort and no core.
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 1);
    const QByteArray stdErr = first.readAllStandardError();
    QVERIFY2(stdErr.contains("no usable display"), stdErr.constData());
    QVERIFY(!QFileInfo::exists(runtime.filePath(QStringLiteral("Tarnwicke_smash_file_mutex_flag"))));
}

void TestLaterInstance::twoRealInstances()
{
    // Both real: a first instance of its own, in a runtime folder of its own,
    // on the platform this test was given.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray kept = m_here + "keep.txt";
    const QByteArray other = m_here + "other.txt";
    for (const QByteArray& path : {kept, other}) {
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }

    QProcess first;
    Start(first, {kept}, runtime.path(), QProcessEnvironment::systemEnvironment());
    QVERIFY(first.waitForStarted());
    const QString channel = runtime.filePath(QStringLiteral("Tarnwicke_smash_file_mutex_flag"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(channel) || first.state() == QProcess::NotRunning, 20000);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(QFileInfo::exists(runtime.filePath(QStringLiteral("Tarnwicke_Application_Single_Instance"))));

    QProcess later;
    Start(later, {other}, runtime.path());
    QCOMPARE(WaitForExit(later), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The first instance's dialog serves its channel: a hand-off is answered.
    QVERIFY(SendPathToRunningInstance(other, channel, 1, 0));
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    QVERIFY(first.waitForFinished());
    for (const QByteArray& path : {kept, other}) {
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("untouched"));
    }
    QVERIFY(m_received.isEmpty());
}

void TestLaterInstance::trashRequestIsHandedOverAsGiven()
{
    // The later launch has a trash of its own: nothing of it is resolved
    // there; the request goes over as given, for the running instance to map
    // with its own environment.
    QTemporaryDir laterHome;
    QVERIFY(laterHome.isValid());
    QProcessEnvironment env = Environment(m_runtime.path());
    env.insert(QStringLiteral("HOME"), laterHome.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), laterHome.path());
    QVERIFY(QDir().mkpath(laterHome.path() + QStringLiteral("/Trash/files/x y")));
    QProcess later;
    Start(later, {"/a", "--trash", "--uri=trash:///x%20y", "--uri=not a uri", "--uri=sftp://h/p"}, m_runtime.path(),
          env);
    QCOMPARE(WaitForExit(later), 0);
    QVERIFY(later.readAllStandardError().contains("argument 4: not a usable URI, left out"));
    QCoreApplication::processEvents();
    QCOMPARE(m_received, QList<QByteArray>{"/a"});
    QCOMPARE(m_uris, (QList<QByteArray>{"trash:///", "trash:///x%20y", "sftp://h/p"}));
    QCOMPARE(m_kinds, QByteArray("APUUU"));
}

QTEST_GUILESS_MAIN(TestLaterInstance)
#include "tst_laterinstance.moc"
