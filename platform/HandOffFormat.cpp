/*
 * Builds and checks the messages of the hand-off channel. Each encoder first checks its text with
 * the same test the decoder applies, then writes a kind unit and zero-terminated fields as
 * little-endian UTF-16. DecodeHandOffMessage reads one message from the front of a buffer and
 * returns NeedMore until its last terminator is in, so a caller can append received bytes and call
 * it again. A field is accepted only when encoding it again gives back the same units. Answers are
 * four-byte little-endian integers.
 */
#include "platform/HandOffFormat.h"

#include <QList>
#include <QString>

#include <cctype>

namespace {

// Low byte first: the kind 'P' (0x0050) becomes the bytes 0x50, 0x00.
void AppendUnit(QByteArray* bytes, char16_t unit)
{
    bytes->append(char(unit & 0xff));
    bytes->append(char(unit >> 8));
}

void AppendField(QByteArray* bytes, const QString& text)
{
    for (const QChar c : text)
        AppendUnit(bytes, c.unicode());
    AppendUnit(bytes, 0);
}

// The caller must keep 2 * unit + 1 inside bytes; the decoder only asks for units below size / 2.
char16_t UnitAt(QByteArrayView bytes, qsizetype unit)
{
    return char16_t(uchar(bytes[2 * unit]) | (uchar(bytes[2 * unit + 1]) << 8));
}

// Takes the raw unit, so any value that names no kind gives 0, which the decoder treats as Invalid
// before casting it to HandOffKind.
int FieldCount(char16_t kind)
{
    switch (HandOffKind(kind)) {
    case HandOffKind::Path:
        return 1;
    case HandOffKind::Activate:
        return 2;
    case HandOffKind::Uri:
        return 1;
    }
    return 0;
}

int FieldLimit(HandOffKind kind)
{
    switch (kind) {
    case HandOffKind::Path:
        return kMaxHandOffUnits;
    case HandOffKind::Activate:
        return kMaxActivationUnits;
    case HandOffKind::Uri:
        return kMaxUriUnits;
    }
    return 0;
}

// C0 controls (below 0x20), DEL (0x7f) and the C1 range (0x80..0x9f).
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// The path a field's text names, or empty when the sender would not have
// made this text: only its own form comes back unchanged (a lone surrogate
// outside U+DC80..U+DCFF or an escaped byte of valid UTF-8 does not).
QByteArray PathFromField(const QString& text)
{
    const QByteArray path = NativePath::FromTransport(text);
    if (NativePath::ToTransport(path) != text || !IsHandOffPath(path))
        return QByteArray();
    return path;
}

// The UTF-8 an activation field's text stands for; false when it is not
// what the sender makes (lone surrogates, control characters).
bool ActivationFromField(const QString& text, QByteArray* utf8)
{
    *utf8 = text.toUtf8();
    // A lone surrogate does not survive toUtf8, so the round trip fails for any text the sender
    // could not have made from valid UTF-8.
    return QString::fromUtf8(*utf8) == text && IsActivationText(*utf8);
}

} // namespace

bool IsHandOffPath(const QByteArray& path)
{
    return NativePath::Fits(path) && path.startsWith('/') && !path.contains('\0');
}

