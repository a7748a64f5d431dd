// What the running instance tells an X11 desktop when a later launch brings
// it forward: the launch's time stamp and the message that ends its feedback.

#include "platform/StartupNotification.h"

#include <QtTest>

// Data-driven tests of two StartupNotification functions. Timestamp reads the number after the
// last "_TIME" in a startup id, and gives 0 when that number is missing, not all digits, or past
// 32 bits. RemoveMessagePieces builds the "remove: ID=..." message, with quotes and backslashes
// escaped and a closing zero byte, split into pieces of at most 20 bytes. Each _data method
// supplies rows to its test, which compares the whole result.
class TestStartupNotification : public QObject
{
    Q_OBJECT
private slots:
    void timestamp_data();
    void timestamp();
    void removeMessage_data();
    void removeMessage();
};

void TestStartupNotification::timestamp_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<quint32>("time");
    QTest::newRow("GLib's form") << QByteArray("nautilus-2734-host-ashgrind-0_TIME3270397") << 3270397u;
    QTest::newRow("KDE's form") << QByteArray("host;1700000000;123456;2345_TIME87654321") << 87654321u;
    // 4294967295 is the largest quint32; one more (the "past 32 bits" row) gives 0 rather than
    // wrapping around.
    QTest::newRow("largest X time") << QByteArray("x_TIME4294967295") << 4294967295u;
    QTest::newRow("the last _TIME counts") << QByteArray("a_TIME1_TIME2") << 2u;
    QTest::newRow("none") << QByteArray("id-without-time") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("no digits") << QByteArray("x_TIME") << 0u;
    QTest::newRow("not only digits") << QByteArray("x_TIME12ab") << 0u;
    QTest::newRow("past 32 bits") << QByteArray("x_TIME4294967296") << 0u;
    QTest::newRow("far too many digits") << QByteArray("x_TIME123456789012345678901") << 0u;
}

void TestStartupNotification::timestamp()
{
    QFETCH(QByteArray, startupId);
    QFETCH(quint32, time);
    QCOMPARE(StartupNotification::Timestamp(startupId), time);
}

void TestStartupNotification::removeMessage_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QList<QByteArray>>("pieces");
    // The text is 14 bytes; with the zero it makes 15, under the 20-byte limit.
    QTest::newRow("short: one piece with its zero")
        << QByteArray("a") << QList<QByteArray>{QByteArray("remove: ID=\"a\"\0", 15)};
    QTest::newRow("exactly twenty bytes")
        << QByteArray("abcdef") << QList<QByteArray>{QByteArray("remove: ID=\"abcdef\"\0", 20)};
    // The text alone is exactly 20 bytes, so the closing zero begins a second piece.
    QTest::newRow("one byte more: the zero goes alone")
        << QByteArray("abcdefg") << QList<QByteArray>{"remove: ID=\"abcdefg\"", QByteArray(1, '\0')};
    // The escaped quotes fill the first piece to 20 bytes, so the doubled backslash, the closing
    // quote and the zero go into the second.
    QTest::newRow("quotes and backslashes escaped, blanks kept")
        << QByteArray("a \"b\" \\c") << QList<QByteArray>{"remove: ID=\"a \\\"b\\\" ", QByteArray("\\\\c\"\0", 5)};
}

void TestStartupNotification::removeMessage()
{
    QFETCH(QByteArray, startupId);
    QFETCH(QList<QByteArray>, pieces);
    QCOMPARE(StartupNotification::RemoveMessagePieces(startupId), pieces);
}

QTEST_APPLESS_MAIN(TestStartupNotification)
#include "tst_startupnotification.moc"
