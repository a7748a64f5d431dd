#pragma once

#include "platform/NativePath.h"
#include "shred/OverwriteReach.h"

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
// Asked after the confirmation when checked files lie where overwriting does
// not reach their old contents, or cannot be known to: one paragraph per file
// system, with its mount point and how many of the files are on it. No is the
// default answer.
inline const QString kUnreachableIntro =
    QStringLiteral("选中的文件中有 %1 个位于下列文件系统上，粉碎无法清除（或无法确认能够清除）它们原有的内容：");
// "<mount point>" 中的 <n> 个文件：<what the file system is>。<what it means>
inline const QString kUnreachablePlace = QStringLiteral("\n\n“%1”中的 %2 个文件：%3。");
inline const QString kUnreachableSomewhere = QStringLiteral("\n\n%1 个文件：%2。");
inline const QString kUnreachableCopyOnWrite = QStringLiteral("写时复制（%1）");
inline const QString kUnreachableLogStructured = QStringLiteral("数据总是写到新位置的文件系统（%1）");
inline const QString kUnreachableDataJournal = QStringLiteral("日志式文件系统，数据也写入日志（%1）");
inline const QString kUnreachableOverlayLower = QStringLiteral("叠加文件系统（overlayfs），原文件在下层");
inline const QString kUnreachableOverlayLowerCopy = QStringLiteral("叠加文件系统（overlayfs），下层留有原文件");
inline const QString kUnreachableOverlayUnknown = QStringLiteral("叠加文件系统（overlayfs），无法判断文件是否在上层");
inline const QString kUnreachableOverlayUpperUnseen =
    QStringLiteral("叠加文件系统（overlayfs）的上层，其所在的文件系统在此不可见");
inline const QString kUnreachableNetwork = QStringLiteral("网络文件系统（%1）");
inline const QString kUnreachableFuse = QStringLiteral("FUSE 文件系统（%1）");
inline const QString kUnreachableNewBlocks =
    QStringLiteral("覆盖的数据会写到新的位置，原有内容仍留在磁盘上，直到被别的数据占用。");
inline const QString kUnreachableJournal =
    QStringLiteral("数据先写入日志，文件删除后不会再写回原处，原有内容仍留在磁盘上。");
inline const QString kUnreachableLowerLayer =
    QStringLiteral("写入只会在上层生成一份副本，下层的原文件不会被改动，删除只是把它隐藏起来。");
inline const QString kUnreachableUpperCopyOnly = QStringLiteral("覆盖只能清除上层的副本，下层的原文件不会被改动。");
inline const QString kUnreachableMaybeLower =
    QStringLiteral("文件若来自下层，下层的原文件不会被改动，覆盖只能清除上层的副本。");
inline const QString kUnreachableUpperFileSystem =
    QStringLiteral("数据实际写到哪里取决于上层所在的文件系统，本程序无从得知。");
inline const QString kUnreachableStillOverwritten = QStringLiteral("这些文件仍会被覆盖后删除。");
inline const QString kUnreachableOnlyDeleted = QStringLiteral("这些文件将只被删除，不会被覆盖。");
inline const QString kUnreachableRemote =
    QStringLiteral("数据实际写到哪里由对方决定，本程序无从得知。这些文件仍会被覆盖后删除。");
inline const QString kUnreachableFuseProgram =
    QStringLiteral("数据实际写到哪里由提供它的程序决定，本程序无从得知。这些文件仍会被覆盖后删除。");
// Leases, which tell that no other program has a file open, see only the
// programs of this machine's kernel.
inline const QString kUnreachableRemoteInUse =
    QStringLiteral("其他程序（包括其他计算机上的程序）是否正在使用这些文件，本程序也无法察觉。");
inline const QString kUnreachableQuestion =
    QStringLiteral("\n\n继续将删除这些文件，但不能保证它们原有的内容无法恢复。确定要继续吗？");

