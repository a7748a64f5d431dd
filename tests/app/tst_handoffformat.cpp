// The hand-off channel's messages, byte for byte: what a later launch sends
// and what the running instance takes from it.

#include "HandOffUnits.h"

#include "platform/HandOffFormat.h"

#include <QtTest>

using HandOffUnits::Repeat;
using HandOffUnits::Units;

namespace {

// text's UTF-16 units, without a terminator.
QByteArray UnitsOf(const QString& text)
{
    // Each QChar goes out as one unit, so a character outside the BMP stays as its two surrogate
    // halves. For example, "ab" gives the four bytes 'a', 0, 'b', 0.
    QByteArray bytes;
    for (const QChar c : text)
        bytes += Units({c.unicode()});
    return bytes;
}

// An activation message is the kind 'A' followed by two zero-terminated fields, startup id first
// and token second. With both fields empty it is 'A', 0, 0, which is six bytes.
QByteArray Activate(const QString& startupId, const QString& token)
{
    return Units({u'A'}) + UnitsOf(startupId) + Units({0}) + UnitsOf(token) + Units({0});
}

} // namespace

// QTest::addColumn<HandOffDecode> and QFETCH of that type need the enum registered as a metatype.
Q_DECLARE_METATYPE(HandOffDecode)

class TestHandOffFormat : public QObject
{
    Q_OBJECT
private slots:
    void pathMessage_data();
    void pathMessage();
    void unfitPathHasNoMessage_data();
    void unfitPathHasNoMessage();
    void activateMessage_data();
    void activateMessage();
    void uriMessage_data();
    void uriMessage();
    void decodeRefusesOrWaits_data();
    void decodeRefusesOrWaits();
    void messagesBackToBack();
    void answerRoundTrip_data();
    void answerRoundTrip();
};

void TestHandOffFormat::pathMessage_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("/a") << Units({u'P', '/', 'a', 0});
    // "文件" is six UTF-8 bytes but only two units, 0x6587 and 0x4EF6, because the wire carries
    // UTF-16 and not the path's bytes.
    QTest::newRow("chinese") << QByteArray("/文件") << Units({u'P', '/', 0x6587, 0x4EF6, 0});
    QTest::newRow("surrogate pair") << QByteArray("/\xF0\x9F\x98\x80") << Units({u'P', '/', 0xD83D, 0xDE00, 0});
    // Bytes that are not UTF-8 travel one unit each, as U+DC00 + byte.
    QTest::newRow("latin-1 byte") << QByteArray("/caf\xE9") << Units({u'P', '/', 'c', 'a', 'f', 0xDCE9, 0});
    // E6 96 is the start of a three-byte UTF-8 sequence with its last byte missing, so each of the
    // two bytes is escaped alone.
    QTest::newRow("cut sequence") << QByteArray("/\xE6\x96") << Units({u'P', '/', 0xDCE6, 0xDC96, 0});
    // This path is one byte shorter than kMaxPathBytes. Its message is 'P', the path's units and a
    // terminator, which comes to size + 2 units.
    const QByteArray longest = "/" + QByteArray(NativePath::kMaxPathBytes - 2, 'x');
    QTest::newRow("4095 bytes, not cut") << longest
                                         << Units({u'P', '/'}) + Repeat(Units({'x'}), longest.size() - 1) + Units({0});
}

void TestHandOffFormat::pathMessage()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodePathMessage(path), bytes);
    // Even the longest path must fit within the size the receiver accepts for one message.
    QVERIFY(bytes.size() <= kMaxHandOffBytes);

    HandOffMessage message;
    qsizetype used = 0;
    QCOMPARE(DecodeHandOffMessage(bytes, &message, &used), HandOffDecode::Complete);
    // used must equal the whole buffer: the decoder consumes exactly one message and nothing past
    // its terminator.
    QCOMPARE(used, bytes.size());
    QCOMPARE(message.kind, HandOffKind::Path);
    QCOMPARE(message.path, path);
}

