#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTranslator>

// The application object: start-up, the single-instance rule and the hand-off
// of a later launch's path to the running instance.
class CAshgrindApp : public QApplication
{
    Q_OBJECT
public:
    CAshgrindApp(int& argc, char** argv);
    ~CAshgrindApp() override;

    // Runs the main dialog, or hands the path over when another instance runs.
    // Always false: the process ends after ExitInstance.
    bool InitInstance();
    int ExitInstance();

    // True when another process holds the single-instance lock.
    bool IsAnotherInstanceRunning();
    // Sends path to the running instance's channel; true when it was handled.
    bool HandOffPath(const QString& channelName, const QString& path);
    // Adds (on) or removes the file-manager entries for this executable.
    int SetShellMenu(bool on);

    // The path argument as the running instance must see it: argv[1] made
    // absolute against the current folder, without resolving links.
    static QString CommandLinePath(const QStringList& arguments);

    const QString& ModulePath() const { return m_szModulePath; }
    const QString& CmdPath() const { return m_strCmdPath; }

private:
    void ReadPaths();

    QString m_szModulePath;
    QString m_strCmdPath;
    QTranslator m_qtTranslator;
};
