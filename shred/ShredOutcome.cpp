/*
 * Turns engine results into user text. OutcomeText picks a fixed message for each ShredOutcome
 * kind and fills in the errno's name for the kinds that carry one. OutcomeOfError sorts a bare
 * errno into a kind when no earlier check gave a more specific one.
 */
#include "shred/ShredOutcome.h"

#include <cerrno>
#include <cstring>

namespace {

// The errno's name ("EIO"): the same in every language, and what a search finds.
QString ErrorName(int error)
{
    // strerrorname_np is a glibc call that returns null for an errno it does not know. Zero or
    // negative values skip it, so an error of 0 shows as "0" and an unknown code shows as its
    // number.
    const char* name = error > 0 ? ::strerrorname_np(error) : nullptr;
    return name ? QString::fromLatin1(name) : QString::number(error);
}

QString CannotRemoveText(int error)
{
    // EACCES and EPERM each get a fixed explanation; any other errno, 0 included, is shown through
    // ErrorName.
    switch (error) {
    case EACCES:
        return QStringLiteral("无法删除：没有所在目录的写入权限");
    case EPERM:
        return QStringLiteral("无法删除：文件或所在目录受保护（不可更改、只可追加，或粘滞目录中他人的文件）");
    default:
        return QStringLiteral("无法删除（%1）").arg(ErrorName(error));
    }
}

} // namespace

QString OutcomeText(const ShredOutcome& outcome)
{
    using Kind = ShredOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Shredded:
        return QStringLiteral("已粉碎");
    case Kind::OnlyDeleted:
        return QStringLiteral("仅删除：所在文件系统不在原处覆盖，原有内容无法清除");
    case Kind::OnlyDeletedFreeSpace:
        return QStringLiteral("仅删除：所在文件系统总把数据写到新的位置，原有内容留在已释放的磁盘空间中，"
                              "以管理员身份覆盖空闲空间（并让磁盘回收空闲块）可以清除它");
    case Kind::CopyInFreedBlocks:
        return QStringLiteral("已覆盖并删除，但覆盖的数据写到了新的位置，原有内容可能还留在已释放的磁盘空间中，"
                              "覆盖空闲空间可以清除它");
    case Kind::CopyInJournal:
        return QStringLiteral("已覆盖并删除，但文件系统的日志中可能还留有原有内容的副本，覆盖空闲空间可以清除它");
    case Kind::CopyInline:
        return QStringLiteral("已覆盖并删除，但文件很小，内容存放在文件系统的元数据中，旧的副本可能还留在磁盘上，"
                              "覆盖空闲空间也不一定能清除它");
    case Kind::CopyShared:
        return QStringLiteral("已覆盖并删除，但快照或共享其数据的副本（reflink）仍保留着原有内容，"
                              "须先删除它们，再覆盖空闲空间");
    case Kind::Unconfirmed:
        return QStringLiteral("已覆盖并删除，但数据实际写到哪里由对方决定，无法确认原有内容已被清除");
    case Kind::LowerCopyStays:
        return QStringLiteral("已覆盖并删除，但叠加文件系统（overlayfs）的下层仍留有原文件");
    case Kind::LayerUnknown:
        return QStringLiteral(
            "已覆盖并删除，但无法判断文件是否在叠加文件系统（overlayfs）的上层，下层可能仍留有原文件");
    case Kind::UpperLayerUnseen:
        return QStringLiteral(
            "已覆盖并删除，但叠加文件系统（overlayfs）上层所在的文件系统在此不可见，无法确认原有内容已被清除");
    case Kind::Gone:
        return QStringLiteral("文件已不存在");
    case Kind::InUse:
        return QStringLiteral("正被其他程序使用，未作任何改动");
    case Kind::OpenedDuringShred:
        return QStringLiteral("粉碎过程中被其他程序打开，已停止");
    case Kind::ReplacedSinceListed:
        return QStringLiteral("加入列表后已被替换，未作任何改动");
    case Kind::MountPoint:
        return QStringLiteral("挂载点（此处挂载了其他文件系统），不会被粉碎");
    case Kind::KernelFileSystem:
        return QStringLiteral("位于系统内核的文件系统中，不会被粉碎");
    case Kind::CannotRemove:
        return CannotRemoveText(outcome.error);
    case Kind::FolderNotEmpty:
        return QStringLiteral("目录不为空");
    case Kind::NoPermission:
        return QStringLiteral("没有写入此文件的权限");
    case Kind::ReadOnlyFileSystem:
        return QStringLiteral("只读文件系统");
    case Kind::NoSpace:
        return QStringLiteral("磁盘空间不足");
    case Kind::IoError:
        return QStringLiteral("读写错误（%1）").arg(ErrorName(outcome.error));
    case Kind::Stopped:
        return QStringLiteral("已停止");
    case Kind::OverwrittenNotRemoved:
        return QStringLiteral("内容已清零，但文件无法删除（%1）").arg(ErrorName(outcome.error));
    case Kind::KeptWithItem:
        return QStringLiteral("回收站中的项目未被粉碎，其删除记录保留，未作任何改动");
    }
    // Reached only for a value outside the enumerators, which gives an empty text.
    return QString();
}

ShredOutcome OutcomeOfError(int error)
{
    using Kind = ShredOutcome::Kind;
    // Each errno lands in exactly one kind, and the default makes the mapping total. For example,
    // ENOENT gives Gone, EDQUOT gives NoSpace, and EIO falls through to IoError, whose text then
    // names the code. The errno is kept in every outcome returned.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ShredOutcome::Of(Kind::Gone, error);
    case ESTALE:
    case ELOOP:
        return ShredOutcome::Of(Kind::ReplacedSinceListed, error);
    case EROFS:
        return ShredOutcome::Of(Kind::ReadOnlyFileSystem, error);
    case ENOSPC:
    case EDQUOT:
        return ShredOutcome::Of(Kind::NoSpace, error);
    // Would-block, text-busy and busy errors are all treated as the file being in use by another
    // program.
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY:
        return ShredOutcome::Of(Kind::InUse, error);
    case EACCES:
    case EPERM:
        return ShredOutcome::Of(Kind::NoPermission, error);
    default:
        return ShredOutcome::Of(Kind::IoError, error);
    }
}
