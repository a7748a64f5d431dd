#pragma once

#include <QString>

// Resource numbers of the dialog templates, pictures, bitmaps, icon and cursor.
// Each picture is compiled in under ":/res/<number>.<ext>" (see resources.qrc).
enum ResourceId : unsigned
{
    IDD_MAIN_DIALOG = 102,
    IDD_OPTIONS = 135,

    IDR_MAINFRAME = 128,          // icon group: 16, 32, 48 and 64 px
    IDC_BUTTON_CURSOR = 131,      // 32 x 32 pointer over the command buttons
    IDB_ROW_PENDING = 132,        // 16 x 16 document with a red cross
    IDB_ROW_SHREDDED = 133,       // 16 x 16 document with a blue tick
    IDR_MAIN_BACKGROUND = 139,    // GIF 548 x 371
    IDB_HEADER_RIGHT = 143,       // 2 x 12, right end and column separator
    IDB_HEADER_MIDDLE = 144,      // 1 x 12
    IDB_HEADER_LEFT = 145,        // 2 x 12
    IDB_HSCROLL_LEFT = 146,       // 26 x 12
    IDB_HSCROLL_RIGHT = 147,      // 26 x 12
    IDB_HSCROLL_TRACK = 148,      // 1 x 12
    IDB_HSCROLL_THUMB = 149,      // 26 x 12
    IDB_VSCROLL_CORNER = 151,     // 11 x 15
    IDB_VSCROLL_DOWN = 152,       // 12 x 26
    IDB_VSCROLL_TRACK = 153,      // 12 x 1
    IDB_VSCROLL_THUMB = 154,      // 12 x 26
    IDB_VSCROLL_TOPCAP = 155,     // 12 x 11
    IDB_VSCROLL_UP = 156,         // 12 x 26
    IDB_MINIMIZE_HOT = 161,       // 25 x 15, pointer over or pressed
    IDB_MINIMIZE_NORMAL = 162,    // 25 x 15
    IDB_CLOSE_HOT = 163,          // 25 x 15, pointer over or pressed
    IDB_CLOSE_NORMAL = 164,       // 25 x 15
    IDB_BUTTON_NORMAL = 168,      // 79 x 24, grey-blue frame
    IDB_BUTTON_HOT = 169,         // 79 x 24, orange frame
    IDR_OPTIONS_BACKGROUND = 170, // GIF 296 x 193
};

// Hot spot of cursor 131, the tip of its pointing finger.
constexpr int kButtonCursorHotX = 6;
constexpr int kButtonCursorHotY = 1;

// Icon 128 comes in these sizes, as ":/res/128-<size>.png". The icon theme also
// gets it at 128 and 256 px and as an SVG, which are not compiled in.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};

// Path of a compiled-in resource of the given type: "GIF" pictures, "BMP"
// bitmaps (the list-state, button, header and scroll-bar pieces), "ICON" (the
// 32 px icon) and "CURSOR". Empty for an unknown type.
inline QString ResourcePath(unsigned id, const QString& type)
{
    const QString number = QString::number(id);
    if (type == QLatin1String("GIF"))
        return QStringLiteral(":/res/") + number + QStringLiteral(".gif");
    if (type == QLatin1String("BMP"))
        return QStringLiteral(":/res/") + number + QStringLiteral(".bmp");
    if (type == QLatin1String("ICON"))
        return QStringLiteral(":/res/") + number + QStringLiteral("-32.png");
    if (type == QLatin1String("CURSOR"))
        return QStringLiteral(":/res/") + number + QStringLiteral(".png");
    return QString();
}
