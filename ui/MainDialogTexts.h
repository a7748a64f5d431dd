#pragma once

#include "platform/NativePath.h"
#include "shred/FreeSpaceStep.h"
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
inline const QString kUnreachableOverlayLower = QStringLiteral("叠加文件系统（overlayfs），原文件在下层");
inline const QString kUnreachableOverlayLowerCopy = QStringLiteral("叠加文件系统（overlayfs），下层留有原文件");
inline const QString kUnreachableOverlayUnknown = QStringLiteral("叠加文件系统（overlayfs），无法判断文件是否在上层");
inline const QString kUnreachableOverlayUpperUnseen =
    QStringLiteral("叠加文件系统（overlayfs）的上层，其所在的文件系统在此不可见");
inline const QString kUnreachableNetwork = QStringLiteral("网络文件系统（%1）");
inline const QString kUnreachableFuse = QStringLiteral("FUSE 文件系统（%1）");
inline const QString kUnreachableNewBlocks =
    QStringLiteral("覆盖的数据会写到新的位置，原有内容仍留在磁盘上，直到被别的数据占用。");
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
    case ReachKind::AfterCommit:
    case ReachKind::DataJournal:
        break; // overwritten: each row says afterwards what may remain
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

// Offered once after a run when, on some volumes, old contents of its files
// may still be on the disk (each row's tooltip says where): one paragraph per
// volume with its free space and the time the fill may take. No is the
// default answer.
inline const QString kFreeSpaceIntro =
    QStringLiteral("粉碎已完成，但下列磁盘上可能还留有部分文件原有内容的副本（各文件的提示中有说明）。"
                   "用零覆盖这些磁盘的空闲空间可以清除它们：");
// "<mount point>"（<file system>）：空闲空间 <size>，预计需要 <time>。
inline const QString kFreeSpaceVolume = QStringLiteral("\n\n“%1”（%2）：空闲空间 %3，预计需要 %4。");
inline const QString kFreeSpaceAsRoot =
    QStringLiteral("\n\n覆盖之后还会清零 ext4 文件系统的日志，并通知磁盘回收空闲空间（TRIM）。");
inline const QString kFreeSpaceQuestion =
    QStringLiteral("\n\n覆盖期间这些磁盘会被暂时占满，其他程序可能因磁盘已满而无法写入。可以随时点击“退出系统”停止，"
                   "完成或停止后空间会立即释放。\n\n要现在覆盖空闲空间吗？");
// 退出系统 while the free space is written.
inline const QString kConfirmStopFill = QStringLiteral("空闲空间的覆盖还未完成，确定要停止吗？");
// After the fill, one line per volume.
inline const QString kFreeSpaceDone = QStringLiteral("空闲空间覆盖结束：");
inline const QString kFreeSpaceFilled = QStringLiteral("\n“%1”：已写入 %2，空间已释放。");
inline const QString kFreeSpaceStopped = QStringLiteral("\n“%1”：已停止（已写入 %2），空间已释放。");
inline const QString kFreeSpaceFailed = QStringLiteral("\n“%1”：无法覆盖（%2）。");
inline const QString kFreeSpaceJournalZeroed = QStringLiteral("日志已清零。");
inline const QString kFreeSpaceTrimmed = QStringLiteral("已通知磁盘回收空闲空间。");

// A size as people read it: 1.5 GB, 230 MB (decimal units, one decimal).
inline QString SizeText(quint64 bytes)
{
    const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(bytes)
                     : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// A duration, rounded up: 不到 1 分钟, 约 12 分钟, 约 2 小时 5 分钟.
inline QString DurationText(quint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("不到 1 分钟");
    const quint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("约 %1 分钟").arg(minutes);
    return QStringLiteral("约 %1 小时 %2 分钟").arg(minutes / 60).arg(minutes % 60);
}

inline QString VolumeName(const FreeSpaceStep::Volume& volume)
{
    return volume.mountPoint.isEmpty() ? QStringLiteral("?") : NativePath::ToDisplay(volume.mountPoint);
}

inline QString FreeSpaceOfferText(const QList<FreeSpaceStep::Volume>& volumes, bool asRoot)
{
    QString text = kFreeSpaceIntro;
    for (const FreeSpaceStep::Volume& volume : volumes)
        text += kFreeSpaceVolume.arg(VolumeName(volume), QString::fromUtf8(volume.fileSystem),
                                     SizeText(volume.freeBytes), DurationText(volume.estimatedSeconds));
    if (asRoot)
        text += kFreeSpaceAsRoot;
    return text + kFreeSpaceQuestion;
}

inline QString FreeSpaceResultText(const QList<FreeSpaceStep::Filled>& results)
{
    QString text = kFreeSpaceDone;
    for (const FreeSpaceStep::Filled& filled : results) {
        const QString name = VolumeName(filled.volume);
        switch (filled.result) {
        case FreeSpaceStep::Result::Filled:
            text += kFreeSpaceFilled.arg(name, SizeText(filled.written));
            if (filled.journalZeroed)
                text += kFreeSpaceJournalZeroed;
            if (filled.trimmed)
                text += kFreeSpaceTrimmed;
            break;
        case FreeSpaceStep::Result::Stopped:
            text += kFreeSpaceStopped.arg(name, SizeText(filled.written));
            break;
        case FreeSpaceStep::Result::Failed:
            text += kFreeSpaceFailed.arg(name, OutcomeText(OutcomeOfError(filled.error)));
            break;
        }
    }
    return text;
}

} // namespace MainDialogTexts