void TestHandOffFormat::unfitPathHasNoMessage_data()
{
    QTest::addColumn<QByteArray>("path");
    // This path is exactly kMaxPathBytes long, one byte past the longest accepted in
    // pathMessage_data.
    QTest::newRow("4096 bytes") << "/" + QByteArray(NativePath::kMaxPathBytes - 1, 'l');
    QTest::newRow("relative") << QByteArray("notes.txt");
    QTest::newRow("empty") << QByteArray();
    // The length 4 must be given explicitly, or the literal would stop at its \0. An inner zero
    // would look like the message's terminator.
    QTest::newRow("zero byte") << QByteArray("/a\0b", 4);
}

void TestHandOffFormat::unfitPathHasNoMessage()
{
    QFETCH(QByteArray, path);
    // An empty result means nothing is sent. No shortened or partial message is made.
    QVERIFY(EncodePathMessage(path).isEmpty());
}

void TestHandOffFormat::activateMessage_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("sentId"); // what the receiver gets
    QTest::addColumn<QByteArray>("sentToken");

    const QByteArray id = "host;1234;5678;0_TIME3270397";
    const QByteArray token = "c6a8f2f4-1b0e-4f0a-9f6e-2d1e0f3c9a7b";
    QTest::newRow("both") << id << token << Activate(QString::fromLatin1(id), QString::fromLatin1(token)) << id
                          << token;
    QTest::newRow("neither: the window still comes forward")
        << QByteArray() << QByteArray() << Units({u'A', 0, 0}) << QByteArray() << QByteArray();
    // Blanks, quotes and backslashes are not control characters, so they pass through as they are.
    QTest::newRow("blanks, quotes and chinese kept") << QByteArray("文件 \"粉碎\" \\_TIME1") << QByteArray()
                                                     << Activate(QStringLiteral("文件 \"粉碎\" \\_TIME1"), QString())
                                                     << QByteArray("文件 \"粉碎\" \\_TIME1") << QByteArray();
    // A token of exactly kMaxActivationUnits units is kept. One unit more, in the next row, gets
    // refused.
    const QByteArray longest(kMaxActivationUnits, 't');
    QTest::newRow("longest token") << QByteArray() << longest << Activate(QString(), QString::fromLatin1(longest))
                                   << QByteArray() << longest;
    // Refused texts go empty; the rest of the request stays.
    QTest::newRow("token too long") << id << QByteArray(kMaxActivationUnits + 1, 't')
                                    << Activate(QString::fromLatin1(id), QString()) << id << QByteArray();
    QTest::newRow("control character") << QByteArray("a\nDISPLAY=:1") << token
                                       << Activate(QString(), QString::fromLatin1(token)) << QByteArray() << token;
    // ESC is a control character, so the startup id is emptied. With the token already empty, the
    // result is the bare 'A', 0, 0.
    QTest::newRow("escape sequence") << QByteArray("\x1b[2J") << QByteArray() << Units({u'A', 0, 0}) << QByteArray()
                                     << QByteArray();
    // 0xE9 alone is not UTF-8, so the token is emptied, unlike a path, where such a byte would be
    // escaped.
    QTest::newRow("not UTF-8") << id << QByteArray("caf\xE9") << Activate(QString::fromLatin1(id), QString()) << id
                               << QByteArray();
}

void TestHandOffFormat::activateMessage()
{
    QFETCH(QByteArray, startupId);
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, sentId);
    QFETCH(QByteArray, sentToken);

    // The braces build an ActivationRequest from the startup id and then the token.
    QCOMPARE(EncodeActivateMessage({startupId, token}), bytes);
    HandOffMessage message;
    qsizetype used = 0;
    QCOMPARE(DecodeHandOffMessage(bytes, &message, &used), HandOffDecode::Complete);
    QCOMPARE(used, bytes.size());
    QCOMPARE(message.kind, HandOffKind::Activate);
    QCOMPARE(message.activation.startupId, sentId);
    QCOMPARE(message.activation.activationToken, sentToken);
}

