// A later ashgrind, started exactly as each written file-manager entry says,
// hands the chosen items' paths to the running instance's channel, in order.

#include "platform/HandOffSender.h"
#include "platform/InstanceLock.h"
#include "platform/InstanceServer.h"
#include "platform/RuntimeDir.h"
#include "settings/ShellMenu.h"

#include "EntryLaunch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using EntryLaunch::FileManager;
Q_DECLARE_METATYPE(EntryLaunch::FileManager)

class TestShellMenuLaunch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entryStartsAshgrindWithTheItems_data();
    void entryStartsAshgrindWithTheItems();

private:
    QTemporaryDir m_runtime; // private 0700 folder: the channel and the lock
    QTemporaryDir m_data;    // the entries
    QTemporaryDir m_config;  // Thunar's actions
    QTemporaryDir m_files;   // the copied executable and the chosen items
    QString m_executable;
    QString m_items;
    InstanceServer* m_server = nullptr;
    QList<QByteArray> m_received;
};

void TestShellMenuLaunch::initTestCase()
{
    QVERIFY(m_runtime.isValid() && m_data.isValid() && m_config.isValid() && m_files.isValid());
    // The started ashgrind inherits these, so it finds this process's channel.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.path() + QStringLiteral("/none")));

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
    const QString folder = m_files.path() + QStringLiteral("/我的 程序 \"新\" $HOME `id` 100% o'k \\");
    QVERIFY(QDir().mkpath(folder));
    m_executable = folder + QStringLiteral("/ashgrind");
    QVERIFY2(QFile::copy(QStringLiteral(ASHGRIND_EXECUTABLE), m_executable), ASHGRIND_EXECUTABLE);
    QVERIFY(QFile::setPermissions(m_executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(SetShellMenuEntries(m_executable, true), 1);

    // The chosen items: a file named like an option, a folder, a file whose
    // name holds a line break.
    m_items = m_files.path() + QStringLiteral("/待 粉碎");
    QVERIFY(QDir().mkpath(m_items + QStringLiteral("/旧 照片")));
    for (const QString& name :
         {QStringLiteral("-x"), QStringLiteral("机密 'a' \"b\" $c %F.txt"), QStringLiteral("two\nlines")}) {
        QFile file(m_items + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestShellMenuLaunch::entryStartsAshgrindWithTheItems_data()
{
    QTest::addColumn<FileManager>("fm");
    QTest::newRow("Dolphin (KF6, KF5 5.85+)") << FileManager::Dolphin;
    QTest::newRow("Dolphin (older KF5)") << FileManager::DolphinKf5;
    QTest::newRow("Nemo") << FileManager::Nemo;
    QTest::newRow("Nautilus") << FileManager::Nautilus;
    QTest::newRow("Thunar") << FileManager::Thunar;
    QTest::newRow("Caja, PCManFM-Qt") << FileManager::SharedActions;
}

void TestShellMenuLaunch::entryStartsAshgrindWithTheItems()
{
    QFETCH(FileManager, fm);

    const QStringList items = {QStringLiteral("-x"), QStringLiteral("旧 照片"),
                               QStringLiteral("机密 'a' \"b\" $c %F.txt"), QStringLiteral("two\nlines")};
    const auto launch = EntryLaunch::LaunchFor(fm, m_data.path(), m_config.path(), m_items, items);
    QVERIFY(launch);

    m_received.clear();
    QProcess later;
    EntryLaunch::Prepare(later, *launch);
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start();
    QVERIFY2(later.waitForStarted(), qPrintable(later.errorString()));
    // The server answers from this thread's event loop, which QTRY keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 60000);
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    QList<QByteArray> expected;
    for (const QString& item : items)
        expected.append(QFile::encodeName(m_items + u'/' + item));
    QCOMPARE(m_received, expected);
}

QTEST_MAIN(TestShellMenuLaunch)
#include "tst_shellmenulaunch.moc"
