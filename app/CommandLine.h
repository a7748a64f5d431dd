#pragma once

#include <QByteArray>
#include <QList>

// The command line as Linux tools read it: --help, --version and "--" (which
// ends the options), --trash (the whole trash, as the URI trash:///) and
// --uri=URI (an item a file manager names by URI, trash:///... say); every
// other argument starting with '-' before "--" is an error; the rest are
// paths, in order.
struct CommandLine
{
    enum class Action
    {
        Run,
        ShowHelp,
        ShowVersion,
        UsageError,
    };

    Action action = Action::Run;
    // Absolute paths as native bytes, in the order given.
    QList<QByteArray> paths;
    // URIs, in the order given: handed over as they are, for the running
    // instance to map with its own trash folders.
    QList<QByteArray> uris;
    // Lines for stderr: the usage error, or why an argument was left out.
    QByteArray errors;
};

// arguments: argv[1..] as the kernel gave them (file names need not be valid
// UTF-8). A relative path is joined to currentFolder as it is: no link or dot
// is resolved. currentFolder empty: relative paths are left out. An empty
// argument names nothing and is skipped.
CommandLine ParseCommandLine(const QList<QByteArray>& arguments, const QByteArray& currentFolder);

// The URI --trash stands for.
inline constexpr char kWholeTrashUri[] = "trash:///";

QByteArray UsageText();
QByteArray VersionText();