// One file system's paragraph of the box.
inline QString UnreachableGroupText(const UnreachableGroup& group)
{
    using FileOps::ReachKind;
    const QString fileSystem = QString::fromUtf8(group.fileSystem);
    QString what;
    QString meaning;
    switch (group.kind) {
    case ReachKind::CopyOnWrite:
        what = kUnreachableCopyOnWrite.arg(fileSystem);
        meaning = kUnreachableNewBlocks + kUnreachableOnlyDeleted;
        break;
    case ReachKind::LogStructured:
        what = kUnreachableLogStructured.arg(fileSystem);
        meaning = kUnreachableNewBlocks + kUnreachableOnlyDeleted;
        break;
    case ReachKind::DataJournal:
        what = kUnreachableDataJournal.arg(fileSystem);
        meaning = kUnreachableJournal + kUnreachableOnlyDeleted;
        break;
    case ReachKind::OverlayLower:
        what = kUnreachableOverlayLower;
        meaning = kUnreachableLowerLayer + kUnreachableOnlyDeleted;
        break;
    case ReachKind::OverlayLowerCopy:
        what = kUnreachableOverlayLowerCopy;
        meaning = kUnreachableUpperCopyOnly + kUnreachableStillOverwritten;
        break;
    case ReachKind::OverlayUnknown:
        what = kUnreachableOverlayUnknown;
        meaning = kUnreachableMaybeLower + kUnreachableStillOverwritten;
        break;
    case ReachKind::OverlayUpperUnseen:
        what = kUnreachableOverlayUpperUnseen;
        meaning = kUnreachableUpperFileSystem + kUnreachableStillOverwritten;
        break;
    case ReachKind::Network:
        what = kUnreachableNetwork.arg(fileSystem);
        meaning = kUnreachableRemote + kUnreachableRemoteInUse;
        break;
    case ReachKind::Fuse:
        what = kUnreachableFuse.arg(fileSystem);
        meaning = kUnreachableFuseProgram + kUnreachableRemoteInUse;
        break;
    case ReachKind::InPlace:
        break;
    }
    // One substitution for all placeholders: a mount point may hold "%2".
    const QString files = QString::number(group.files);
    if (group.mountPoint.isEmpty())
        return kUnreachableSomewhere.arg(files, what) + meaning;
    return kUnreachablePlace.arg(NativePath::ToDisplay(group.mountPoint), files, what) + meaning;
}

inline QString UnreachableFilesText(const QList<UnreachableGroup>& groups)
{
    QString text = kUnreachableIntro.arg(TotalFiles(groups));
    for (const UnreachableGroup& group : groups)
        text += UnreachableGroupText(group);
    return text + kUnreachableQuestion;
}

// Asked after the confirmation when checked files have names outside the
// list (hard links): their content goes under those names too. No is the
// default answer.
inline const QString kOtherNames =
    QStringLiteral("选中的文件中有 %1 个文件还有其他名称（硬链接），它们的内容也会被清除：粉碎会把这些文件的数据清零，"
                   "通过列表之外的名称只能看到清零后的空文件，这些名称本身不会被删除。\n\n确定要继续吗？");

// A place that is never shredded: the root, the home folder or a folder above
// it, a top-level system folder, a trash folder (its items can be listed:
// 粉碎回收站).
inline const QString kGuardedPlace = QStringLiteral(
    "“%1”是系统目录、用户主目录（或包含主目录的目录）或回收站目录，为保护系统和您的数据，不能加入粉碎列表。");

// A URI that names no local file and nothing in the Trash (sftp://, http://).
inline const QString kRefusedUri = QStringLiteral("无法粉碎“%1”：只能粉碎本机上的文件、文件夹和回收站中的项目。");
// A trash:/// URI whose item none of this user's trash folders holds.
inline const QString kNotInTrash = QStringLiteral("回收站中没有“%1”所指的项目，它可能已被还原或删除。");
// The whole trash was asked for and holds nothing.
inline const QString kTrashEmpty = QStringLiteral("回收站是空的，没有可粉碎的项目。");

} // namespace MainDialogTexts
