#pragma once

#include <QString>

class QWidget;

// The file and folder choosers. Tests can answer the next one instead of
// showing it.
namespace Choosers {

// One existing local file; empty when cancelled.
QString ChooseFile(QWidget* owner, const QString& filter);
// One existing local folder, with the prompt shown by the chooser; empty when cancelled.
QString ChooseFolder(QWidget* owner, const QString& prompt);

// Test seams: the next chooser returns this path (empty = cancelled).
void SetNextFile(const QString& path);
void SetNextFolder(const QString& path);
// Test seam: forgets answers that no chooser took.
void ClearNextAnswers();

} // namespace Choosers
