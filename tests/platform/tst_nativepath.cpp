/*
 * Checks the two-way mapping between raw byte paths and QString text. ToTransport keeps valid
 * UTF-8 as text and turns a byte it cannot decode into a lone low surrogate, 0xDC00 plus the byte,
 * so 0xE9 becomes U+DCE9. FromTransport must give back the exact bytes for every row. ToDisplay
 * shows such a byte as U+FFFD instead, which cannot be turned back but never fails.
 */
#include "platform/NativePath.h"

#include <QTest>

class TestNativePath : public QObject
{
    Q_OBJECT
private slots:
    void transportRoundTrip_data();
    void transportRoundTrip();
    void escapesOnlyInvalidBytes();
    void displayNeverFailsOnInvalidBytes();
};

void TestNativePath::transportRoundTrip_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("ascii") << QByteArray("/tmp/a b/c.txt");
    QTest::newRow("chinese") << QByteArray("/tmp/离婚协议.docx");
    QTest::newRow("astral") << QByteArray("/tmp/\xF0\x9F\x98\x80"); // U+1F600
    // U+10080 is a surrogate pair whose low half is DC80, the same unit an escaped 0x80 byte
    // becomes, so FromTransport must read a paired low surrogate as part of a character, not as an
    // escape.
    QTest::newRow("astral-low-in-escape-range") << QByteArray("/tmp/\xF0\x90\x82\x80"); // U+10080: DC80 as a pair's half
    QTest::newRow("latin1-byte") << QByteArray("/tmp/caf\xE9");
    QTest::newRow("cut-sequence") << QByteArray("/tmp/\xE6\x96");
    QTest::newRow("overlong-slash") << QByteArray("/tmp/\xC0\xAF");
    QTest::newRow("encoded-surrogate") << QByteArray("/tmp/\xED\xB2\x80");
    // Each byte from 0x80 to 0xFF appears in one path, covering every lead, continuation and
    // invalid byte.
    QTest::newRow("every-high-byte") << [] {
        QByteArray all("/x");
        for (int b = 0x80; b <= 0xFF; ++b)
            all.append(char(b));
        return all;
    }();
}

void TestNativePath::transportRoundTrip()
{
    QFETCH(QByteArray, path);
    const QString text = NativePath::ToTransport(path);
    QCOMPARE(NativePath::FromTransport(text), path);
}

void TestNativePath::escapesOnlyInvalidBytes()
{
    QCOMPARE(NativePath::ToTransport("/tmp/离婚协议.docx"), QStringLiteral("/tmp/离婚协议.docx"));
    QCOMPARE(NativePath::ToTransport("/a\xE9"), QStringLiteral("/a") + QChar(char16_t(0xDCE9)));
    // Text from elsewhere (a sender that is not ours) is plain UTF-8.
    QCOMPARE(NativePath::FromTransport(QStringLiteral("/tmp/文件")), QByteArray("/tmp/文件"));
}

void TestNativePath::displayNeverFailsOnInvalidBytes()
{
    QCOMPARE(NativePath::ToDisplay("/a\xE9"), QStringLiteral("/a") + QChar(QChar::ReplacementCharacter));
}

QTEST_APPLESS_MAIN(TestNativePath)
#include "tst_nativepath.moc"
