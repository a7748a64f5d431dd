#pragma once

#include "common/EngineFile.h"
#include "platform/FileOps.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <functional>

// Records the changes the engine makes through the file API, in order, while
// it lives: "write", "flush", "truncate", "rename:<from>><to>", "flush-folder",
// "remove:<name>". The observer runs before each change, so a test can also
// look at a file, or act, at that very moment (before() is called first).
class StepRecorder
{
public:
    StepRecorder()
    {
        FileOps::SetStepObserver([this](FileOps::Step step, const QByteArray& name, const QByteArray& newName) {
            if (before)
                before(step, name);
            steps << Text(step, name, newName);
        });
    }
    ~StepRecorder() { FileOps::SetStepObserver({}); }
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    // The steps up to (not including) the first of the given text.
    QStringList Before(const QString& text) const { return steps.mid(0, steps.indexOf(text)); }
    // The steps from the first of the given text on.
    QStringList From(const QString& text) const { return steps.mid(steps.indexOf(text)); }

    // What the file at linkPath (another name of the shredded file) holds when
    // the engine is about to cut it to length 0, read through the engine's
    // own descriptor (see EngineFile.h).
    void ReadBeforeTruncate(const QString& linkPath)
    {
        before = [this, linkPath](FileOps::Step step, const QByteArray&) {
            if (step == FileOps::Step::Truncate)
                contentBeforeTruncate = ReadAllThroughEngine(linkPath);
        };
    }

    QStringList steps;
    QByteArray contentBeforeTruncate = "never truncated";
    std::function<void(FileOps::Step step, const QByteArray& name)> before;

private:
    static QString Text(FileOps::Step step, const QByteArray& name, const QByteArray& newName)
    {
        switch (step) {
        case FileOps::Step::Write:
            return QStringLiteral("write");
        case FileOps::Step::FlushData:
            return QStringLiteral("flush");
        case FileOps::Step::Commit:
            return QStringLiteral("commit");
        case FileOps::Step::Truncate:
            return QStringLiteral("truncate");
        case FileOps::Step::Rename:
            return QStringLiteral("rename:%1>%2").arg(QFile::decodeName(name), QFile::decodeName(newName));
        case FileOps::Step::FlushFolder:
            return QStringLiteral("flush-folder");
        case FileOps::Step::Remove:
            return QStringLiteral("remove:") + QFile::decodeName(name);
        }
        return QString();
    }
};
