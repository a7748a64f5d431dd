#include "settings/ShellMenu.h"

#include "platform/FileOps.h"
#include "platform/OwnFiles.h"
#include "settings/ShellMenuEntries.h"
#include "settings/ThunarActions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

using namespace ShellMenuEntries;
using OwnFiles::Outcome;

// The 48 px picture of the program's icon, compiled into the executable.
const QString kIconResource = QStringLiteral(":/res/128-48.png");

// Files of ours are small.
constexpr qint64 kMaxEntryBytes = 1 << 20;

// Who shows each entry, as the report names them.
const QString kDolphin = QStringLiteral("Dolphin");
const QString kNemo = QStringLiteral("Nemo");
const QString kNautilus = QStringLiteral("Nautilus");
const QString kThunar = QStringLiteral("Thunar");
const QString kSharedActions = QStringLiteral("Caja、PCManFM-Qt");
const QString kIconOwner = QStringLiteral("菜单项图标");

const QByteArray kThunarFolder = "Thunar";
const QByteArray kUcaName = "uca.xml";
// Where a Thunar file made by ticking is remembered (its SHA-256), so that
// unticking removes it again while the user has not changed it.
const QByteArray kRecordFolder = "ashgrind";
const QByteArray kRecordName = "thunar-uca.xml.sha256";

