// The platform choice: X11 first when an X server takes connections, Qt's own
// choice otherwise, the user's always. A listening socket of our own plays
// the X server.

#include "platform/Display.h"

#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Fills a row's pattern with this run's numbers: with live 7123 and dead 8123, ":%1.0" becomes
// ":7123.0" and ":%2" becomes ":8123".
QString Numbered(QString display, int live, int dead)
{
    return display.replace(QLatin1String("%1"), QString::number(live))
        .replace(QLatin1String("%2"), QString::number(dead));
}

// Listens where the X server of display :number would, in the abstract
// namespace (nothing is left in /tmp).
class FakeXServer
{
public:
    explicit FakeXServer(int number)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = '\0' + QByteArray("/tmp/.X11-unix/X") + QByteArray::number(number);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // The leading NUL byte selects the abstract namespace, and an abstract name is delimited
        // only by the length given to bind, so the length counts the name's bytes with no
        // terminator.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()));
        // Listening() is false when socket, bind or listen fails, for instance when the name is
        // already bound.
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                      ::listen(m_fd, 4) == 0;
    }
    ~FakeXServer()
    {
        // Closing the descriptor releases the abstract name, so the next row can bind the same
        // number again.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

// A display number nothing listens on, and one our fake server has.
int FreeDisplayNumber()
{
    // A bound socket's line in this table ends with its path, so n counts as used when "X<n>"
    // followed by a newline appears; the newline stops 7001 from matching 70012. An unreadable
    // table means nothing counts as used.
    QFile table(QStringLiteral("/proc/net/unix"));
    const QByteArray used = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    // The start depends on the process id, so test processes running side by side tend to pick
    // different numbers.
    for (int n = 7000 + int(::getpid() % 1000);; ++n) {
        if (!used.contains("/tmp/.X11-unix/X" + QByteArray::number(n) + '\n'))
            return n;
    }
}

} // namespace

class TestDisplay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reachable_data();
    void reachable();
    void preferred_data();
    void preferred();

private:
    int m_live = 0;
    int m_dead = 0;
};

// Qt calls init before each data row, so every row gets a number free at that moment.
void TestDisplay::init()
{
    m_live = FreeDisplayNumber();
    m_dead = m_live + 1000; // never listened on here
}

void TestDisplay::reachable_data()
{
    QTest::addColumn<QString>("display"); // %1: the live number, %2: a dead one
    QTest::addColumn<bool>("reachable");
    QTest::newRow("live") << ":%1" << true;
    QTest::newRow("live, screen") << ":%1.0" << true;
    QTest::newRow("live, unix") << "unix:%1" << true;
    QTest::newRow("dead") << ":%2" << false;
    // Per this row, a display on another host counts as reachable though no server for it exists
    // here.
    QTest::newRow("remote host") << "somehost:10.0" << true;
    QTest::newRow("no number") << ":" << false;
    QTest::newRow("garbage") << "garbage" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDisplay::reachable()
{
    QFETCH(QString, display);
    QFETCH(bool, reachable);
    FakeXServer server(m_live);
    QVERIFY(server.Listening());
    QCOMPARE(XServerReachable(Numbered(display, m_live, m_dead).toLatin1()), reachable);
}

void TestDisplay::preferred_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
    QTest::addColumn<QString>("display");  // DISPLAY (%1 live, %2 dead)
    QTest::addColumn<QString>("wayland");  // WAYLAND_DISPLAY
    QTest::addColumn<QByteArray>("expected");
    // Expected "xcb;wayland" puts X first with Wayland as fallback; an empty array means no
    // choice, so Qt chooses for itself.
    QTest::newRow("X and Wayland") << ""
                                   << ":%1"
                                   << "wayland-0" << QByteArray("xcb;wayland");
    QTest::newRow("X alone") << ""
                             << ":%1"
                             << "" << QByteArray("xcb");
    QTest::newRow("Wayland, X not answering") << ""
                                              << ":%2"
                                              << "wayland-0" << QByteArray();
    QTest::newRow("Wayland alone") << ""
                                   << ""
                                   << "wayland-0" << QByteArray();
    QTest::newRow("the user's choice") << "wayland"
                                       << ":%1"
                                       << "wayland-0" << QByteArray();
    QTest::newRow("the user's choice, offscreen") << "offscreen"
                                                  << ":%1"
                                                  << "" << QByteArray();
}

void TestDisplay::preferred()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QByteArray, expected);
    FakeXServer server(m_live);
    QVERIFY(server.Listening());
    // An empty column unsets the variable so the row means "not set"; each row sets all three, so
    // no earlier row's environment carries over.
    const auto set = [](const char* name, const QString& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLatin1());
    };
    set("QT_QPA_PLATFORM", platform);
    set("DISPLAY", Numbered(display, m_live, m_dead));
    set("WAYLAND_DISPLAY", wayland);
    QCOMPARE(PreferredPlatform(), expected);
}

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
