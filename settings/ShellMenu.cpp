#include "settings/ShellMenu.h"

#include "platform/FileOps.h"
#include "res/AppTitle.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One verb is a pair of files: Dolphin's service menu and Nemo's action.
struct Verb
{
    const char* kdeName;
    const char* kdeMimeType;
    const char* nemoName;
    const char* nemoExtensions;
};

// Folders first, then files.
const Verb kVerbs[] = {
    {"ashgrind-shred-folder.desktop", "inode/directory;", "ashgrind-shred-folder.nemo_action", "dir;"},
    {"ashgrind-shred-file.desktop", "all/allfiles;", "ashgrind-shred-file.nemo_action", "nodirs;"},
};

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString KdeFolder()
{
    return DataHome() + QStringLiteral("/kio/servicemenus");
}

QString NemoFolder()
{
    return DataHome() + QStringLiteral("/nemo/actions");
}

// The executable as one quoted Exec argument: inside double quotes the file
// managers take a backslash before ", `, $ and \ literally, and "%%" as one %.
QString QuoteExecArgument(const QString& path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

// The key file's own layer on top: every backslash doubled, line breaks and
// tabs as escapes, so reading the value back yields the quoted argument again.
QString EscapeStringValue(const QString& value)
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

QString ExecValue(const QString& executablePath, const char* fieldCode)
{
    return EscapeStringValue(QuoteExecArgument(executablePath)) + u' ' + QLatin1String(fieldCode);
}

QString KdeServiceMenu(const Verb& verb, const QString& executablePath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "ServiceTypes=KonqPopupMenu/Plugin\n"
                          "MimeType=%1\n"
                          "Actions=ashgrindShred;\n"
                          "X-KDE-Protocols=file\n"
                          "X-KDE-Priority=TopLevel\n"
                          "\n"
                          "[Desktop Action ashgrindShred]\n"
                          "Name=%2\n"
                          "Exec=%3\n")
        .arg(QLatin1String(verb.kdeMimeType), kAppTitle, ExecValue(executablePath, "%f"));
}

QString NemoAction(const Verb& verb, const QString& executablePath)
{
    return QStringLiteral("[Nemo Action]\n"
                          "Active=true\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Selection=s\n"
                          "Extensions=%3\n")
        .arg(kAppTitle, ExecValue(executablePath, "%F"), QLatin1String(verb.nemoExtensions));
}

// Replaces the entry atomically. A link or special file sitting at our fixed
// name is unlinked first: QSaveFile would otherwise write through a link.
bool WriteEntry(const QString& folder, const char* name, const QString& text, bool executable)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString path = folder + u'/' + QLatin1String(name);
    const QByteArray native = QFile::encodeName(path);
    if (FileOps::Lookup(native) == FileOps::EntryKind::Special && !FileOps::RemoveEntry(native))
        return false;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Dolphin only runs service menus the user has marked executable.
    if (executable && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther)) {
        file.cancelWriting();
        return false;
    }
    file.write(text.toUtf8());
    return file.commit();
}

// True when nothing of that name is left afterwards.
bool RemoveEntry(const QString& folder, const char* name)
{
    const QByteArray path = QFile::encodeName(folder + u'/' + QLatin1String(name));
    if (FileOps::Lookup(path) == FileOps::EntryKind::Missing)
        return true;
    FileOps::RemoveEntry(path);
    return FileOps::Lookup(path) == FileOps::EntryKind::Missing;
}

} // namespace

int SetShellMenuEntries(const QString& executablePath, bool on)
{
    int result = 0;
    for (const Verb& verb : kVerbs) {
        bool done;
        if (on) {
            // Both files are attempted even when the first fails.
            const bool nemo = WriteEntry(NemoFolder(), verb.nemoName, NemoAction(verb, executablePath), false);
            const bool kde = WriteEntry(KdeFolder(), verb.kdeName, KdeServiceMenu(verb, executablePath), true);
            done = nemo && kde;
        } else {
            const bool nemo = RemoveEntry(NemoFolder(), verb.nemoName);
            const bool kde = RemoveEntry(KdeFolder(), verb.kdeName);
            done = nemo && kde;
        }
        if (done)
            result = 1;
    }
    return result;
}

bool IsShellMenuRegistered()
{
    const QByteArray path = QFile::encodeName(KdeFolder() + u'/' + QLatin1String(kVerbs[0].kdeName));
    // Opened the way the verbs are changed: for reading and writing, never
    // through a link, never waiting on a FIFO; nothing is written.
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
