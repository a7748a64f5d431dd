#include "settings/ShellMenuEntries.h"

namespace ShellMenuEntries {

namespace {

// Said in every entry: what the command does.
const QString kComment = QStringLiteral("把选中的文件和文件夹加入文件粉碎器的粉碎列表");
// Said by an entry that cannot hide itself once the program is gone.
const QString kNautilusGone =
    QStringLiteral("找不到文件粉碎器的程序“$program”,它可能已被卸载,这个菜单项已无法使用。要去掉它,请删除“$0”。");
const QString kSharedActionGone =
    QStringLiteral("找不到文件粉碎器的程序“$1”,它可能已被卸载,这个菜单项已无法使用。要去掉它,请删除数据文件夹中的 "
                   "file-manager/actions/ashgrind-shred.desktop。");
const QString kThunarGone = QStringLiteral(
    "找不到文件粉碎器的程序“$1”,它可能已被卸载,这个菜单项已无法使用。要去掉它,请在 Thunar 的自定义动作设置中删除它。");

// The Exec value (key-file escaped) starting executable with "--" and the
// selected items' local paths.
QString ExecLine(const QString& executable)
{
    return KeyFileValue(ExecArgument(executable) + QStringLiteral(" -- %F"));
}

// Dolphin looks for the program named first in Exec before it turns "%%" into
// "%", so an executable whose path holds a percent sign is never found. Such a
// path is started by sh instead, as sh's $0: sh's own path has no percent.
QString KdeExecLine(const QString& executable)
{
    if (!executable.contains(u'%'))
        return ExecLine(executable);
    return KeyFileValue(ExecArgument(QStringLiteral("/bin/sh")) + QStringLiteral(" -c ") +
                        ExecArgument(QStringLiteral("exec \"$0\" -- \"$@\"")) + u' ' + ExecArgument(executable) +
                        QStringLiteral(" %F"));
}

// A string list value of a key file: each item key-file escaped, ';' escaped
// inside it, each one ended by ';'.
QString KeyFileListItem(const QString& item)
{
    QString escaped = KeyFileValue(item);
    escaped.replace(u';', QStringLiteral("\\;"));
    return escaped + u';';
}

// sh lines that tell the user, in a desktop notification (or a box, or at
// least on the error output), that the program named by the shell word
// program is gone, and end with 127 as a shell does for a missing command.
// message is a double-quoted shell string that may use $program; it and the
// lines hold no single quote, so they also fit inside one single-quoted word
// of a command line. gdbus and notify-send read backslashes as escapes: they
// are given each one doubled.
QString GoneNotice(const QString& program, const QString& message)
{
    return QStringLiteral("if [ ! -x \"%1\" ]; then\n"
                          "    msg=\"%2\"\n"
                          "    shown=\n"
                          "    rest=$msg\n"
                          "    while :; do\n"
                          "        case $rest in\n"
                          "        *\\\\*)\n"
                          "            shown=$shown${rest%%\\\\*}\\\\\\\\\n"
                          "            rest=${rest#*\\\\}\n"
                          "            ;;\n"
                          "        *)\n"
                          "            shown=$shown$rest\n"
                          "            break\n"
                          "            ;;\n"
                          "        esac\n"
                          "    done\n"
                          "    gdbus call --session --dest org.freedesktop.Notifications"
                          " --object-path /org/freedesktop/Notifications"
                          " --method org.freedesktop.Notifications.Notify"
                          " \"%3\" 0 ashgrind-shred \"%3\" \"$shown\" \"[]\" \"{}\" \"int32 -1\" >/dev/null 2>&1 ||\n"
                          "        notify-send -i ashgrind-shred -- \"%3\" \"$shown\" 2>/dev/null ||\n"
                          "        zenity --warning --title=\"%3\" --text=\"$msg\" 2>/dev/null ||\n"
                          "        printf \"%s\\n\" \"$msg\" >&2\n"
                          "    exit 127\n"
                          "fi\n")
        .arg(program, message, kCaption);
}

} // namespace

QString ExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

QString KeyFileValue(const QString& value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString ShellWord(const QString& argument)
{
    QString word = argument;
    word.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + word + u'\'';
}

QByteArray KdeServiceMenu(const QString& executable, const QString& iconPath)
{
    // all/all takes files and folders alike, so a mixed selection shows it too.
    // TryExec: without the program the entry is not shown.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "TryExec=%4\n"
                          "ServiceTypes=KonqPopupMenu/Plugin\n"
                          "MimeType=all/all;\n"
                          "Actions=ashgrindShred;\n"
                          "X-KDE-Protocols=file\n"
                          "X-KDE-Priority=TopLevel\n"
                          "Icon=%1\n"
                          "\n"
                          "[Desktop Action ashgrindShred]\n"
                          "Name=%2\n"
                          "Icon=%1\n"
                          "Exec=%3\n")
        .arg(KeyFileValue(iconPath), kCaption, KdeExecLine(executable), KeyFileValue(executable))
        .toUtf8();
}

QByteArray NemoAction(const QString& executable, const QString& iconName)
{
    // "notnone": one item or many; "any": files and folders. Dependencies:
    // without the program the action is not shown.
    return QStringLiteral("[Nemo Action]\n"
                          "Active=true\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Icon-Name=%3\n"
                          "Exec=%4\n"
                          "Selection=notnone\n"
                          "Extensions=any;\n"
                          "Dependencies=%5\n")
        .arg(kCaption, kComment, KeyFileValue(iconName), ExecLine(executable), KeyFileListItem(executable))
        .toUtf8();
}

QByteArray NautilusScript(const QString& executable)
{
    // Nautilus names the selection three ways. Its arguments are unsafe: it
    // runs the script through a desktop-entry command line, so "%f", "%F",
    // "%u", "%%" ... inside a name are taken as field codes and the name
    // arrives changed. NAUTILUS_SCRIPT_SELECTED_FILE_PATHS cannot carry a name
    // holding a line break. NAUTILUS_SCRIPT_SELECTED_URIS can: one URI a line,
    // every line break, percent sign and backslash of a name percent-escaped.
    // The script decodes them with the shell alone (printf's %b reads the
    // \0ooo octal escapes it builds). Any other URI (trash:/// in the Trash
    // view) goes as an --uri= option, for the program to map or refuse.
    // Run without that variable, by hand say, it hands on its arguments.
    // Nautilus shows a script whatever it starts: once the program is gone,
    // the script says so instead.
    return (QStringLiteral("#!/bin/sh\n"
                           "# %1: %2\n"
                           "# Written by ashgrind's options (右键菜单关联); Nautilus shows it under Scripts.\n"
                           "program=%3\n") +
            GoneNotice(QStringLiteral("$program"), kNautilusGone) +
            QStringLiteral("if [ -z \"${NAUTILUS_SCRIPT_SELECTED_URIS+set}\" ]; then\n"
                           "    exec \"$program\" -- \"$@\"\n"
                           "fi\n"
                           "set -f\n"
                           "IFS='\n"
                           "'\n"
                           "uris=$NAUTILUS_SCRIPT_SELECTED_URIS\n"
                           "set --\n"
                           "for uri in $uris; do\n"
                           "    case $uri in\n"
                           "    file:* | *\\\\*) ;;\n"
                           "    ?*) set -- \"$@\" \"--uri=$uri\" ;;\n"
                           "    esac\n"
                           "done\n"
                           "set -- \"$@\" --\n"
                           "for uri in $uris; do\n"
                           "    case $uri in\n"
                           "    *\\\\*) continue ;;\n"
                           "    file:///*) rest=${uri#file://} ;;\n"
                           "    *) continue ;;\n"
                           "    esac\n"
                           "    escaped=\n"
                           "    while :; do\n"
                           "        case $rest in\n"
                           "        *%*)\n"
                           "            escaped=$escaped${rest%%\\%*}\n"
                           "            rest=${rest#*%}\n"
                           "            hex=${rest%\"${rest#??}\"}\n"
                           "            rest=${rest#??}\n"
                           "            case $hex in\n"
                           "            [0-9A-Fa-f][0-9A-Fa-f]) byte=$((0x$hex)) ;;\n"
                           "            *) continue 2 ;;\n"
                           "            esac\n"
                           "            escaped=\"$escaped\\\\0$((byte / 64))$((byte / 8 % 8))$((byte % 8))\"\n"
                           "            ;;\n"
                           "        *)\n"
                           "            escaped=$escaped$rest\n"
                           "            break\n"
                           "            ;;\n"
                           "        esac\n"
                           "    done\n"
                           "    path=$(printf '%bx' \"$escaped\")\n"
                           "    set -- \"$@\" \"${path%x}\"\n"
                           "done\n"
                           "exec \"$program\" \"$@\"\n"))
        .arg(kCaption, kComment, ShellWord(executable))
        .toUtf8();
}

QByteArray FileManagerAction(const QString& executable, const QString& iconPath)
{
    // No Schemes line: Caja's actions extension crashes on a selection holding
    // a name that is not UTF-8 when the action names its schemes; "file" is
    // the format's default anyway. TryExec: without the program the action is
    // not shown. Caja and PCManFM-Qt disagree on a percent sign in TryExec
    // (one keeps "%%", the other replaces every "%" code), so a path holding
    // one goes without, and the command says instead that the program is gone.
    const bool percent = executable.contains(u'%');
    const QString tryExec = percent ? QString() : QStringLiteral("TryExec=") + KeyFileValue(executable) + u'\n';
    const QString exec =
        percent ? KeyFileValue(ExecArgument(QStringLiteral("/bin/sh")) + QStringLiteral(" -c ") +
                               ExecArgument(GoneNotice(QStringLiteral("$1"), kSharedActionGone) +
                                            QStringLiteral("exec \"$@\"")) +
                               QStringLiteral(" sh ") + ExecArgument(executable) + QStringLiteral(" -- %F"))
                : ExecLine(executable);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Action\n"
                          "%5"
                          "Name=%1\n"
                          "Tooltip=%2\n"
                          "Icon=%3\n"
                          "Profiles=ashgrindShred;\n"
                          "\n"
                          "[X-Action-Profile ashgrindShred]\n"
                          "Name=%1\n"
                          "MimeTypes=all/all;\n"
                          "Exec=%4\n")
        .arg(kCaption, kComment, KeyFileValue(iconPath), exec, tryExec)
        .toUtf8();
}

