/*
 * Turns a ShellMenuReport into the warning the options dialog shows. The heading depends on
 * whether entries were being added or removed, and it is followed by one paragraph per failed
 * entry naming its file manager and the reason. Reason gives a fixed sentence for each
 * EntryProblem; for SystemError it turns common errno values into plain sentences and otherwise
 * uses the system's own message with the number.
 */
#include "settings/ShellMenuReport.h"

#include <cerrno>
#include <cstring>

namespace {

const QString kNotAdded = QStringLiteral("擦写覆盖次数已保存,但以下文件管理器的右键菜单项未能添加:");
const QString kNotRemoved = QStringLiteral("擦写覆盖次数已保存,但以下文件管理器的右键菜单项未能删除:");
// The two leading line breaks set each failure apart from the heading and from the others.
const QString kLine = QStringLiteral("\n\n%1:%2");

const QString kLink = QStringLiteral("“%1”是符号链接,程序不经链接写入,未作改动。");
const QString kNotAFolder = QStringLiteral("“%1”不是文件夹。");
const QString kFolder = QStringLiteral("“%1”是文件夹,不是菜单项文件,未作改动。");
const QString kNotRegular = QStringLiteral("“%1”不是普通文件,未作改动。");
const QString kTooLarge = QStringLiteral("“%1”超过 %2 MB,未作改动。");
const QString kMalformed = QStringLiteral("“%1”不是 Thunar 能读取的动作文件(XML 有误或不是 UTF-8),未作改动。");
const QString kNoPermission = QStringLiteral("没有权限修改“%1”。");
const QString kReadOnlyFileSystem = QStringLiteral("“%1”所在的文件系统是只读的。");
const QString kNoSpace = QStringLiteral("“%1”所在的磁盘空间不足。");
const QString kSystemError = QStringLiteral("修改“%1”时出错:%2(错误 %3)。");

QString Reason(const EntryFailure& failure)
{
    switch (failure.problem) {
    case EntryProblem::Link:
        return kLink.arg(failure.path);
    case EntryProblem::NotAFolder:
        return kNotAFolder.arg(failure.path);
    case EntryProblem::Folder:
        return kFolder.arg(failure.path);
    case EntryProblem::NotRegular:
        return kNotRegular.arg(failure.path);
    case EntryProblem::TooLarge:
        // kMaxUcaBytes is 16 << 20, so shifting right by 20 gives 16, the limit in MB.
        return kTooLarge.arg(failure.path, QString::number(kMaxUcaBytes >> 20));
    case EntryProblem::Malformed:
        return kMalformed.arg(failure.path);
    case EntryProblem::SystemError:
        break;
    }
    // Reached only for SystemError, whose error field holds errno.
    switch (failure.error) {
    case EACCES:
    case EPERM:
        return kNoPermission.arg(failure.path);
    case EROFS:
        return kReadOnlyFileSystem.arg(failure.path);
    case ENOSPC:
    case EDQUOT:
        return kNoSpace.arg(failure.path);
    default:
        // The system's own words for the rest. One pass, so that a "%1" in a
        // path stays as it is.
        return kSystemError.arg(failure.path, QString::fromLocal8Bit(std::strerror(failure.error)),
                                QString::number(failure.error));
    }
}

} // namespace

QString ShellMenuFailureText(const ShellMenuReport& report)
{
    // A true on means the entries were being added.
    QString text = report.on ? kNotAdded : kNotRemoved;
    for (const EntryFailure& failure : report.failures)
        text += kLine.arg(failure.fileManager, Reason(failure));
    return text;
}