void TestHandOffFormat::uriMessage_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<bool>("sent");

    QTest::newRow("the whole trash") << QByteArray("trash:///") << true;
    QTest::newRow("an escaped item") << QByteArray("trash:///%E6%96%87%20x") << true;
    QTest::newRow("a volume's item") << QByteArray("trash:///%5Cmnt%5C.Trash-0%5Cfiles%5Cx") << true;
    // The encoder checks only the URI's form, not its scheme, so a foreign scheme is still sent.
    QTest::newRow("another scheme, for a refusal") << QByteArray("sftp://host/x") << true;
    QTest::newRow("longest") << "trash:///" + QByteArray(kMaxUriUnits - 9, 'x') << true;
    QTest::newRow("too long") << "trash:///" + QByteArray(kMaxUriUnits - 8, 'x') << false;
    QTest::newRow("a blank") << QByteArray("trash:///a b") << false;
    QTest::newRow("not ASCII") << QByteArray("trash:///文") << false;
    QTest::newRow("a control byte") << QByteArray("trash:///a\nb") << false;
    QTest::newRow("no scheme") << QByteArray("/just/a/path") << false;
    // A scheme must begin with a letter, so "1x:" does not count as a scheme.
    QTest::newRow("a scheme starting with a digit") << QByteArray("1x:/a") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestHandOffFormat::uriMessage()
{
    QFETCH(QByteArray, uri);
    QFETCH(bool, sent);
    const QByteArray bytes = EncodeUriMessage(uri);
    QCOMPARE(!bytes.isEmpty(), sent);
    if (!sent)
        return;
    // Only plain ASCII URIs get this far, so treating them as Latin-1 maps each byte to the same
    // unit value.
    QCOMPARE(bytes, Units({u'U'}) + UnitsOf(QString::fromLatin1(uri)) + Units({0}));
    QVERIFY(bytes.size() <= kMaxHandOffBytes);
    HandOffMessage message;
    qsizetype used = 0;
    QCOMPARE(DecodeHandOffMessage(bytes, &message, &used), HandOffDecode::Complete);
    QCOMPARE(used, bytes.size());
    QCOMPARE(message.kind, HandOffKind::Uri);
    QCOMPARE(message.uri, uri);
}

void TestHandOffFormat::decodeRefusesOrWaits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<HandOffDecode>("status");

    const auto invalid = HandOffDecode::Invalid;
    const auto more = HandOffDecode::NeedMore;
    // NeedMore means the bytes so far could still become a valid message. Invalid means no further
    // bytes can save it.
    QTest::newRow("nothing yet") << QByteArray() << more;
    // A single byte is half of a kind unit.
    QTest::newRow("half a kind") << QByteArray("P") << more;
    QTest::newRow("a kind alone") << Units({u'P'}) << more;
    QTest::newRow("path without its terminator") << Units({u'P', '/', 'a'}) << more;
    // One zero byte is only half of a terminator unit.
    QTest::newRow("half a terminator") << Units({u'P', '/', 'a'}) + QByteArray(1, '\0') << more;
    // After the startup id's terminator, the token field is still owed.
    QTest::newRow("activation with one field of two") << Units({u'A', 'x', 0}) << more;
    QTest::newRow("unknown kind") << Units({u'Q', '/', 'a', 0}) << invalid;
    // Here the first unit, '/', is taken as the kind, and no kind has that value.
    QTest::newRow("the old format (no kind)") << Units({'/', 'a', 0}) << invalid;
    QTest::newRow("empty path") << Units({u'P', 0}) << invalid;
    QTest::newRow("relative path") << Units({u'P', 'a', '/', 'b', 0}) << invalid;
    QTest::newRow("lone high surrogate") << Units({u'P', '/', 'a', 0xD800, 0}) << invalid;
    // Escapes are U+DC00 plus a byte that is not valid UTF-8. ASCII bytes are always valid, so
    // escapes only span U+DC80 to U+DCFF. Units on either side of that range are plain lone
    // surrogates.
    QTest::newRow("lone low surrogate below the escapes") << Units({u'P', '/', 0xDC7F, 'a', 0}) << invalid;
    QTest::newRow("lone low surrogate above the escapes") << Units({u'P', '/', 0xDD00, 0}) << invalid;
    // The sender never escapes a byte of valid UTF-8: "é" as two escapes.
    QTest::newRow("escaped valid UTF-8") << Units({u'P', '/', 0xDCC3, 0xDCA9, 0}) << invalid;
    // Refused as soon as the field passes its limit, not when it ends.
    QTest::newRow("path past 4095 units, unended")
        << Units({u'P', '/'}) + Repeat(Units({'x'}), kMaxHandOffUnits) << invalid;
    // 4095 units, but 12285 bytes once decoded: no path of the kernel's.
    QTest::newRow("path decoding past 4095 bytes")
        << Units({u'P', '/'}) + Repeat(Units({0x6587}), kMaxHandOffUnits - 1) + Units({0}) << invalid;
    QTest::newRow("token past its limit, unended")
        << Units({u'A', 0}) + Repeat(Units({'t'}), kMaxActivationUnits + 1) << invalid;
    // The encoder would empty a startup id like this. The decoder instead refuses the whole
    // message, since our sender never puts one on the wire.
    QTest::newRow("control character in a startup id") << Units({u'A', 'a', 0x0A, 'b', 0, 0}) << invalid;
    QTest::newRow("lone surrogate in a token") << Units({u'A', 0, 'a', 0xDC41, 0}) << invalid;
    QTest::newRow("URI without a scheme") << Units({u'U', '/', 'a', 0}) << invalid;
    QTest::newRow("URI with a blank") << Units({u'U', 't', ':', ' ', 0}) << invalid;
    QTest::newRow("URI not ASCII") << Units({u'U', 't', ':', 0x6587, 0}) << invalid;
    QTest::newRow("URI past its limit, unended")
        << Units({u'U', 't', ':'}) + Repeat(Units({'x'}), kMaxUriUnits) << invalid;
    QTest::newRow("URI without its terminator") << Units({u'U', 't', ':'}) << more;
}