QList<XmlChild> ThunarAction(const QString& executable, const QString& iconPath)
{
    // Thunar replaces its %-codes first (each path single-quoted for the
    // shell), then splits the result like a shell: quoted words with every
    // percent sign doubled. Thunar shows the action whatever it starts: sh
    // starts the program, or says that it is gone.
    const QString script = GoneNotice(QStringLiteral("$1"), kThunarGone) + QStringLiteral("exec \"$@\"");
    QString command =
        QStringLiteral("/bin/sh -c ") + ShellWord(script) + QStringLiteral(" sh ") + ShellWord(executable);
    command.replace(u'%', QStringLiteral("%%"));
    return {
        {QStringLiteral("icon"), iconPath},
        {QStringLiteral("name"), kCaption},
        {QStringLiteral("submenu"), QString()},
        {QStringLiteral("unique-id"), kThunarUniqueId},
        {QStringLiteral("command"), command + QStringLiteral(" -- %F")},
        {QStringLiteral("description"), kComment},
        {QStringLiteral("range"), QString()},
        {QStringLiteral("patterns"), QStringLiteral("*")},
        {QStringLiteral("directories"), QString()},
        {QStringLiteral("audio-files"), QString()},
        {QStringLiteral("image-files"), QString()},
        {QStringLiteral("other-files"), QString()},
        {QStringLiteral("text-files"), QString()},
        {QStringLiteral("video-files"), QString()},
    };
}

} // namespace ShellMenuEntries
