#include "platform/MountTable.h"

#include "platform/Fd.h"
#include "platform/FileOps.h"

#include <QList>

#include <fcntl.h>

namespace MountTable {

namespace {

// Far more than any mount table holds; a runaway read stops there.
constexpr qint64 kMaxMountInfoBytes = 64 * 1024 * 1024;

// mountinfo writes a space, tab, newline or backslash inside a field (and the
// options' commas and equals signs) as a backslash and three octal digits.
QByteArray Unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out += char(digits.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QByteArray ReadMountInfo()
{
    // What a read that fails part way got is still the mounts it names.
    QByteArray text;
    FileOps::ReadAll(Fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)), kMaxMountInfoBytes, &text);
    return text;
}

} // namespace

std::optional<Mount> ParseLine(const QByteArray& line)
{
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    const QList<QByteArray> fields = line.trimmed().split(' ');
    const qsizetype separator = fields.indexOf("-");
    if (separator < 6 || separator + 3 >= fields.size())
        return std::nullopt;
    Mount mount;
    bool ok = false;
    mount.id = fields.at(0).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    mount.root = Unescaped(fields.at(3));
    mount.mountPoint = Unescaped(fields.at(4));
    mount.type = Unescaped(fields.value(separator + 1));
    mount.source = Unescaped(fields.value(separator + 2));
    mount.superOptions = fields.value(separator + 3);
    return mount;
}

QList<Mount> All()
{
    QList<Mount> mounts;
    for (const QByteArray& line : ReadMountInfo().split('\n')) {
        if (const std::optional<Mount> mount = ParseLine(line))
            mounts.append(*mount);
    }
    return mounts;
}

std::optional<Mount> Find(quint64 mountId)
{
    if (mountId == 0)
        return std::nullopt;
    const QByteArray prefix = QByteArray::number(mountId) + ' ';
    for (const QByteArray& line : ReadMountInfo().split('\n')) {
        if (line.startsWith(prefix))
            return ParseLine(line);
    }
    return std::nullopt;
}

bool HasOption(const QByteArray& options, const QByteArray& option)
{
    return options.split(',').contains(option);
}

std::optional<QByteArray> OptionValue(const QByteArray& options, const QByteArray& key)
{
    const QByteArray prefix = key + '=';
    for (const QByteArray& option : options.split(',')) {
        if (option.startsWith(prefix))
            return Unescaped(option.mid(prefix.size()));
    }
    return std::nullopt;
}

std::optional<Mount> Cache::Find(quint64 mountId)
{
    const auto it = m_mounts.constFind(mountId);
    if (it != m_mounts.constEnd())
        return it.value();
    const std::optional<Mount> mount = MountTable::Find(mountId);
    m_mounts.insert(mountId, mount);
    return mount;
}

} // namespace MountTable
