#include "app/CAshgrindApp.h"

#include "app/CommandLine.h"
#include "platform/Display.h"
#include "platform/HandOffFormat.h"
#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "res/ResourceIds.h"
#include "settings/ShellMenu.h"
#include "settings/gui/COptionDlg.h"
#include "skin/AppIcon.h"
#include "skin/SkinFonts.h"
#include "ui/CAshgrindDlg.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kHandOffTries = 6;
constexpr int kHandOffIntervalMs = 500;

constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 1;

constexpr char kNoDisplayText[] = "ashgrind: 没有可用的显示，无法打开窗口 / no usable display to open the window on\n";

void Write(FILE* stream, const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fflush(stream);
}

QtMessageHandler g_previousHandler = nullptr;

// Qt ends its start-up with a fatal message when no platform can be brought
// up (a display named but not reachable, refused, or a platform missing).
// That is a missing display, not a fault: said so, and a plain exit.
void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, text);
        return;
    }
    Write(stderr, kNoDisplayText);
    ::_exit(kExitNoDisplay);
}

} // namespace

CAshgrindApp::CAshgrindApp(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        m_arguments.append(QByteArray(argv[i]));
    static char fallbackName[] = "ashgrind";
    m_guiArgv[0] = argc > 0 && argv[0] ? argv[0] : fallbackName;
}

CAshgrindApp::~CAshgrindApp()
{
    ExitInstance();
}

bool CAshgrindApp::InitInstance()
{
    // The channel serves many peers at once; the hard limit is ours to use.
    Process::RaiseOpenFileLimit();

    if (!ReadCommandLine())
        return false;

    if (IsAnotherInstanceRunning()) {
        // A later launch brings the running window forward and hands its
        // paths over, in order; it never makes a window of its own.
        HandOffPath(QString::fromLatin1(kInstanceChannelName), m_cmdPaths, m_cmdUris);
        return false;
    }

    if (!StartGui())
        return false;

    m_strModulePath = QCoreApplication::applicationFilePath();
    if (m_strModulePath.isEmpty())
        qDebug("Tarnwicke: the program's own path is unknown");

    // The options dialog registers the context-menu entries for this executable.
    m_settings.setShellMenu = [this](bool on) { return SetShellMenu(on); };
    CAshgrindDlg dlg(m_settings);
    for (const QByteArray& path : std::as_const(m_cmdPaths))
        dlg.SetStartPath(path);
    for (const QByteArray& uri : std::as_const(m_cmdUris))
        dlg.SetStartUri(uri);
    dlg.DoModal();
    return false;
}

int CAshgrindApp::ExitInstance()
{
    // The translator is removed before the application it is installed in.
    m_qtTranslator.reset();
    m_gui.reset();
    return m_nExitCode;
}

bool CAshgrindApp::IsAnotherInstanceRunning()
{
    return !AcquireInstanceLock(QString::fromLatin1(kInstanceLockName));
}

bool CAshgrindApp::HandOffPath(const QString& channelName, const QList<QByteArray>& paths,
                               const QList<QByteArray>& uris)
{
    // First the window comes forward, with what the desktop gave this launch
    // for it; then the paths follow, all over the one connection.
    const ActivationRequest activation = {qgetenv("DESKTOP_STARTUP_ID"), qgetenv("XDG_ACTIVATION_TOKEN")};
    QList<QByteArray> messages = {EncodeActivateMessage(activation)};
    for (const QByteArray& path : paths) {
        const QByteArray message = EncodePathMessage(path);
        if (!message.isEmpty())
            messages.append(message);
    }
    // A URI goes as given: the running instance maps it with its own
    // environment (its home, its trash folders), not this launch's.
    for (const QByteArray& uri : uris) {
        const QByteArray message = EncodeUriMessage(uri);
        if (!message.isEmpty())
            messages.append(message);
    }
    return SendToRunningInstance(messages, channelName, kHandOffTries, kHandOffIntervalMs) == messages.size();
}

ShellMenuReport CAshgrindApp::SetShellMenu(bool on)
{
    return ApplyShellMenuEntries(m_strModulePath, on);
}

bool CAshgrindApp::ReadCommandLine()
{
    const CommandLine line = ParseCommandLine(m_arguments, Process::CurrentFolder());
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        Write(stdout, UsageText());
        return false;
    case CommandLine::Action::ShowVersion:
        Write(stdout, VersionText());
        return false;
    case CommandLine::Action::UsageError:
        Write(stderr, line.errors);
        m_nExitCode = kExitUsage;
        return false;
    case CommandLine::Action::Run:
        break;
    }
    // Arguments left out are said once; the others go on.
    Write(stderr, line.errors);
    m_cmdPaths = line.paths;
    m_cmdUris = line.uris;
    return true;
}

bool CAshgrindApp::StartGui()
{
    if (!DisplayAvailable()) {
        Write(stderr, kNoDisplayText);
        m_nExitCode = kExitNoDisplay;
        return false;
    }
    // X11 before Wayland when both are there: the skinned windows need its
    // shapes and stay-on-top.
    m_platform = PreferredPlatform();
    if (!m_platform.isEmpty()) {
        static char platformOption[] = "-platform";
        m_guiArgv[m_guiArgc++] = platformOption;
        m_guiArgv[m_guiArgc++] = m_platform.data();
    }
    // The names the desktop ties the window to its launcher by: the class in
    // WM_CLASS (the launcher's StartupWMClass) on X11, the app id on Wayland
    // (the launcher's file name), whatever the executable is called.
    QCoreApplication::setApplicationName(QStringLiteral("ashgrind"));
    QGuiApplication::setDesktopFileName(QStringLiteral(ASHGRIND_APP_ID));
    g_previousHandler = qInstallMessageHandler(ExitOnFatal);
    m_gui = std::make_unique<QApplication>(m_guiArgc, m_guiArgv);
    qInstallMessageHandler(g_previousHandler);

    SkinFonts::InsertSubstitutions();

    // Qt's own texts (standard buttons, choosers) in Chinese; without the file
    // they stay English.
    m_qtTranslator = std::make_unique<QTranslator>();
    if (m_qtTranslator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslator.get());

    QApplication::setWindowIcon(ApplicationIcon());
    return true;
}
