#include "app/CAshgrindApp.h"

#include "platform/InstanceChannel.h"
#include "res/ResourceIds.h"
#include "settings/COptionDlg.h"
#include "settings/ShellMenu.h"
#include "ui/CAshgrindDlg.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>

namespace {

constexpr int kHandOffTries = 6;
constexpr int kHandOffIntervalMs = 500;

} // namespace

CAshgrindApp::CAshgrindApp(int& argc, char** argv) : QApplication(argc, argv) {}

CAshgrindApp::~CAshgrindApp() = default;

bool CAshgrindApp::InitInstance()
{
    // The dialogs name the faces they were designed with; these are the
    // installed stand-ins.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));

    // Qt's own texts (standard buttons, choosers) in Chinese; without the file
    // they stay English.
    if (m_qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);

    QIcon icon;
    for (const int pixels : kIconSizes)
        icon.addFile(QStringLiteral(":/res/%1-%2.png").arg(IDR_MAINFRAME).arg(pixels), QSize(pixels, pixels));
    setWindowIcon(icon);

    ReadPaths();

    if (IsAnotherInstanceRunning()) {
        // A later launch never shows a window.
        if (m_strCmdPath.isEmpty())
            return false;
        HandOffPath(QString::fromLatin1(kInstanceChannelName), m_strCmdPath);
        return false;
    }

    // The options dialog registers the context-menu entries for this executable.
    COptionDlg::SetShellMenuHook = [this](bool on) { return SetShellMenu(on); };
    CAshgrindDlg dlg;
    if (!m_strCmdPath.isEmpty())
        dlg.SetStartPath(QFile::encodeName(m_strCmdPath));
    dlg.DoModal();
    return false;
}

int CAshgrindApp::ExitInstance()
{
    return 0;
}

bool CAshgrindApp::IsAnotherInstanceRunning()
{
    return !AcquireInstanceLock(QString::fromLatin1(kInstanceLockName));
}

bool CAshgrindApp::HandOffPath(const QString& channelName, const QString& path)
{
    return SendPathToRunningInstance(QFile::encodeName(path), channelName, kHandOffTries, kHandOffIntervalMs);
}

int CAshgrindApp::SetShellMenu(bool on)
{
    return SetShellMenuEntries(m_szModulePath, on);
}

QString CAshgrindApp::CommandLinePath(const QStringList& arguments)
{
    const QString path = arguments.value(1);
    if (path.isEmpty())
        return path;
    // The running instance has its own current folder, so a relative path
    // must be anchored here. No canonicalisation: the user named this entry,
    // and a link in it stays a link.
    return QDir::current().absoluteFilePath(path);
}

void CAshgrindApp::ReadPaths()
{
    m_szModulePath = QCoreApplication::applicationFilePath();
    if (m_szModulePath.isEmpty())
        qDebug("Tarnwicke: GetModuleFileName() Failed!");
    m_strCmdPath = CommandLinePath(QCoreApplication::arguments());
}
