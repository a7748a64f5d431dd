#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace LoopImageDetail {
// Every mount a test makes stays in a mount namespace of the test process's
// own, entered before main while the process still has one thread (unshare
// refuses a new namespace to a threaded process): a test that dies leaves no
// mount behind on the machine, and nothing it mounts is seen outside it.
inline bool EnterPrivateMountNamespace()
{
    return ::getuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
inline const bool kPrivateMounts = EnterPrivateMountNamespace();
} // namespace LoopImageDetail

// A file system of its own for one test: an image file in a folder the test
// owns, made with the file system's mkfs, attached to a free loop device and
// mounted under the same folder. Unmounted and detached when it goes, so the
// image can then be read as the disk holds it. Only root can do this; Make
// says why when it cannot, for the test to skip with.
class LoopImage
{
public:
    LoopImage() = default;
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;
    ~LoopImage() { Unmount(); }

    // type is "ext4", "xfs", "btrfs", ..., or "ntfs" and "exfat", which are
    // mounted through their FUSE programs (ntfs-3g, exfat-fuse) as fuseblk;
    // sizeMiB the image's size (xfs wants at least 300, btrfs 110);
    // mkfsOptions go before the image's name; mountOptions are the file
    // system's own ("data=journal").
    bool Make(const QString& folder, const QString& type, int sizeMiB, const QStringList& mkfsOptions, QString* why,
              const QString& mountOptions = QString())
    {
        m_type = type;
        m_mountOptions = mountOptions;
        if (::getuid() != 0)
            return Fail(why, QStringLiteral("mounting a loop image needs root"));
        if (!LoopImageDetail::kPrivateMounts)
            return Fail(why, QStringLiteral("no mount namespace of the test's own could be had"));
        const QString mkfs = SystemProgram(QStringLiteral("mkfs.") + type);
        if (mkfs.isEmpty())
            return Fail(why, QStringLiteral("mkfs.%1 is not installed (scripts/setup installs it)").arg(type));
        if (IsFuse() && SystemProgram(FuseMounter()).isEmpty())
            return Fail(why, QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(FuseMounter()));
        m_image = folder + QStringLiteral("/") + type + QStringLiteral(".img");
        m_mountPoint = folder + QStringLiteral("/") + type;
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(sizeMiB) << 20))
            return Fail(why, QStringLiteral("cannot make the image %1").arg(m_image));
        image.close();
        QString output;
        if (!Run(mkfs, mkfsOptions + QStringList{m_image}, &output))
            return Fail(why, QStringLiteral("mkfs.%1 failed: %2").arg(type, output));
        if (!Run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image}, &output))
            return Fail(why, QStringLiteral("no loop device could be had: %1").arg(output));
        m_device = output.trimmed();
        if (!QDir().mkpath(m_mountPoint))
            return Fail(why, QStringLiteral("cannot make the mount point %1").arg(m_mountPoint));
        QString error;
        if (!Mount(&error)) {
            Unmount();
            return Fail(why, QStringLiteral("mounting %1 as %2 failed: %3").arg(m_device, type, error));
        }
        return true;
    }

    // Unmounts and mounts the image again: everything written so far is where
    // the file system keeps it for good, as on a disk that has held the files
    // for a while.
    bool Remount(QString* why)
    {
        const QByteArray point = QFile::encodeName(m_mountPoint);
        if (!m_mounted || ::umount2(point.constData(), 0) != 0)
            return Fail(why, QStringLiteral("cannot unmount %1").arg(m_mountPoint));
        m_mounted = false;
        QString error;
        return Mount(&error) || Fail(why, error);
    }

    QString MountPoint() const { return m_mountPoint; }
    QString ImagePath() const { return m_image; }

    // Unmounts (writing everything out) and detaches the loop device.
    void Unmount()
    {
        const QByteArray point = QFile::encodeName(m_mountPoint);
        for (int tries = 0; m_mounted && tries < 50; ++tries) {
            if (::umount2(point.constData(), 0) == 0 || errno == EINVAL)
                m_mounted = false;
            else
                QThread::msleep(100); // still busy for a moment
        }
        if (m_mounted && ::umount2(point.constData(), MNT_DETACH) == 0)
            m_mounted = false;
        if (!m_device.isEmpty()) {
            QString ignored;
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device}, &ignored);
            m_device.clear();
        }
    }

    // The image's bytes as the disk holds them; call after Unmount.
    QByteArray ReadImage() const
    {
        QFile image(m_image);
        return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
    }

private:
    bool IsFuse() const { return m_type == QLatin1String("ntfs") || m_type == QLatin1String("exfat"); }
    QString FuseMounter() const
    {
        return m_type == QLatin1String("ntfs") ? QStringLiteral("mount.ntfs-3g") : QStringLiteral("mount.exfat-fuse");
    }

    static QString SystemProgram(const QString& name)
    {
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                     QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    }

    bool Mount(QString* error)
    {
        if (IsFuse()) {
            QStringList args{m_device, m_mountPoint};
            if (!m_mountOptions.isEmpty())
                args << QStringLiteral("-o") << m_mountOptions;
            m_mounted = Run(SystemProgram(FuseMounter()), args, error);
            return m_mounted;
        }
        const QByteArray options = m_mountOptions.toUtf8();
        m_mounted = ::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(m_mountPoint).constData(),
                            m_type.toUtf8().constData(), 0, options.isEmpty() ? nullptr : options.constData()) == 0;
        if (!m_mounted)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return m_mounted;
    }

    static bool Fail(QString* why, const QString& reason)
    {
        *why = reason;
        return false;
    }

    static bool Run(const QString& program, const QStringList& args, QString* output)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        const bool ok =
            process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        *output = QString::fromLocal8Bit(process.readAll());
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        return ok;
    }

    QString m_type;
    QString m_mountOptions;
    QString m_image;
    QString m_mountPoint;
    QString m_device;
    bool m_mounted = false;
};
