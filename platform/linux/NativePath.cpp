/*
 * Converts raw path bytes to text and back. ToTransport keeps each valid UTF-8 sequence as its
 * character and carries every other byte alone as one unit from U+DC80 to U+DCFF. FromTransport
 * turns those units back into bytes and re-encodes the text between them to UTF-8. ToDisplay only
 * decodes, for showing.
 */
#include "platform/NativePath.h"

namespace NativePath {

namespace {

// Byte b (0x80 to 0xFF) of an invalid sequence travels as U+DC00 + b.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at i, or 0 when the byte there
// starts none (overlong forms, surrogates and values past U+10FFFF included).
int ValidSequenceLength(const QByteArray& bytes, qsizetype i)
{
    // Past the end reads as 0, which is never a continuation byte, so a sequence cut off by the
    // end is rejected rather than read out of range.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0u; };
    const uint b0 = at(i);
    if (b0 < 0x80)
        return 1;
    const auto cont = [&](qsizetype k) { return (at(k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uint b1 = at(i + 1);
        // After E0 a byte below A0 would be an overlong form; after ED a byte of A0 or more would
        // encode a surrogate.
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0))
            return 0;
        return cont(i + 1) && cont(i + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const uint b1 = at(i + 1);
        // After F0 a byte below 90 is overlong; after F4 one of 90 or more passes U+10FFFF.
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))
            return 0;
        return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool Fits(const QByteArray& path)
{
    return !path.isEmpty() && path.size() < kMaxPathBytes;
}

QString ToDisplay(const QByteArray& path)
{
    return QString::fromUtf8(path);
}

QString ToTransport(const QByteArray& path)
{
    QString text;
    text.reserve(path.size());
    for (qsizetype i = 0; i < path.size();) {
        const int length = ValidSequenceLength(path, i);
        if (length == 0) {
            // For example, 0xC0 0x80 (overlong) becomes U+DCC0 U+DC80; each escape takes one byte,
            // so the next byte is tried as a fresh start.
            text.append(QChar(char16_t(kEscapeBase + uchar(path[i]))));
            ++i;
            continue;
        }
        text.append(QString::fromUtf8(path.constData() + i, length));
        i += length;
    }
    return text;
}

QByteArray FromTransport(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    // Text between escapes is encoded as whole runs, so a surrogate pair is never split when it is
    // turned into UTF-8.
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(text).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A low surrogate right after a high one is half of a real character above U+FFFF, not an
        // escaped byte.
        const bool pairedLow = i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !pairedLow) {
            flushRun(i);
            bytes.append(char(unit - kEscapeBase));
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return bytes;
}

} // namespace NativePath
