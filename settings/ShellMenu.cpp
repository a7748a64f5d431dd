#include "settings/ShellMenu.h"

#include "platform/FileOps.h"
#include "settings/ShellMenuEntries.h"
#include "settings/ThunarActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

using namespace ShellMenuEntries;

// The 48 px picture of the program's icon, compiled into the executable.
const QString kIconResource = QStringLiteral(":/res/128-48.png");

// Files of ours are small; a user's uca.xml may hold many actions.
constexpr qint64 kMaxEntryBytes = 1 << 20;
constexpr qint64 kMaxUcaBytes = 16 << 20;

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ConfigHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString IconPath()
{
    return DataHome() + QStringLiteral("/icons/ashgrind-shred.png");
}

QString UcaPath()
{
    return ConfigHome() + QStringLiteral("/Thunar/uca.xml");
}

// One file of ours at a fixed name, with the bytes and mode it should have.
struct EntryFile
{
    QString path;
    QByteArray content;
    mode_t mode;
};

// Dolphin runs service menus only when the user may execute them; Nautilus
// runs its scripts.
constexpr mode_t kExecutable = 0755;
constexpr mode_t kPlain = 0644;

QByteArray IconBytes()
{
    QFile icon(kIconResource);
    return icon.open(QIODevice::ReadOnly) ? icon.readAll() : QByteArray();
}

QList<EntryFile> EntryFiles(const QString& executable)
{
    const QString data = DataHome();
    const QString icon = IconPath();
    const QByteArray kde = KdeServiceMenu(executable, icon);
    return {
        {data + QStringLiteral("/kio/servicemenus/ashgrind-shred.desktop"), kde, kExecutable},
        {data + QStringLiteral("/kservices5/ServiceMenus/ashgrind-shred.desktop"), kde, kExecutable},
        {data + QStringLiteral("/nemo/actions/ashgrind-shred.nemo_action"),
         NemoAction(executable, QStringLiteral("ashgrind-shred")), kPlain},
        {data + QStringLiteral("/nautilus/scripts/") + kCaption, NautilusScript(executable), kExecutable},
        {data + QStringLiteral("/file-manager/actions/ashgrind-shred.desktop"), FileManagerAction(executable, icon),
         kPlain},
        {icon, IconBytes(), kPlain},
    };
}

// Names earlier versions wrote (a folder entry and a file entry each): they
// would show a second, single-item entry, so they go whenever ours are set.
QStringList FormerEntryPaths()
{
    const QString data = DataHome();
    return {
        data + QStringLiteral("/kio/servicemenus/ashgrind-shred-folder.desktop"),
        data + QStringLiteral("/kio/servicemenus/ashgrind-shred-file.desktop"),
        data + QStringLiteral("/nemo/actions/ashgrind-shred-folder.nemo_action"),
        data + QStringLiteral("/nemo/actions/ashgrind-shred-file.nemo_action"),
    };
}

bool WriteAtomically(const QString& path, const QByteArray& content, mode_t mode)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets its mode before it takes the name, whatever the umask.
    struct Bit
    {
        mode_t mode;
        QFileDevice::Permission permission;
    };
    static constexpr Bit kBits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    QFileDevice::Permissions permissions;
    for (const Bit& bit : kBits) {
        if (mode & bit.mode)
            permissions |= bit.permission;
    }
    if (!file.setPermissions(permissions) || file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Replaces one file of ours atomically. A link or special file sitting at our
// fixed name is unlinked first: QSaveFile would otherwise write through a link.
bool WriteEntry(const EntryFile& entry)
{
    if (entry.content.isEmpty() || !QDir().mkpath(QFileInfo(entry.path).path()))
        return false;
    const QByteArray native = QFile::encodeName(entry.path);
    if (FileOps::Lookup(native) == FileOps::EntryKind::Special && !FileOps::RemoveEntry(native))
        return false;
    return WriteAtomically(entry.path, entry.content, entry.mode);
}

// True when nothing of that name is left afterwards. A folder there is not ours
// and stays.
bool RemoveEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const FileOps::EntryKind kind = FileOps::Lookup(native);
    if (kind == FileOps::EntryKind::Missing)
        return true;
    if (kind == FileOps::EntryKind::Folder)
        return false;
    FileOps::RemoveEntry(native);
    return FileOps::Lookup(native) == FileOps::EntryKind::Missing;
}

bool EntryInPlace(const EntryFile& entry)
{
    unsigned mode = 0;
    const std::optional<QByteArray> content =
        FileOps::ReadChangeableFile(QFile::encodeName(entry.path), kMaxEntryBytes, &mode);
    return content && !entry.content.isEmpty() && *content == entry.content && (mode & 0777) == entry.mode;
}