bool IsHandOffUri(const QByteArray& uri)
{
    // The length is bounded before any character is looked at.
    if (uri.isEmpty() || uri.size() > kMaxUriUnits)
        return false;
    for (const char c : uri) {
        // char may be signed: bytes of 0x80 and up are then negative and are caught by c <= 0x20.
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    // A scheme: a letter, then letters, digits, '+', '-', '.', then ':'.
    const qsizetype colon = uri.indexOf(':');
    if (colon < 1 || !std::isalpha(uchar(uri.at(0))))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char c = uri.at(i);
        if (!std::isalnum(uchar(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

QByteArray EncodeUriMessage(const QByteArray& uri)
{
    if (!IsHandOffUri(uri))
        return QByteArray();
    QByteArray bytes;
    AppendUnit(&bytes, char16_t(HandOffKind::Uri));
    AppendField(&bytes, QString::fromLatin1(uri));
    return bytes;
}

bool IsActivationText(const QByteArray& text)
{
    const QString decoded = QString::fromUtf8(text);
    // Invalid UTF-8 does not come back unchanged.
    if (decoded.size() > kMaxActivationUnits || decoded.toUtf8() != text)
        return false;
    for (const char32_t c : decoded.toUcs4()) {
        if (IsControl(c))
            return false;
    }
    return true;
}

QByteArray EncodePathMessage(const QByteArray& path)
{
    if (!IsHandOffPath(path))
        return QByteArray();
    const QString text = NativePath::ToTransport(path);
    QByteArray bytes;
    // One kind unit, the text, one terminator: size + 2 units of 2 bytes each.
    bytes.reserve((text.size() + 2) * 2);
    AppendUnit(&bytes, char16_t(HandOffKind::Path));
    AppendField(&bytes, text);
    return bytes;
}

QByteArray EncodeActivateMessage(const ActivationRequest& request)
{
    // A refused startup id or token is sent as an empty field rather than failing the whole
    // message.
    const auto field = [](const QByteArray& text) {
        return IsActivationText(text) ? QString::fromUtf8(text) : QString();
    };
    QByteArray bytes;
    AppendUnit(&bytes, char16_t(HandOffKind::Activate));
    AppendField(&bytes, field(request.startupId));
    AppendField(&bytes, field(request.activationToken));
    return bytes;
}

HandOffDecode DecodeHandOffMessage(QByteArrayView bytes, HandOffMessage* message, qsizetype* used)
{
    // A trailing odd byte is left unread until its pair arrives.
    const qsizetype units = bytes.size() / 2;
    if (units < 1)
        return HandOffDecode::NeedMore;
    const char16_t kindUnit = UnitAt(bytes, 0);
    const int fieldCount = FieldCount(kindUnit);
    if (fieldCount == 0)
        return HandOffDecode::Invalid;
    const auto kind = HandOffKind(kindUnit);
    const int limit = FieldLimit(kind);

    QString fields[2];
    qsizetype at = 1;
    for (int field = 0; field < fieldCount; ++field) {
        const qsizetype start = at;
        while (at < units && UnitAt(bytes, at) != 0) {
            // A field may reach exactly limit units; one more non-zero unit makes the message
            // Invalid, so no field grows past its limit, however much is buffered.
            if (at - start >= limit)
                return HandOffDecode::Invalid;
            ++at;
        }
        // No terminator yet: nothing is kept, and the next call parses from the start again.
        if (at == units)
            return HandOffDecode::NeedMore;
        QString& text = fields[field];
        text.resize(at - start);
        for (qsizetype i = start; i < at; ++i)
            text[i - start] = QChar(UnitAt(bytes, i));
        // After the last field, at is the message's length in units.
        ++at; // the terminator
    }

    HandOffMessage decoded;
    decoded.kind = kind;
    switch (kind) {
    case HandOffKind::Path:
        decoded.path = PathFromField(fields[0]);
        if (decoded.path.isEmpty())
            return HandOffDecode::Invalid;
        break;
    case HandOffKind::Activate:
        if (!ActivationFromField(fields[0], &decoded.activation.startupId) ||
            !ActivationFromField(fields[1], &decoded.activation.activationToken))
            return HandOffDecode::Invalid;
        break;
    case HandOffKind::Uri:
        // toLatin1 turns units above 0xFF into other bytes, so the comparison below rejects them.
        decoded.uri = fields[0].toLatin1();
        // Only what the sender makes: ASCII that IsHandOffUri takes.
        if (QString::fromLatin1(decoded.uri) != fields[0] || !IsHandOffUri(decoded.uri))
            return HandOffDecode::Invalid;
        break;
    }
    *message = std::move(decoded);
    *used = at * 2;
    return HandOffDecode::Complete;
}

QByteArray EncodeHandOffAnswer(qint32 result)
{
    // A negative result keeps its bits: -1 is sent as ff ff ff ff.
    const auto value = quint32(result);
    const char bytes[kHandOffAnswerBytes] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                                             char((value >> 24) & 0xff)};
    return QByteArray(bytes, kHandOffAnswerBytes);
}

qint32 DecodeHandOffAnswer(QByteArrayView fourBytes)
{
    quint32 value = 0;
    // Reads from the last byte down, so byte 0 ends up lowest.
    for (int i = kHandOffAnswerBytes - 1; i >= 0; --i)
        value = (value << 8) | uchar(fourBytes[i]);
    return qint32(value);
}
