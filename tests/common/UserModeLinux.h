#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a command in Debian's user-mode Linux (the user-mode-linux package's
// linux.uml): a kernel of its own, with drivers this machine's kernel may lack
// (f2fs). Its root is this machine's root, read through hostfs, so the
// command and its libraries are the ones here; image is its first block
// device (/dev/ubda). Only what the command writes under folder, and the
// image, come back. Nothing of this machine's mounts changes: whatever the
// command mounts exists only inside that kernel.
class UserModeLinux
{
public:
    static QString Kernel()
    {
        const QString kernel = QStringLiteral("/usr/bin/linux.uml");
        return QFile::exists(kernel) ? kernel : QString();
    }

    // Boots, loads the modules named (as in the kernel's modules.dep, with
    // what they depend on), runs command with env, and powers off. exitCode
    // gets the command's code, output what it printed. False with why when
    // the kernel could not be run or did not run the command.
    static bool Run(const QString& folder, const QString& image, const QStringList& modules, const QStringList& command,
                    const QStringList& env, int* exitCode, QString* output, QString* why)
    {
        if (Kernel().isEmpty())
            return Fail(why, QStringLiteral("user-mode-linux is not installed (scripts/setup installs it)"));
        const QString init = folder + QStringLiteral("/uml-init.sh");
        const QString rc = folder + QStringLiteral("/uml.rc");
        const QString out = folder + QStringLiteral("/uml.out");
        QFile::remove(rc);
        QString script = QStringLiteral("#!/bin/sh\n"
                                        "mount -t proc proc /proc\n"
                                        "mount -t sysfs sys /sys\n"
                                        "export PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
                                        "modules=/usr/lib/uml/modules/$(uname -r)\n");
        for (const QString& module : modules)
            script += QStringLiteral("for m in $(sed -n 's|^%1:||p' $modules/modules.dep) %1; do "
                                     "insmod $modules/$m 2>/dev/null; done\n")
                          .arg(module);
        for (const QString& variable : env)
            script += QStringLiteral("export %1\n").arg(Quoted(variable));
        QStringList quoted;
        for (const QString& word : command)
            quoted << Quoted(word);
        script += quoted.join(QLatin1Char(' ')) + QStringLiteral(" >%1 2>&1\n").arg(Quoted(out));
        script += QStringLiteral("echo $? >%1\nsync\necho o >/proc/sysrq-trigger\nhalt -f\n").arg(Quoted(rc));
        QFile file(init);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
            return Fail(why, QStringLiteral("cannot write %1").arg(init));
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess kernel;
        kernel.setProcessChannelMode(QProcess::MergedChannels);
        kernel.start(Kernel(),
                     {QStringLiteral("mem=384M"), QStringLiteral("rootfstype=hostfs"), QStringLiteral("rootflags=/"),
                      QStringLiteral("rw"), QStringLiteral("init=") + init, QStringLiteral("ubd0=") + image,
                      QStringLiteral("con=null"), QStringLiteral("con0=null,fd:1")});
        const bool ended = kernel.waitForFinished(600000);
        const QByteArray console = kernel.readAll();
        if (!ended) {
            kernel.kill();
            kernel.waitForFinished();
        }
        QFile result(rc);
        if (!result.open(QIODevice::ReadOnly))
            return Fail(why, QStringLiteral("user-mode Linux did not run the command: %1")
                                 .arg(QString::fromLocal8Bit(console.right(2000))));
        *exitCode = result.readAll().trimmed().toInt();
        QFile printed(out);
        *output = printed.open(QIODevice::ReadOnly) ? QString::fromUtf8(printed.readAll()) : QString();
        return true;
    }

private:
    static QString Quoted(QString word)
    {
        return QLatin1Char('\'') + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    }

    static bool Fail(QString* why, const QString& reason)
    {
        *why = reason;
        return false;
    }
};
