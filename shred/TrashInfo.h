#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A trash record (an item's ".trashinfo" file in the trash's info folder):
//
//   [Trash Info]
//   Path=foo/bar%20baz.txt
//   DeletionDate=2004-08-31T22:32:08
//
// Path= is percent-escaped; absolute for the home trash, relative to the
// volume's top folder (or absolute) for a volume's trash. What a record says
// is only ever shown: anyone who can write the trash writes it, so it never
// names anything the program acts on.
namespace TrashInfo {

// Records larger than this are not read: a real one is a few hundred bytes.
constexpr qint64 kMaxRecordBytes = 64 * 1024;
// The record's name for an item of the trash's files folder.
inline QByteArray RecordName(const QByteArray& itemName)
{
    return itemName + ".trashinfo";
}
constexpr char kRecordSuffix[] = ".trashinfo";

// Path= of the [Trash Info] group, percent-escapes undone (bytes, need not be
// UTF-8); nothing when the record has none.
std::optional<QByteArray> OriginalPath(const QByteArray& record);

// Where the item was, for showing: a relative Path= joined to the volume's
// top folder. topFolder is empty for the home trash.
QByteArray OriginalLocation(const QByteArray& path, const QByteArray& topFolder);

// Text for a column: control characters (a line break in a name) shown as
// U+FFFD, so one row stays one line.
QString Shown(const QByteArray& bytes);

} // namespace TrashInfo
