#include "platform/gui/Choosers.h"

#include <QFileDialog>

#include <optional>

namespace Choosers {

namespace {

std::optional<QString> g_nextFile;
std::optional<QString> g_nextFolder;

std::optional<QString> TakeNext(std::optional<QString>& next)
{
    std::optional<QString> answer = next;
    next.reset();
    return answer;
}

} // namespace

QString ChooseFile(QWidget* owner, const QString& filter)
{
    if (auto answer = TakeNext(g_nextFile))
        return *answer;
    QFileDialog dialog(owner, QString(), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The label reads as given while the pattern itself stays out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString ChooseFolder(QWidget* owner, const QString& prompt)
{
    if (auto answer = TakeNext(g_nextFolder))
        return *answer;
    // The prompt starts with a line break meant for a prompt area above the
    // tree; a window title shows it on one line.
    QFileDialog dialog(owner, prompt.trimmed());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void SetNextFile(const QString& path)
{
    g_nextFile = path;
}

void SetNextFolder(const QString& path)
{
    g_nextFolder = path;
}

void ClearNextAnswers()
{
    g_nextFile.reset();
    g_nextFolder.reset();
}

} // namespace Choosers