QByteArray DataHome()
{
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QByteArray ConfigHome()
{
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString IconPath()
{
    return QFile::decodeName(DataHome()) + QStringLiteral("/icons/ashgrind-shred.png");
}

QByteArray UcaPath()
{
    return ConfigHome() + '/' + kThunarFolder + '/' + kUcaName;
}

// One file of ours at a fixed name in the data folder, with the bytes and
// mode it should have.
struct EntryFile
{
    QString fileManager;
    QByteArray folder; // below the data folder
    QByteArray name;
    QByteArray content;
    unsigned mode = 0;

    QByteArray Path() const { return DataHome() + '/' + folder + '/' + name; }
};

// Dolphin runs service menus only when the user may execute them; Nautilus
// runs its scripts.
constexpr unsigned kExecutable = 0755;
constexpr unsigned kPlain = 0644;

QByteArray IconBytes()
{
    QFile icon(kIconResource);
    return icon.open(QIODevice::ReadOnly) ? icon.readAll() : QByteArray();
}

QList<EntryFile> EntryFiles(const QString& executable)
{
    const QString icon = IconPath();
    const QByteArray kde = KdeServiceMenu(executable, icon);
    return {
        {kDolphin, "kio/servicemenus", "ashgrind-shred.desktop", kde, kExecutable},
        {kDolphin, "kservices5/ServiceMenus", "ashgrind-shred.desktop", kde, kExecutable},
        {kNemo, "nemo/actions", "ashgrind-shred.nemo_action", NemoAction(executable, QStringLiteral("ashgrind-shred")),
         kPlain},
        {kNautilus, "nautilus/scripts", QFile::encodeName(kCaption), NautilusScript(executable), kExecutable},
        {kSharedActions, "file-manager/actions", "ashgrind-shred.desktop", FileManagerAction(executable, icon), kPlain},
        {kIconOwner, "icons", "ashgrind-shred.png", IconBytes(), kPlain},
    };
}

// Names earlier versions wrote (a folder entry and a file entry each): they
// would show a second, single-item entry, so they go whenever ours are set.
QList<EntryFile> FormerEntries()
{
    return {
        {kDolphin, "kio/servicemenus", "ashgrind-shred-folder.desktop", {}, 0},
        {kDolphin, "kio/servicemenus", "ashgrind-shred-file.desktop", {}, 0},
        {kNemo, "nemo/actions", "ashgrind-shred-folder.nemo_action", {}, 0},
        {kNemo, "nemo/actions", "ashgrind-shred-file.nemo_action", {}, 0},
    };
}

EntryFailure Failure(const QString& fileManager, EntryProblem problem, const QByteArray& path, int error = 0)
{
    return {fileManager, QFile::decodeName(path), problem, error};
}

std::optional<EntryFailure> FailureOf(const QString& fileManager, const Outcome& outcome)
{
    switch (outcome.problem) {
    case OwnFiles::Problem::None:
        return std::nullopt;
    case OwnFiles::Problem::Link:
        return Failure(fileManager, EntryProblem::Link, outcome.path);
    case OwnFiles::Problem::NotAFolder:
        return Failure(fileManager, EntryProblem::NotAFolder, outcome.path);
    case OwnFiles::Problem::Folder:
        return Failure(fileManager, EntryProblem::Folder, outcome.path);
    case OwnFiles::Problem::NotRegular:
        return Failure(fileManager, EntryProblem::NotRegular, outcome.path);
    case OwnFiles::Problem::TooLarge:
        return Failure(fileManager, EntryProblem::TooLarge, outcome.path);
    case OwnFiles::Problem::Error:
        break;
    }
    return Failure(fileManager, EntryProblem::SystemError, outcome.path, outcome.error);
}

// A folder that could not be opened without following a link is no obstacle
// to removing what is not there: looking through the link only reads.
bool NothingAt(const QByteArray& path)
{
    return FileOps::Lookup(path) == FileOps::EntryKind::Missing;
}

Outcome ApplyEntry(const EntryFile& entry, bool on)
{
    OwnFiles::Folder folder;
    const Outcome opened = OwnFiles::OpenFolder(DataHome(), entry.folder, on, &folder);
    if (!opened.Ok())
        return !on && NothingAt(entry.Path()) ? Outcome() : opened;
    if (!on)
        return OwnFiles::Remove(folder, entry.name);
    if (entry.content.isEmpty())
        return {OwnFiles::Problem::Error, ENOENT, QFile::encodeName(kIconResource)};
    return OwnFiles::Replace(folder, entry.name, entry.content, entry.mode);
}

bool EntryInPlace(const EntryFile& entry)
{
    OwnFiles::Folder folder;
    QByteArray content;
    unsigned mode = 0;
    return OwnFiles::OpenFolder(DataHome(), entry.folder, false, &folder).Ok() && folder.fd &&
           OwnFiles::Read(folder, entry.name, kMaxEntryBytes, &content, &mode).Ok() && !entry.content.isEmpty() &&
           content == entry.content && (mode & 0777) == entry.mode;
}

// --- Thunar's uca.xml: the user's file, merged, never replaced blindly ----------

QByteArray Fingerprint(const QByteArray& document)
{
    return QCryptographicHash::hash(document, QCryptographicHash::Sha256).toHex();
}

QByteArray ReadRecord()
{
    OwnFiles::Folder folder;
    QByteArray record;
    if (!OwnFiles::OpenFolder(DataHome(), kRecordFolder, false, &folder).Ok() || !folder.fd ||
        !OwnFiles::Read(folder, kRecordName, 1024, &record).Ok())
        return {};
    return record.trimmed();
}

// The record is a convenience: without it, unticking keeps the file (less
// our action), so its own failures go unreported.
void WriteRecord(const QByteArray& fingerprint)
{
    OwnFiles::Folder folder;
    if (OwnFiles::OpenFolder(DataHome(), kRecordFolder, true, &folder).Ok())
        OwnFiles::Replace(folder, kRecordName, fingerprint + '\n', 0600);
}

void DropRecord()
{
    OwnFiles::Folder folder;
    if (OwnFiles::OpenFolder(DataHome(), kRecordFolder, false, &folder).Ok() && folder.fd)
        OwnFiles::Remove(folder, kRecordName);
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

bool HasOurAction(const QList<ThunarActions::Action>& actions)
{
    return std::any_of(actions.begin(), actions.end(),
                       [](const ThunarActions::Action& a) { return a.uniqueId == kThunarUniqueId; });
}

std::optional<EntryFailure> SetThunarAction(const QString& executable, bool on)
{
    const auto failed = [](const Outcome& outcome) { return FailureOf(kThunar, outcome); };
    OwnFiles::Folder folder;
    const Outcome opened = OwnFiles::OpenFolder(ConfigHome(), kThunarFolder, on, &folder);
    if (!opened.Ok())
        return !on && NothingAt(UcaPath()) ? std::nullopt : failed(opened);
    if (!folder.fd)
        return std::nullopt; // removing, and there is no Thunar folder

    OwnFiles::Entry entry;
    if (const Outcome looked = OwnFiles::Look(folder, kUcaName, &entry); !looked.Ok())
        return failed(looked);
    QByteArray document;
    // Keeps the mode of the user's file; a new one is private, like Thunar's.
    unsigned mode = 0600;
    bool ourCopy = false;
    if (entry.kind == OwnFiles::Kind::Missing) {
        if (!on) {
            DropRecord();
            return std::nullopt;
        }
        document = ThunarStartingDocument();
        ourCopy = true;
    } else {
        // A link, folder, special file, an unreadable or unwritable file, or
        // one too large: left exactly as it is.
        if (const Outcome read = OwnFiles::Read(folder, kUcaName, kMaxUcaBytes, &document, &mode); !read.Ok())
            return failed(read);
        const QByteArray record = ReadRecord();
        ourCopy = !record.isEmpty() && record == Fingerprint(document);
        if (!on) {
            if (ourCopy) {
                // Made by ticking and unchanged since: it goes as it came.
                const Outcome removed = OwnFiles::Remove(folder, kUcaName);
                if (removed.Ok())
                    DropRecord();
                return failed(removed);
            }
            // Without an action of ours the file is not touched at all.
            const std::optional<QList<ThunarActions::Action>> actions = ThunarActions::ReadActions(document);
            if (actions && !HasOurAction(*actions)) {
                DropRecord();
                return std::nullopt;
            }
        }
    }
    // A document that cannot be read as Thunar's stays exactly as it is.
    const std::optional<QByteArray> merged =
        on ? ThunarActions::WithOurAction(document, ThunarAction(executable, IconPath()))
           : ThunarActions::WithoutOurAction(document);
    if (!merged)
        return Failure(kThunar, EntryProblem::Malformed, UcaPath());
    if (entry.kind == OwnFiles::Kind::Missing || *merged != document) {
        const Outcome written = OwnFiles::Replace(folder, kUcaName, *merged, (mode & 0777) | S_IRUSR | S_IWUSR);
        if (!written.Ok())
            return failed(written);
    }
    if (on && ourCopy)
        WriteRecord(Fingerprint(*merged));
    else
        DropRecord();
    return std::nullopt;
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
    OwnFiles::Folder folder;
    QByteArray document;
    if (!OwnFiles::OpenFolder(ConfigHome(), kThunarFolder, false, &folder).Ok() || !folder.fd ||
        !OwnFiles::Read(folder, kUcaName, kMaxUcaBytes, &document).Ok())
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

ShellMenuReport ApplyShellMenuEntries(const QString& executablePath, bool on)
{
    ShellMenuReport report;
    report.on = on;
    // Every entry is attempted, whatever became of the others.
    for (const EntryFile& entry : EntryFiles(executablePath)) {
        if (const auto failure = FailureOf(entry.fileManager, ApplyEntry(entry, on)))
            report.failures.append(*failure);
    }
    for (const EntryFile& former : FormerEntries()) {
        if (const auto failure = FailureOf(former.fileManager, ApplyEntry(former, false)))
            report.failures.append(*failure);
    }
    if (const auto failure = SetThunarAction(executablePath, on))
        report.failures.append(*failure);
    return report;
}

int SetShellMenuEntries(const QString& executablePath, bool on)
{
    return ApplyShellMenuEntries(executablePath, on).Result();
}

bool IsShellMenuRegistered(const QString& executablePath)
{
    for (const EntryFile& entry : EntryFiles(executablePath)) {
        if (!EntryInPlace(entry))
            return false;
    }
    for (const EntryFile& former : FormerEntries()) {
        if (!NothingAt(former.Path()))
            return false;
    }
    return ThunarActionInPlace(executablePath);
}

bool IsShellMenuRegistered()
{
    return IsShellMenuRegistered(QCoreApplication::applicationFilePath());
}
