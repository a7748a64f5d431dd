#include "shred/TrashUri.h"

#include "shred/TrashFolders.h"
#include "shred/TrashListing.h"

#include <QList>

namespace TrashUri {

namespace {

bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// The full path of another volume's item as the trash: URI writes it: each
// '/' as '\', a '\' of the path as "`\", a '`' as "``".
QByteArray UnescapedFullPath(const QByteArray& escaped)
{
    QByteArray path;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char c = escaped.at(i);
        if (c == '`' && i + 1 < escaped.size() && (escaped.at(i + 1) == '\\' || escaped.at(i + 1) == '`'))
            path += escaped.at(++i);
        else
            path += c == '\\' ? '/' : c;
    }
    return path;
}

} // namespace

bool IsTrashUri(const QByteArray& uri)
{
    return uri.toLower().startsWith("trash:");
}

std::optional<Target> Parse(const QByteArray& uri)
{
    if (!IsTrashUri(uri))
        return std::nullopt;
    QByteArray rest = uri.mid(6);
    // No host: "trash:///x" and "trash:/x" name the same.
    if (rest.startsWith("//")) {
        rest = rest.mid(2);
        if (!rest.isEmpty() && !rest.startsWith('/'))
            return std::nullopt;
    }
    const qsizetype query = rest.indexOf('?');
    const qsizetype fragment = rest.indexOf('#');
    if (query >= 0 || fragment >= 0)
        return std::nullopt;

    QList<QByteArray> segments;
    for (const QByteArray& encoded : rest.split('/')) {
        if (encoded.isEmpty())
            continue;
        segments.append(QByteArray::fromPercentEncoding(encoded));
    }
    Target target;
    if (segments.isEmpty())
        return target;
    QByteArray first = segments.takeFirst();
    if (first.startsWith('\\')) {
        // An item of another volume's trash: its full path.
        first = UnescapedFullPath(first);
        const qsizetype slash = first.lastIndexOf('/');
        target.itemFolder = first.left(slash);
        first = first.mid(slash + 1);
        if (target.itemFolder.isEmpty())
            return std::nullopt;
    } else if (first.startsWith('`')) {
        // A home item whose name starts with '\' or '`' has a '`' put before it.
        first = first.mid(1);
    }
    if (!IsPlainName(first))
        return std::nullopt;
    target.item = first;
    for (const QByteArray& segment : std::as_const(segments)) {
        if (!IsPlainName(segment))
            return std::nullopt;
        target.inside += (target.inside.isEmpty() ? QByteArray() : QByteArray("/")) + segment;
    }
    return target;
}

Result Add(ShredList& list, ShredListFiller& filler, const QByteArray& uri)
{
    const std::optional<Target> target = Parse(uri);
    if (!target)
        return Result::NotFound;
    const int before = list.Count();
    if (target->item.isEmpty()) {
        if (TrashListing::AddAllTrash(list, filler) == ShredListFiller::kWalkStopped)
            return Result::WalkStopped;
        return list.Count() == before ? Result::Empty : Result::Listed;
    }
    // KDE's form names a home item "0-<name>" (trash 0 is the home trash):
    // looked for when no item has the name as written.
    QList<QByteArray> names = {target->item};
    if (target->itemFolder.isEmpty() && target->item.startsWith("0-") && target->item.size() > 2)
        names.append(target->item.mid(2));
    for (const QByteArray& name : std::as_const(names)) {
        for (const TrashFolders::Trash& trash : TrashFolders::FindAll()) {
            const bool matches =
                target->itemFolder.isEmpty() ? trash.home : target->itemFolder == trash.path + "/files";
            if (!matches)
                continue;
            const int result = TrashListing::AddTrash(list, filler, trash, {name, target->inside});
            if (result == ShredListFiller::kWalkStopped)
                return Result::WalkStopped;
            if (result == 1)
                return Result::Listed;
        }
    }
    return Result::NotFound;
}

} // namespace TrashUri
