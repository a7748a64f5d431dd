#pragma once

#include <QString>

// The main dialog's texts, in one place.
namespace MainDialogTexts {

inline const QString kListLabel = QStringLiteral("待粉碎文件列表(您可以把待粉碎的文件或文件夹拖入此列表中)");
inline const QString kFeedbackLabel = QStringLiteral("错误反馈:");
inline const QString kColumnName = QStringLiteral("文件名");
inline const QString kColumnSize = QStringLiteral("大小(KB)");
inline const QString kColumnDir = QStringLiteral("     所在目录");
inline const QString kProgressTip = QStringLiteral("粉碎进度");

// What screen readers announce for the controls without a caption of their own.
inline const QString kListName = QStringLiteral("待粉碎文件列表");
inline const QString kListHint = QStringLiteral("您可以把待粉碎的文件或文件夹拖入此列表中");
inline const QString kFeedbackName = QStringLiteral("错误反馈");
inline const QString kMinimizeName = QStringLiteral("最小化");
inline const QString kCloseName = QStringLiteral("关闭");
inline const QString kProgressName = kProgressTip;

inline const QString kFileCount = QStringLiteral("当前待粉碎文件数: %1");
inline const QString kRecordCount = QStringLiteral("当前待操作记录数: %1");
inline const QString kFileFilter = QStringLiteral("All Files(*.*) (*)");
inline const QString kFolderPrompt = QStringLiteral("\n请选择文件夹:");

inline const QString kCaptionNotice = QStringLiteral("操作提示");
inline const QString kCaptionConfirm = QStringLiteral("操作确认");
inline const QString kCaptionFinished = QStringLiteral("粉碎完成");
inline const QString kTooManyFiles = QStringLiteral("待粉碎的文件数量过多，请分多次进行粉碎！");
inline const QString kConfirmStop = QStringLiteral("粉碎操作还未完成，确定要终止吗？");
inline const QString kConfirmShred = QStringLiteral("列表中被选择的所有文件将被粉碎且不可恢复,确定要继续吗?");
inline const QString kSummary = QStringLiteral("待粉碎文件总数:%1,成功粉碎文件个数:%2.");
// Below the summary's sentence, one line per kind of outcome that is not
// "shredded" (the row's tooltip text), with the number of rows.
inline const QString kSummaryLine = QStringLiteral("\n%1：%2 个");
// Asked after the confirmation when checked files lie where overwriting cannot
// reach their old content; the counts fill the placeholders. Yes goes on.
inline const QString kUnreachableIntro =
    QStringLiteral("选中的文件中有 %1 个所在的文件系统不在原处覆盖数据，粉碎无法清除它们原有的内容：");
inline const QString kUnreachableCopyOnWrite =
    QStringLiteral("\n\n%1 个位于写时复制或日志结构的文件系统（btrfs、zfs、bcachefs、f2fs、nilfs2）上，"
                   "覆盖的数据会写到新的位置，原有内容仍留在磁盘上，直到被别的数据占用。");
inline const QString kUnreachableRemote =
    QStringLiteral("\n\n%1 个位于网络或 FUSE 文件系统（nfs、cifs/smb、fuse）上，数据实际写到哪里由对方决定，"
                   "本程序无从得知。");
// Leases, which tell that no other program has a file open, see only the
// programs of this machine's kernel.
inline const QString kUnreachableRemoteInUse =
    QStringLiteral("其他程序（包括其他计算机上的程序）是否正在使用这些文件，本程序也无法察觉。");
inline const QString kUnreachableQuestion =
    QStringLiteral("\n\n继续将删除这些文件，但不能保证它们原有的内容无法恢复。确定要继续吗？");

inline QString UnreachableFilesText(int copyOnWrite, int remote)
{
    QString text = kUnreachableIntro.arg(copyOnWrite + remote);
    if (copyOnWrite > 0)
        text += kUnreachableCopyOnWrite.arg(copyOnWrite);
    if (remote > 0)
        text += kUnreachableRemote.arg(remote) + kUnreachableRemoteInUse;
    return text + kUnreachableQuestion;
}

// Asked after the confirmation when checked files have names outside the
// list (hard links): their content goes under those names too. No is the
// default answer.
inline const QString kOtherNames =
    QStringLiteral("选中的文件中有 %1 个文件还有其他名称（硬链接），它们的内容也会被清除：粉碎会把这些文件的数据清零，"
                   "通过列表之外的名称只能看到清零后的空文件，这些名称本身不会被删除。\n\n确定要继续吗？");

// A place that is never shredded: the root, the home folder or a folder above
// it, a top-level system folder.
inline const QString kGuardedPlace =
    QStringLiteral("“%1”是系统目录或用户主目录（或包含主目录的目录），为保护系统和您的数据，不能加入粉碎列表。");

} // namespace MainDialogTexts
