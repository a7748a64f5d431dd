#include "settings/ShellMenuEntries.h"

namespace ShellMenuEntries {

namespace {

// Said in every entry: what the command does.
const QString kComment = QStringLiteral("把选中的文件和文件夹加入文件粉碎器的粉碎列表");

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
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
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
        .arg(KeyFileValue(iconPath), kCaption, KdeExecLine(executable))
        .toUtf8();
}

QByteArray NemoAction(const QString& executable, const QString& iconName)
{
    // "notnone": one item or many; "any": files and folders.
    return QStringLiteral("[Nemo Action]\n"
                          "Active=true\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Icon-Name=%3\n"
                          "Exec=%4\n"
                          "Selection=notnone\n"
                          "Extensions=any;\n")
        .arg(kCaption, kComment, KeyFileValue(iconName), ExecLine(executable))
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
    // \0ooo octal escapes it builds); anything but a local file is left out.
    // Run without that variable, by hand say, it hands on its arguments.
    return QStringLiteral("#!/bin/sh\n"
                          "# %1: %2\n"
                          "# Written by ashgrind's options (右键菜单关联); Nautilus shows it under Scripts.\n"
                          "if [ -z \"${NAUTILUS_SCRIPT_SELECTED_URIS+set}\" ]; then\n"
                          "    exec %3 -- \"$@\"\n"
                          "fi\n"
                          "set -f\n"
                          "IFS='\n"
                          "'\n"
                          "uris=$NAUTILUS_SCRIPT_SELECTED_URIS\n"
                          "set --\n"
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
                          "exec %3 -- \"$@\"\n")
        .arg(kCaption, kComment, ShellWord(executable))
        .toUtf8();
}

QByteArray FileManagerAction(const QString& executable, const QString& iconPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Action\n"
                          "Name=%1\n"
                          "Tooltip=%2\n"
                          "Icon=%3\n"
                          "Profiles=ashgrindShred;\n"
                          "\n"
                          "[X-Action-Profile ashgrindShred]\n"
                          "Name=%1\n"
                          "MimeTypes=all/all;\n"
                          "Schemes=file;\n"
                          "Exec=%4\n")
        .arg(kCaption, kComment, KeyFileValue(iconPath), ExecLine(executable))
        .toUtf8();
}

QList<XmlChild> ThunarAction(const QString& executable, const QString& iconPath)
{
    // Thunar replaces its %-codes first (each path single-quoted for the
    // shell), then splits the result like a shell: a quoted word with every
    // percent sign doubled.
    QString command = ShellWord(executable);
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
