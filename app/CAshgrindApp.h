#pragma once

#include "settings/AshgrindSettings.h"
#include "settings/ShellMenuReport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QApplication;
class QTranslator;

// The application object: start-up, the single-instance rule and the hand-off
// of a later launch's paths to the running instance.
//
// It owns the QApplication rather than being one: the command line, the lock
// and the hand-off come first and need no window system, so a later launch
// works without a display, and the GUI is made only for a first instance.
class CAshgrindApp
{
public:
    CAshgrindApp(int& argc, char** argv);
    ~CAshgrindApp();
    CAshgrindApp(const CAshgrindApp&) = delete;
    CAshgrindApp& operator=(const CAshgrindApp&) = delete;

    // Reads the command line, then hands its paths over when another instance
    // runs, or runs the main dialog. Always false: the process ends after
    // ExitInstance.
    bool InitInstance();
    // Ends the GUI, if one was made; returns the process's exit code.
    int ExitInstance();

    // True when another process holds the single-instance lock.
    bool IsAnotherInstanceRunning();
    // Brings the running instance's window forward and sends it the paths,
    // in order, over one connection; true when all were handled.
    bool HandOffPath(const QString& channelName, const QList<QByteArray>& paths, const QList<QByteArray>& uris = {});
    // Adds (on) or removes the file-manager entries for this executable; the
    // report's Result() is 1 when every entry is as asked.
    ShellMenuReport SetShellMenu(bool on);

private:
    // False when the command line was an option or an error: its output is
    // written and the exit code set.
    bool ReadCommandLine();
    // Makes the QApplication; false (with a message and exit code) when there
    // is no display to show the window on.
    bool StartGui();

    QList<QByteArray> m_arguments; // argv[1..], as given
    QString m_strModulePath;
    // The paths from the command line, absolute, in order.
    QList<QByteArray> m_cmdPaths;
    // The URIs from the command line (--trash, --uri=), in order.
    QList<QByteArray> m_cmdUris;
    int m_nExitCode = 0;
    AshgrindSettings m_settings; // handed to the dialogs
    // Qt sees the program's name alone, and the platform chosen for it: a
    // path after "--" may look like one of Qt's own options (-platform,
    // -style, ...).
    int m_guiArgc = 1;
    char* m_guiArgv[4] = {};
    QByteArray m_platform;
    std::unique_ptr<QApplication> m_gui;
    std::unique_ptr<QTranslator> m_qtTranslator;
};
