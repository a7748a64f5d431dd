/*
 * Reads the deleted-from path out of a trash record, joins a relative one to its volume's top
 * folder, and makes raw path bytes printable for one-line list columns.
 */
#include "shred/TrashInfo.h"

#include "platform/NativePath.h"

#include <QList>

namespace TrashInfo {

std::optional<QByteArray> OriginalPath(const QByteArray& record)
{
    bool inGroup = false;
    // A "[...]" line switches groups, so Path= counts only inside [Trash Info]; the first such
    // line decides, and an empty Path= gives nothing. A trailing '\r' is chopped so CRLF records
    // read too.
    for (QByteArray line : record.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup || !line.startsWith("Path="))
            continue;
        const QByteArray value = line.mid(5);
        if (value.isEmpty())
            return std::nullopt;
        return QByteArray::fromPercentEncoding(value);
    }
    return std::nullopt;
}

QByteArray OriginalLocation(const QByteArray& path, const QByteArray& topFolder)
{
    // An absolute path, or any path of the home trash, is returned as written.
    if (path.startsWith('/') || topFolder.isEmpty())
        return path;
    return topFolder.endsWith('/') ? topFolder + path : topFolder + '/' + path;
}

QString Shown(const QByteArray& bytes)
{
    QString text = NativePath::ToDisplay(bytes);
    for (QChar& c : text) {
        // Only C0 control codes and DEL are replaced; other characters stay.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace TrashInfo
