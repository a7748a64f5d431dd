#pragma once

#include <Qt>

class CSkinListCtrl;
class QWidget;

// How screen readers see the list's painted scroll bars: scroll bars whose
// value is the list's scroll position, from 0 to its scroll limit, which they
// can also set. Installed once, by the first bar made.
void InstallListBarAccessibility();

// Tells screen readers that a bar's value is now `position` (the bar calls it
// when its thumb follows the list).
void ReportListBarValue(QWidget* bar, int position);
