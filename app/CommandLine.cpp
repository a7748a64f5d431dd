/*
 * Turns argv[1..] into a CommandLine: options are matched until "--", then each non-empty argument
 * becomes an absolute path, while --trash and --uri= collect URIs in the order given. --help and
 * --version stop at once, and an unknown option drops everything gathered and returns only the
 * usage error. An argument that cannot be used adds one line to errors, and parsing goes on.
 * UsageText and VersionText supply what the two stopping options print.
 */
#include "app/CommandLine.h"

#include "platform/HandOffFormat.h"
#include "platform/NativePath.h"

#include <QString>

namespace {

// Arguments are echoed with control bytes escaped: a name must not drive the
// terminal it is shown on.
QByteArray Printable(const QByteArray& argument)
{
    QByteArray text;
    for (const char c : argument) {
        // Read as uchar so that bytes of 0x80 and above, such as parts of UTF-8 names, pass
        // through unchanged. A byte like 0x07 becomes "\x07", because number(7, 16) gives "7" and
        // rightJustified pads it to "07".
        const auto byte = uchar(c);
        if (byte < 0x20 || byte == 0x7f)
            text += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            text += c;
    }
    return text;
}

// One line for errors that names the argument by its position in both languages: position 3 gives
// "argument 3: ...".
QByteArray LeftOut(int position, const char* chinese, const char* english)
{
    const QByteArray n = QByteArray::number(position);
    return "ashgrind: 第 " + n + " 个参数：" + chinese + " / argument " + n + ": " + english + '\n';
}

} // namespace

CommandLine ParseCommandLine(const QList<QByteArray>& arguments, const QByteArray& currentFolder)
{
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        // Positions count from 1, so arguments[0] (argv[1]) is reported as argument 1.
        const int position = int(i + 1);
        // After "--", an argument such as "-x" skips this branch and is taken as a path.
        if (!optionsEnded && argument.startsWith('-')) {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help") {
                line.action = CommandLine::Action::ShowHelp;
                return line;
            } else if (argument == "--version") {
                line.action = CommandLine::Action::ShowVersion;
                return line;
            } else if (argument == "--trash") {
                line.uris.append(kWholeTrashUri);
            } else if (argument.startsWith("--uri=")) {
                const QByteArray uri = argument.mid(6);
                if (IsHandOffUri(uri))
                    line.uris.append(uri);
                else
                    line.errors += LeftOut(position, "不是可用的 URI，已略过", "not a usable URI, left out");
            } else {
                // Paths, URIs and notes gathered so far are dropped, so errors holds only this
                // message.
                line.action = CommandLine::Action::UsageError;
                line.paths.clear();
                line.uris.clear();
                line.errors = "ashgrind: 无法识别的选项 “" + Printable(argument) + "” / unrecognized option '" +
                              Printable(argument) +
                              "'\n请执行 “ashgrind --help” 查看用法 / Try 'ashgrind --help' for more information.\n";
                return line;
            }
            continue;
        }
        if (argument.isEmpty())
            continue;
        QByteArray path = argument;
        if (!path.startsWith('/')) {
            // The running instance has its own current folder, so a relative
            // path is anchored here, as given: a link in it stays a link.
            if (currentFolder.isEmpty()) {
                line.errors += LeftOut(position, "当前文件夹不可用，相对路径已略过",
                                       "the current folder is unavailable, relative path left out");
                continue;
            }
            // With currentFolder "/home", "a/b" gives "/home/a/b"; with "/", which already ends in
            // a slash, it gives "/a/b" rather than "//a/b".
            path = currentFolder + (currentFolder.endsWith('/') ? "" : "/") + path;
        }
        // Never cut: a shorter path would name another file.
        if (!NativePath::Fits(path)) {
            line.errors += LeftOut(position, "路径超过 4095 字节，已略过", "path longer than 4095 bytes, left out");
            continue;
        }
        line.paths.append(path);
    }
    return line;
}

QByteArray UsageText()
{
    // Written as a UTF-8 QString literal and returned as UTF-8 bytes, ready to write to stdout.
    return QStringLiteral("用法: ashgrind [选项] [--] [路径]...\n"
                          "Usage: ashgrind [OPTION] [--] [PATH]...\n"
                          "\n"
                          "把每个文件或文件夹按顺序列入粉碎列表；程序已在运行时，把它的窗口带到\n"
                          "前面并交给它。按下“开始粉碎”之前，什么都不会改动。\n"
                          "Lists each file or folder, in order, for shredding; when the program is\n"
                          "already running, brings its window forward and hands them to it.\n"
                          "Nothing is changed before 开始粉碎 (start shredding) is pressed.\n"
                          "\n"
                          "  --trash    列出回收站中的全部项目（本机主目录的回收站和各个已挂载卷上\n"
                          "             属于本用户的回收站）及其删除记录 / lists everything in the\n"
                          "             Trash (the home trash and this user's trash on every mounted\n"
                          "             volume) with the records that name where it came from\n"
                          "  --uri=URI  列出 URI 所指的回收站项目（trash:///...）；其他非本机文件的\n"
                          "             URI 会被拒绝 / lists the trashed item a trash:/// URI names;\n"
                          "             any other URI that is no local file is refused\n"
                          "  --help     显示本帮助并退出 / show this help and exit\n"
                          "  --version  显示版本并退出 / show the version and exit\n"
                          "  --         其后的参数都是路径 / every later argument is a path\n")
        .toUtf8();
}

QByteArray VersionText()
{
    return "ashgrind " ASHGRIND_VERSION "\n";
}
