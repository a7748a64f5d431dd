#pragma once

// Reads key files and Exec lines back the way the Desktop Entry rules say a
// file manager does, independently of the code that wrote them: any escape
// those rules do not allow makes the read fail.

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace DesktopEntry {

using Group = QMap<QString, QString>; // key -> raw value
using Groups = QMap<QString, Group>;  // group name -> keys

inline std::optional<Groups> ReadGroups(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Groups groups;
    QString current;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            if (groups.contains(current))
                return std::nullopt;
            groups[current];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (current.isEmpty() || eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq).trimmed();
        if (groups[current].contains(key))
            return std::nullopt;
        groups[current][key] = line.mid(eq + 1);
    }
    return groups;
}

// The string layer of a value: \s \n \t \r \\ and nothing else.
inline std::optional<QString> UnescapeString(const QString& raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\') {
            out += raw[i];
            continue;
        }
        if (++i == raw.size())
            return std::nullopt;
        switch (raw[i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Percent codes of one argument: "%%" is a percent sign; a field code is
// allowed only as a whole unquoted argument: %f becomes the first item's path,
// %F every item's, one argument each.
inline std::optional<QStringList> ExpandPercents(const QString& arg, bool quoted, const QStringList& items)
{
    if (!quoted && arg == QLatin1String("%f"))
        return items.mid(0, 1);
    if (!quoted && arg == QLatin1String("%F"))
        return items;
    QString out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] != u'%') {
            out += arg[i];
            continue;
        }
        if (++i == arg.size() || arg[i] != u'%')
            return std::nullopt;
        out += u'%';
    }
    return QStringList{out};
}

// Splits an unescaped Exec value into argv, with the field code replaced by
// the items. Inside double quotes a backslash may only precede " ` $ or \.
inline std::optional<QStringList> SplitExec(const QString& exec, const QStringList& items)
{
    QStringList argv;
    qsizetype i = 0;
    while (i < exec.size()) {
        if (exec[i] == u' ') {
            ++i;
            continue;
        }
        QString arg;
        bool quoted = false;
        if (exec[i] == u'"') {
            quoted = true;
            ++i;
            for (;; ++i) {
                if (i == exec.size())
                    return std::nullopt;
                const QChar c = exec[i];
                if (c == u'"')
                    break;
                if (c == u'\\') {
                    if (++i == exec.size())
                        return std::nullopt;
                    const QChar e = exec[i];
                    if (e != u'"' && e != u'`' && e != u'$' && e != u'\\')
                        return std::nullopt;
                    arg += e;
                    continue;
                }
                if (c == u'`' || c == u'$')
                    return std::nullopt; // reserved: must be escaped
                arg += c;
            }
            ++i;
            if (i < exec.size() && exec[i] != u' ')
                return std::nullopt;
        } else {
            while (i < exec.size() && exec[i] != u' ')
                arg += exec[i++];
        }
        const std::optional<QStringList> expanded = ExpandPercents(arg, quoted, items);
        if (!expanded)
            return std::nullopt;
        argv += *expanded;
    }
    return argv;
}

// The command a file manager runs for the items, from one group's Exec key.
inline std::optional<QStringList> CommandFor(const QString& path, const QString& group, const QStringList& items)
{
    const std::optional<Groups> groups = ReadGroups(path);
    if (!groups || !groups->contains(group) || !(*groups)[group].contains(QStringLiteral("Exec")))
        return std::nullopt;
    const std::optional<QString> exec = UnescapeString((*groups)[group][QStringLiteral("Exec")]);
    if (!exec)
        return std::nullopt;
    return SplitExec(*exec, items);
}

} // namespace DesktopEntry
