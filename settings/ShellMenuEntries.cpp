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
    // Nautilus hands a local selection over as arguments, one per item, named
    // relative to the folder it starts the script in (which the started
    // program anchors them to). "$@" keeps each one whole, whatever it holds.
    // The newline-separated NAUTILUS_SCRIPT_SELECTED_FILE_PATHS is not used:
    // a name may itself hold a newline.
    return QStringLiteral("#!/bin/sh\n"
                          "# %1: %2 (written by ashgrind's options, 右键菜单关联)\n"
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
