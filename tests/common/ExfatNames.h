#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Names as exFAT keeps them in a raw image, rebuilt from its directory
// entries, in use or deleted: a name stands in File Name entries (type 0xC1,
// 0x41 once deleted) of 15 UTF-16 units each, one after another after the
// File and Stream Extension entries, so a name longer than 15 units is never
// contiguous on the disk. Every run of name entries counts, wherever it lies
// (directory clusters start on sector bounds, so entries are 32-byte aligned
// in the image), also one whose File entry another entry set took over; the
// Stream Extension entry before a run, where it still stands, gives the
// name's length.
inline QStringList ExfatNamesFromEntries(const QByteArray& image)
{
    constexpr qsizetype kEntry = 32;
    const auto isName = [&image](qsizetype at) {
        const auto type = static_cast<unsigned char>(image.at(at));
        return (type == 0xC1 || type == 0x41) && image.at(at + 1) == 0;
    };
    QStringList names;
    for (qsizetype at = 0; at + kEntry <= image.size();) {
        if (!isName(at)) {
            at += kEntry;
            continue;
        }
        const qsizetype start = at;
        QByteArray units;
        for (; at + kEntry <= image.size() && isName(at); at += kEntry)
            units += image.mid(at + 2, kEntry - 2);
        QString name(reinterpret_cast<const QChar*>(units.constData()), units.size() / 2);
        const auto stream = start >= kEntry ? static_cast<unsigned char>(image.at(start - kEntry)) : 0;
        if (stream == 0xC0 || stream == 0x40)
            name.truncate(static_cast<unsigned char>(image.at(start - kEntry + 3)));
        else if (name.indexOf(QChar(0)) >= 0)
            name.truncate(name.indexOf(QChar(0)));
        names << name;
    }
    return names;
}
