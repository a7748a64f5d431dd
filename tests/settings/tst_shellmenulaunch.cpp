// A later ashgrind, started exactly as a written file-manager entry says,
// hands the chosen item's path to the running instance's channel.

#include "platform/InstanceChannel.h"
#include "settings/ShellMenu.h"

#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestShellMenuLaunch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entryStartsAshgrindWithTheItem_data();
    void entryStartsAshgrindWithTheItem();

private:
    QTemporaryDir m_runtime; // private 0700 folder: the channel and the lock
    QTemporaryDir m_data;    // the entries
    QTemporaryDir m_files;   // the copied executable and the chosen items
    QString m_executable;
    InstanceServer* m_server = nullptr;
    QList<QByteArray> m_received;
};

void TestShellMenuLaunch::initTestCase()
{
    QVERIFY(m_runtime.isValid() && m_data.isValid() && m_files.isValid());
    // The started ashgrind inherits these, so it finds this process's channel.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));

    // This process plays the running instance: it holds the lock and listens.
    QVERIFY(AcquireInstanceLock());
    m_server = new InstanceServer(
        [this](const QByteArray& path) {
            m_received.append(path);
            return 0;
        },
        this);
    QVERIFY(m_server->Listen());

    // The executable in a folder whose name needs every kind of quoting.
    const QString folder = m_files.path() + QStringLiteral("/我的 程序 \"新\" $HOME `id` 100%");
    QVERIFY(QDir().mkpath(folder));
    m_executable = folder + QStringLiteral("/ashgrind");
    QVERIFY2(QFile::copy(QStringLiteral(ASHGRIND_EXECUTABLE), m_executable), ASHGRIND_EXECUTABLE);
    QVERIFY(QFile::setPermissions(m_executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(SetShellMenuEntries(m_executable, true), 1);
}

void TestShellMenuLaunch::entryStartsAshgrindWithTheItem_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("item"); // relative to the items' folder
    QTest::addColumn<bool>("isFolder");
    QTest::newRow("file") << "ashgrind-shred-file.desktop"
                          << "待 粉碎/机密 文件.txt" << false;
    QTest::newRow("folder") << "ashgrind-shred-folder.desktop"
                            << "待 粉碎/旧 照片" << true;
}

void TestShellMenuLaunch::entryStartsAshgrindWithTheItem()
{
    QFETCH(QString, entry);
    QFETCH(QString, item);
    QFETCH(bool, isFolder);

    const QString itemPath = m_files.path() + u'/' + item;
    if (isFolder) {
        QVERIFY(QDir().mkpath(itemPath));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(itemPath).path()));
        QFile file(itemPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    const QString entryPath = m_data.path() + QStringLiteral("/kio/servicemenus/") + entry;
    const auto groups = DesktopEntry::ReadGroups(entryPath);
    QVERIFY(groups);
    const QString action = (*groups)[QStringLiteral("Desktop Entry")][QStringLiteral("Actions")].section(u';', 0, 0);
    const auto argv = DesktopEntry::CommandFor(entryPath, QStringLiteral("Desktop Action ") + action, itemPath);
    QVERIFY(argv);
    QCOMPARE(argv->size(), 2);
    QCOMPARE(argv->first(), m_executable);

    m_received.clear();
    QProcess later;
    later.setProgram(argv->first());
    later.setArguments(argv->mid(1));
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start();
    QVERIFY2(later.waitForStarted(), qPrintable(later.errorString()));
    // The server answers from this thread's event loop, which QTRY keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(!m_received.isEmpty() || later.state() == QProcess::NotRunning, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 60000);
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(m_received, QList<QByteArray>{QFile::encodeName(itemPath)});
}

QTEST_MAIN(TestShellMenuLaunch)
#include "tst_shellmenulaunch.moc"
