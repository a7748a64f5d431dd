#pragma once

// How each file manager starts a written entry for a selection of items, read
// back from the files the way that file manager reads them, independently of
// the code that wrote them.

#include "DesktopEntry.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <optional>

namespace EntryLaunch {

enum class FileManager
{
    Dolphin,    // kio/servicemenus
    DolphinKf5, // kservices5/ServiceMenus
    Nemo,
    Nautilus,
    Thunar,
    SharedActions, // file-manager/actions: Caja (caja-actions), PCManFM-Qt
};

struct Launch
{
    QString program;
    QStringList arguments;
    QString workingFolder;
    QMap<QString, QString> environment; // set on top of this process's
};

inline QString EntryPath(FileManager fm, const QString& dataHome, const QString& configHome)
{
    switch (fm) {
    case FileManager::Dolphin:
        return dataHome + QStringLiteral("/kio/servicemenus/ashgrind-shred.desktop");
    case FileManager::DolphinKf5:
        return dataHome + QStringLiteral("/kservices5/ServiceMenus/ashgrind-shred.desktop");
    case FileManager::Nemo:
        return dataHome + QStringLiteral("/nemo/actions/ashgrind-shred.nemo_action");
    case FileManager::Nautilus:
        return dataHome + QStringLiteral("/nautilus/scripts/文件粉碎器");
    case FileManager::Thunar:
        return configHome + QStringLiteral("/Thunar/uca.xml");
    case FileManager::SharedActions:
        return dataHome + QStringLiteral("/file-manager/actions/ashgrind-shred.desktop");
    }
    return QString();
}

// The group whose Exec key holds the command: the first action or profile the
// main group names.
inline QString CommandGroup(FileManager fm, const DesktopEntry::Groups& groups)
{
    const DesktopEntry::Group main = groups.value(QStringLiteral("Desktop Entry"));
    if (fm == FileManager::Nemo)
        return QStringLiteral("Nemo Action");
    if (fm == FileManager::SharedActions)
        return QStringLiteral("X-Action-Profile ") + main.value(QStringLiteral("Profiles")).section(u';', 0, 0);
    return QStringLiteral("Desktop Action ") + main.value(QStringLiteral("Actions")).section(u';', 0, 0);
}

// GLib's quoting of one path: single quotes, a quote inside as '\''.
inline QString GShellQuote(const QString& path)
{
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

struct UcaChild
{
    QString name;
    QString text;
    bool operator==(const UcaChild&) const = default;
};
// An action of uca.xml: its unique id and its children, white space left out.
using UcaAction = QPair<QString, QList<UcaChild>>;

// The actions of a uca.xml document as Thunar reads them; none when it is not
// a well-formed <actions> document.
inline QList<UcaAction> ThunarActionsOf(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    QList<UcaAction> actions;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("actions"))
        return {};
    while (reader.readNextStartElement()) {
        UcaAction action;
        while (reader.readNextStartElement()) {
            UcaChild child{reader.name().toString(), reader.readElementText()};
            if (child.name == QLatin1String("unique-id"))
                action.first = child.text;
            action.second.append(child);
        }
        actions.append(action);
    }
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? QList<UcaAction>() : actions;
}

// Thunar's command of the one action with this unique id.
inline std::optional<QString> ThunarCommand(const QString& ucaPath, const QString& uniqueId)
{
    QFile file(ucaPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QString> found;
    for (const UcaAction& action : ThunarActionsOf(file.readAll())) {
        if (action.first != uniqueId)
            continue;
        if (found)
            return std::nullopt; // twice
        found = QString();
        for (const UcaChild& child : action.second) {
            if (child.name == QLatin1String("command"))
                found = child.text;
        }
    }
    return found;
}

// items: names inside folder. Dolphin, Nemo, Thunar and the shared actions get
// absolute paths. Nautilus runs its script in the folder with the names as
// arguments and their URIs, one a line, in NAUTILUS_SCRIPT_SELECTED_URIS.
inline std::optional<Launch> LaunchFor(FileManager fm, const QString& dataHome, const QString& configHome,
                                       const QString& folder, const QStringList& items)
{
    QStringList paths;
    for (const QString& item : items)
        paths.append(folder + u'/' + item);
    const QString entry = EntryPath(fm, dataHome, configHome);

    if (fm == FileManager::Nautilus) {
        QStringList uris;
        for (const QString& path : paths)
            uris.append(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
        return Launch{
            entry, items, folder, {{QStringLiteral("NAUTILUS_SCRIPT_SELECTED_URIS"), uris.join(u'\n') + u'\n'}}};
    }

    if (fm == FileManager::Thunar) {
        const std::optional<QString> command = ThunarCommand(entry, QStringLiteral("ashgrind-shred"));
        if (!command)
            return std::nullopt;
        // Thunar replaces its codes first, then splits the line as a shell
        // would (g_shell_parse_argv); sh splits single quotes the same way.
        QString line;
        for (qsizetype i = 0; i < command->size(); ++i) {
            const QChar c = command->at(i);
            if (c != u'%' || i + 1 == command->size()) {
                line += c;
                continue;
            }
            const QChar code = command->at(++i);
            if (code == u'%') {
                line += u'%';
            } else if (code == u'F' || code == u'f') {
                const QStringList chosen = code == u'F' ? paths : paths.mid(0, 1);
                QStringList quoted;
                for (const QString& path : chosen)
                    quoted.append(GShellQuote(path));
                line += quoted.join(u' ');
            } else {
                return std::nullopt;
            }
        }
        return Launch{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + line}, folder, {}};
    }

    const std::optional<DesktopEntry::Groups> groups = DesktopEntry::ReadGroups(entry);
    if (!groups)
        return std::nullopt;
    const std::optional<QStringList> argv = DesktopEntry::CommandFor(entry, CommandGroup(fm, *groups), paths);
    if (!argv || argv->isEmpty())
        return std::nullopt;
    return Launch{argv->first(), argv->mid(1), folder, {}};
}

inline void Prepare(QProcess& process, const Launch& launch, const QMap<QString, QString>& more = {})
{
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(launch.workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = launch.environment.begin(); it != launch.environment.end(); ++it)
        env.insert(it.key(), it.value());
    for (auto it = more.begin(); it != more.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
}

} // namespace EntryLaunch