// --- Thunar's uca.xml: the user's file, merged, never replaced blindly ----------

enum class UcaState
{
    Missing,  // no file of the user's
    Readable, // a regular file, read whole
    Refused,  // a link, special file, unreadable or too large: left alone
};

UcaState ReadUca(const QString& path, QByteArray* document, unsigned* mode = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    switch (FileOps::Lookup(native)) {
    case FileOps::EntryKind::Missing:
        return UcaState::Missing;
    case FileOps::EntryKind::RegularFile:
        break;
    default:
        // A link here is the user's (a dotfiles manager's, say): neither
        // written through nor replaced.
        return UcaState::Refused;
    }
    const std::optional<QByteArray> content = FileOps::ReadChangeableFile(native, kMaxUcaBytes, mode);
    if (!content)
        return UcaState::Refused;
    *document = *content;
    return UcaState::Readable;
}

// Without a file of its own, Thunar shows the system's actions (Open Terminal
// Here, ...): a new file starts from those, so that none of them is lost.
QByteArray ThunarStartingDocument()
{
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation).mid(1);
    for (const QString& dir : dirs) {
        const QString path = dir + QStringLiteral("/Thunar/uca.xml");
        QFile file(path);
        if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.size() <= kMaxUcaBytes)
            return file.readAll();
    }
    return ThunarActions::EmptyDocument();
}

bool SetThunarAction(const QString& executable, bool on)
{
    const QString path = UcaPath();
    QByteArray document;
    // Keeps the mode of the user's file; a new one is private, like Thunar's.
    unsigned mode = 0600;
    switch (ReadUca(path, &document, &mode)) {
    case UcaState::Refused:
        return false;
    case UcaState::Missing:
        if (!on)
            return true;
        document = ThunarStartingDocument();
        break;
    case UcaState::Readable:
        if (!on) {
            // Without an action of ours the file is not touched at all.
            const std::optional<QList<ThunarActions::Action>> actions = ThunarActions::ReadActions(document);
            if (actions && std::none_of(actions->begin(), actions->end(),
                                        [](const ThunarActions::Action& a) { return a.uniqueId == kThunarUniqueId; }))
                return true;
        }
        break;
    }
    // A document that cannot be read as Thunar's stays exactly as it is.
    const std::optional<QByteArray> merged =
        on ? ThunarActions::WithOurAction(document, ThunarAction(executable, IconPath()))
           : ThunarActions::WithoutOurAction(document);
    if (!merged)
        return false;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    return WriteAtomically(path, *merged, (mode & 0777) | S_IRUSR | S_IWUSR);
}

// The command of one Thunar action: its <command> child's text.
QString CommandOf(const QList<XmlChild>& children)
{
    QString command;
    for (const XmlChild& child : children) {
        if (child.name == QLatin1String("command"))
            command = child.text;
    }
    return command;
}

bool ThunarActionInPlace(const QString& executable)
{
    QByteArray document;
    if (ReadUca(UcaPath(), &document) != UcaState::Readable)
        return false;
    const std::optional<QList<ThunarActions::Action>> actions = ThunarActions::ReadActions(document);
    if (!actions)
        return false;
    QString command;
    int ours = 0;
    for (const ThunarActions::Action& action : *actions) {
        if (action.uniqueId == kThunarUniqueId) {
            ++ours;
            command = CommandOf(action.children);
        }
    }
    return ours == 1 && command == CommandOf(ThunarAction(executable, IconPath()));
}

} // namespace

int SetShellMenuEntries(const QString& executablePath, bool on)
{
    bool all = true;
    // Every entry is attempted, whatever became of the others.
    for (const EntryFile& entry : EntryFiles(executablePath)) {
        if (!(on ? WriteEntry(entry) : RemoveEntry(entry.path)))
            all = false;
    }
    for (const QString& former : FormerEntryPaths()) {
        if (!RemoveEntry(former))
            all = false;
    }
    if (!SetThunarAction(executablePath, on))
        all = false;
    return all ? 1 : 0;
}

bool IsShellMenuRegistered(const QString& executablePath)
{
    for (const EntryFile& entry : EntryFiles(executablePath)) {
        if (!EntryInPlace(entry))
            return false;
    }
    for (const QString& former : FormerEntryPaths()) {
        if (FileOps::Lookup(QFile::encodeName(former)) != FileOps::EntryKind::Missing)
            return false;
    }
    return ThunarActionInPlace(executablePath);
}

bool IsShellMenuRegistered()
{
    return IsShellMenuRegistered(QCoreApplication::applicationFilePath());
}
