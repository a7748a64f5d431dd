#pragma once

#include "skin/CSkinScrollbar.h"

// The shred list's painted vertical scroll bar: a strip to the right of the
// list, with a cap at the top and a corner at the bottom, that scrolls it by
// rows. An arrow steps at release only when the press began on it.
class CSkinVerticleScrollbar : public CSkinScrollbar
{
    Q_OBJECT
public:
    explicit CSkinVerticleScrollbar(QWidget* parent = nullptr);

    bool IsUpHeld() const { return IsLessHeld(); }
    bool IsDownHeld() const { return IsMoreHeld(); }
};
