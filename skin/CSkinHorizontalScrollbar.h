#pragma once

#include "skin/CSkinScrollbar.h"

// The shred list's painted horizontal scroll bar: a strip under the list
// that scrolls it by pixels. It hit-tests a 20 px band across the bar and
// steps on an arrow at release wherever the press began.
class CSkinHorizontalScrollbar : public CSkinScrollbar
{
    Q_OBJECT
public:
    explicit CSkinHorizontalScrollbar(QWidget* parent = nullptr);

    bool IsRightHeld() const { return IsMoreHeld(); }
    bool IsLeftHeld() const { return IsLessHeld(); }
};