void TestHandOffFormat::decodeRefusesOrWaits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(HandOffDecode, status);
    HandOffMessage message;
    // The value -1 is a sentinel that shows the decoder leaves used alone unless a message is
    // Complete.
    qsizetype used = -1;
    QCOMPARE(DecodeHandOffMessage(bytes, &message, &used), status);
    QCOMPARE(used, qsizetype(-1)); // only a whole message is taken
}

void TestHandOffFormat::messagesBackToBack()
{
    const QByteArray first = EncodeActivateMessage({"id_TIME5", "token"});
    const QByteArray second = EncodePathMessage("/a/b");
    const QByteArray third = EncodePathMessage("/c");
    QByteArray stream = first + second + third;

    QList<HandOffMessage> decoded;
    QByteArrayView rest(stream);
    // Each Complete result moves the view forward by used. An empty rest decodes as NeedMore and
    // ends the loop, so any bytes that were never consumed would stay in rest.
    for (;;) {
        HandOffMessage message;
        qsizetype used = 0;
        if (DecodeHandOffMessage(rest, &message, &used) != HandOffDecode::Complete)
            break;
        decoded.append(message);
        rest = rest.sliced(used);
    }
    QVERIFY(rest.isEmpty());
    QCOMPARE(decoded.size(), 3);
    QCOMPARE(decoded[0].kind, HandOffKind::Activate);
    QCOMPARE(decoded[0].activation, (ActivationRequest{"id_TIME5", "token"}));
    QCOMPARE(decoded[1].path, QByteArray("/a/b"));
    QCOMPARE(decoded[2].path, QByteArray("/c"));
}

// Answers are the handler's qint32, four bytes in two's complement.
void TestHandOffFormat::answerRoundTrip_data()
{
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("zero") << 0 << QByteArray(4, '\0');
    QTest::newRow("one") << 1 << QByteArray("\x01\0\0\0", 4);
    // For example, -2 is 0xFFFFFFFE, which is written low byte first as FE FF FF FF.
    QTest::newRow("minus two") << -2 << QByteArray("\xFE\xFF\xFF\xFF", 4);
    // Distinct byte values prove little-endian order: 0x04030201 goes out as 01 02 03 04.
    QTest::newRow("bytes in order") << 0x04030201 << QByteArray("\x01\x02\x03\x04", 4);
}

void TestHandOffFormat::answerRoundTrip()
{
    QFETCH(qint32, result);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodeHandOffAnswer(result), bytes);
    QCOMPARE(DecodeHandOffAnswer(bytes), result);
}

// These tests only call pure encode and decode functions, so no application object or event loop
// is created.
QTEST_APPLESS_MAIN(TestHandOffFormat)
#include "tst_handoffformat.moc"
