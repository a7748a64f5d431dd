#pragma once

#include <QRect>

// Both dialog templates use a 9 pt font whose base units are 6 x 12 px, so one
// dialog unit is 1.5 px each way (rounded half up).
inline int DluX(int units)
{
    return (units * 6 + 2) / 4;
}

inline int DluY(int units)
{
    return (units * 12 + 4) / 8;
}

inline QRect DluRect(int x, int y, int width, int height)
{
    return QRect(DluX(x), DluY(y), DluX(width), DluY(height));
}
