#pragma once

#include <QString>

// The options dialog's texts, in one place. tests/filemanagers/drive.py reads
// the names it looks for from this file: keep each one a single
// QStringLiteral on its own line.
namespace OptionDlgTexts {

// The main dialog's command that opens the dialog, and the dialog's title.
inline const QString kTitle = QStringLiteral("擦写设置");
inline const QString kPassCountLabel = QStringLiteral("擦写覆盖次数:");
inline const QString kShellMenu = QStringLiteral("右键菜单关联");
inline const QString kSaveCaption = QStringLiteral("保   存");
inline const QString kCancelCaption = QStringLiteral("取   消");

// What screen readers announce: the count's label, the captions without
// their spacing, the title-bar button's action.
inline const QString kPassCountName = QStringLiteral("擦写覆盖次数");
inline const QString kSaveName = QStringLiteral("保存");
inline const QString kCancelName = QStringLiteral("取消");
inline const QString kCloseName = QStringLiteral("关闭");

// The validation messages, with the application's title as their caption.
inline const QString kNotANumber = QStringLiteral("请输入一个正整数。");
inline const QString kOutOfRange = QStringLiteral("请输入一个在 %1 和 %2 之间的整数。");

// After a save that switched the context-menu entries: every one as asked.
// Otherwise ShellMenuFailureText says which were not, under the same caption.
inline const QString kSaved = QStringLiteral("保存设置成功!");
inline const QString kSavedCaption = QStringLiteral("操作提示");

} // namespace OptionDlgTexts
