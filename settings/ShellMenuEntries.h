#pragma once

#include "res/AppTitle.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What each file manager is given to show "文件粉碎器" for local files and
// folders, one or several at once, and start the executable with "--" and the
// chosen items' paths. Texts only: where they go and how they are written is
// ShellMenu's business.
namespace ShellMenuEntries {

// The entries' caption is the program's title.
inline const QString kCaption = kAppTitle;
// Thunar's custom actions are told apart by this id; the user's own keep theirs.
inline const QString kThunarUniqueId = QStringLiteral("ashgrind-shred");

// --- Quoting ------------------------------------------------------------------

// One argument of a desktop-entry Exec line, before the key file's own escapes:
// in double quotes, a backslash before " ` $ and \, and "%%" for a percent
// sign. Shells read the same quoting, so the file-manager actions accept it too.
QString ExecArgument(const QString& argument);
// A key file's string value: backslashes doubled, line breaks and tabs escaped.
QString KeyFileValue(const QString& value);
// One shell word in single quotes; a quote inside becomes '\''.
QString ShellWord(const QString& argument);

// --- Entries ------------------------------------------------------------------

// Dolphin's service menu (both the KF6/KF5.85+ and the older KF5 folder):
// every local file and folder, several at once, with the program's icon.
QByteArray KdeServiceMenu(const QString& executable, const QString& iconPath);
// Nemo's action: files and folders, any number of them.
QByteArray NemoAction(const QString& executable, const QString& iconName);
// Nautilus's script, named after the caption: a sh script handing its
// arguments on unchanged.
QByteArray NautilusScript(const QString& executable);
// The shared file-manager actions format (Caja with caja-actions, PCManFM-Qt).
QByteArray FileManagerAction(const QString& executable, const QString& iconPath);

// Thunar's custom action: its child elements, in the order Thunar writes them.
// An empty text is an empty element (<directories/>).
struct XmlChild
{
    QString name;
    QString text;
    bool operator==(const XmlChild&) const = default;
};
QList<XmlChild> ThunarAction(const QString& executable, const QString& iconPath);

} // namespace ShellMenuEntries
