// Draws every picture of the skin as a PNG into the folder given on the command
// line, once at its own size and once at twice that ("<name>@2x") for screens
// scaled to 200 % and, scaled down smoothly, to the steps between; the
// application icon also at the sizes launchers and software centres use and as
// an SVG. res/generate turns the backgrounds into GIFs and the bitmaps into BMPs.
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Colours shared by both windows, so the dialogs and buttons read as one skin.
const QColor kWindowOutline(96, 112, 148);
const QColor kTitleSeparator(166, 182, 212);
const QColor kTitleText(36, 56, 96);
const QColor kBandTop(240, 244, 251);
const QColor kBandBottom(228, 235, 247);
const QColor kPanelFrame(140, 158, 194);
const QColor kPanelDivider(222, 229, 241);

const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Outline and face of the header and scroll-bar pieces.
const QRgb kHeaderOutline = qRgb(90, 90, 90);
const QRgb kPieceOutline = qRgb(91, 91, 91);
const QRgb kArrowColour = qRgb(123, 123, 135);
const QRgb kVBarFill = qRgb(74, 82, 107);
// White for four rows, then down to RGB(206,206,206): the header's face, reused
// across the thickness of every scroll-bar piece.
const int kFaceGrey[10] = {255, 255, 255, 255, 247, 239, 231, 222, 214, 206};

constexpr int kTitleHeight = 30; // rows 0..29; row 30 is the separator

using Under = std::function<QRgb(int x, int y)>;

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Title strip with a soft gloss: a lighter upper half, then a deeper lower half.
QRgb titleColour(int y)
{
    if (y < 15)
        return mix(QColor(243, 246, 252), QColor(228, 235, 247), y / 14.0).rgb();
    return mix(QColor(215, 225, 242), QColor(199, 212, 236), (y - 15) / 14.0).rgb();
}

// Pixel art at twice its size: every pixel becomes a 2 x 2 block, so its
// colours, keys included, stay exact.
QImage doubled(const QImage& src)
{
    QImage out(src.width() * 2, src.height() * 2, src.format());
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, src.pixel(x / 2, y / 2));
    return out;
}

QImage newArt(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Lays drawn art over what will be behind it on screen and keys the untouched
// pixels with the transparent colour; a drawn pixel never ends up equal to the key.
QImage flatten(const QImage& art, const Under& under, QRgb key)
{
    const QImage src = art.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            const int a = qAlpha(p);
            if (a == 0) {
                out.setPixel(x, y, key);
                continue;
            }
            const QRgb b = under(x, y);
            auto blend = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            int r = blend(qRed(p), qRed(b));
            int g = blend(qGreen(p), qGreen(b));
            const int bl = blend(qBlue(p), qBlue(b));
            if (qRgb(r, g, bl) == key)
                g ^= 1;
            out.setPixel(x, y, qRgb(r, g, bl));
        }
    }
    return out;
}

// --- application icon ------------------------------------------------------

// A sheet of paper going into the slot of a shredder, strips coming out below.
// Drawn on a 64-unit grid snapped to whole pixels so the small sizes stay crisp;
// at 16 px without antialiasing at all.
void paintIcon(QPainter& p, int size)
{
    const double u = size / 64.0;
    auto s = [u](double v) { return std::round(v * u); };
    const bool small = size < 24;
    const double pen = size >= 64 ? 2.0 : 1.0;
    const double half = pen / 2.0;
    const QColor ink(92, 108, 142);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, !small);

    // Shredder body, its top face slightly lighter.
    const double bx0 = s(3), bx1 = s(61), by0 = s(28), by1 = s(47);
    const QRectF body(bx0 + half, by0 + half, bx1 - bx0 - pen, by1 - by0 - pen);
    QLinearGradient bodyFill(0, by0, 0, by1);
    bodyFill.setColorAt(0, QColor(120, 148, 196));
    bodyFill.setColorAt(0.4, QColor(80, 106, 156));
    bodyFill.setColorAt(1, QColor(52, 72, 114));
    p.setPen(QPen(QColor(38, 54, 88), pen));
    p.setBrush(bodyFill);
    if (small) {
        p.drawRect(body);
    } else {
        const double radius = s(5);
        p.drawRoundedRect(body, radius, radius);
    }

    // Slot along the top face; the paper disappears into it.
    const double slotY = s(32), slotH = std::max(1.0, s(4));

    // Paper.
    const double px0 = s(15), px1 = s(49), py0 = s(2), py1 = slotY + slotH / 2;
    const double fold = std::max(2.0, s(10));
    QPainterPath paper;
    paper.moveTo(px0 + half, py1);
    paper.lineTo(px0 + half, py0 + half);
    paper.lineTo(px1 - fold - half, py0 + half);
    paper.lineTo(px1 - half, py0 + fold + half);
    paper.lineTo(px1 - half, py1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(252, 253, 255));
    p.drawPath(paper);
    p.setPen(QPen(ink, pen));
    p.setBrush(Qt::NoBrush);
    p.drawPath(paper);
    if (!small) {
        QPainterPath dogEar;
        dogEar.moveTo(px1 - fold - half, py0 + half);
        dogEar.lineTo(px1 - fold - half, py0 + fold + half);
        dogEar.lineTo(px1 - half, py0 + fold + half);
        dogEar.closeSubpath();
        p.setBrush(QColor(214, 222, 238));
        p.drawPath(dogEar);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 32, 52));
    p.drawRect(QRectF(s(10), slotY, s(54) - s(10), slotH));

    // Lines of text on the sheet.
    p.setBrush(QColor(120, 146, 196));
    const double lineH = std::max(1.0, s(2.5));
    const std::vector<double> rows = small ? std::vector<double>{11, 19} : std::vector<double>{12, 18, 24};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double right = (i == 0) ? px1 - fold - s(2) : px1 - s(6);
        p.drawRect(QRectF(px0 + s(6), s(rows[i]), right - px0 - s(6), lineH));
    }

    if (size >= 32) {
        p.setBrush(QColor(96, 222, 120));
        const QRectF led(s(51), s(39), s(4), s(4));
        if (size >= 64)
            p.drawEllipse(led);
        else
            p.drawRect(led);
    }

    // Strips falling out under the body.
    const int count = size >= 48 ? 6 : (size >= 32 ? 5 : 4);
    const double areaX0 = s(16), areaX1 = s(48);
    const int pitch = int((areaX1 - areaX0) / count);
    const int gap = std::max(1, pitch / 4);
    const double stripW = pitch - gap;
    const double top = by1;
    const double room = size - 1 - top;
    const double lengths[] = {0.85, 0.6, 1.0, 0.7, 0.95, 0.55};
    const double x0 = std::round(areaX0 + ((areaX1 - areaX0) - (count * pitch - gap)) / 2.0);
    for (int i = 0; i < count; ++i) {
        const double len = std::max(2.0, std::round(room * lengths[i]));
        const double x = x0 + i * pitch;
        if (stripW >= 3) {
            p.setPen(QPen(ink, 1.0));
            p.setBrush(QColor(250, 252, 255));
            p.drawRect(QRectF(x + 0.5, top - 0.5, stripW - 1, len));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(112, 132, 172));
            p.drawRect(QRectF(x, top, stripW, len));
        }
    }
    p.restore();
}

QImage makeIcon(int size)
{
    QImage img = newArt(size, size);
    QPainter p(&img);
    paintIcon(p, size);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The icon as vector text, drawn by the same code as the bitmaps on the grid of
// the largest one, so at that size it renders as that bitmap. QSvgGenerator
// gives the size in millimetres; the icon theme wants plain pixels.
QByteArray makeIconSvg(int size)
{
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size, size));
    svg.setViewBox(QRect(0, 0, size, size));
    svg.setTitle(QStringLiteral("Ashgrind"));
    svg.setDescription(QStringLiteral("A sheet of paper going into a shredder"));
    QPainter p(&svg);
    paintIcon(p, size);
    p.end();
    QString text = QString::fromUtf8(buffer.data());
    const QString pixels = QStringLiteral("\\1=\"%1\"").arg(size);
    text.replace(QRegularExpression(QStringLiteral(R"(\b(width|height)="[0-9.]+mm")")), pixels);
    return text.toUtf8();
}

// --- cursor ----------------------------------------------------------------

// A pointing hand, drawn pixel by pixel so it stays sharp: X outline, . palm,
// C cuff, blank transparent. The fingertip's top pixel is the hot spot (6,1).
QImage makeCursor()
{
    static const char* const rows[] = {
        "",
        "     XXX",
        "    X...X",
        "    X...X",
        "    X...X",
        "    X...X",
        "    X...X",
        "    X...XXXX",
        "    X...X...XXXX",
        "    X...X...X...XXXX",
        "    X...X...X...X...X",
        "    X...X...X...X...X",
        " XX X...X...X...X...X",
        "X..XX...X...X...X...X",
        "X...X...............X",
        "X...X...............X",
        " X..................X",
        " X..................X",
        "  X.................X",
        "  X................X",
        "   X...............X",
        "   X..............X",
        "    X.............X",
        "    X.............X",
        "    XXXXXXXXXXXXXXX",
        "    XCCCCCCCCCCCCCX",
        "    XCCCCCCCCCCCCCX",
        "    XXXXXXXXXXXXXXX",
    };
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x] != '\0'; ++x) {
            switch (row[x]) {
            case 'X':
                img.setPixel(x, y, qRgb(0, 0, 0));
                break;
            case '.':
                img.setPixel(x, y, qRgb(255, 255, 255));
                break;
            case 'C':
                img.setPixel(x, y, qRgb(92, 122, 178));
                break;
            default:
                break;
            }
        }
        ++y;
    }
    return img;
}

// --- list row images ---------------------------------------------------------

// 16 x 16 pixel art: X outline, . paper, f folded corner, L lines of text,
// R red cross, B blue tick, blank the mask colour.
const char* const kDocument[16] = {
    "                ", //
    "  XXXXXXX       ", //
    "  X.....XX      ", //
    "  X.....XfX     ", //
    "  X.....XffX    ", //
    "  X.....XXXXX   ", //
    "  X.........X   ", //
    "  X.LLLLLL..X   ", //
    "  X.........X   ", //
    "  X.LLLLLLL.X   ", //
    "  X.........X   ", //
    "  X.LLLLL...X   ", //
    "  X.........X   ", //
    "  X.........X   ", //
    "  XXXXXXXXXXX   ", //
    "                ", //
};

const char* const kCross[16] = {
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "        RR    RR", //
    "         RR  RR ", //
    "          RRRR  ", //
    "           RR   ", //
    "          RRRR  ", //
    "         RR  RR ", //
    "        RR    RR", //
    "                ", //
};

const char* const kTick[16] = {
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "                ", //
    "               B", //
    "              BB", //
    "             BB ", //
    "        B   BB  ", //
    "        BB BB   ", //
    "         BBB    ", //
    "          B     ", //
    "                ", //
    "                ", //
};

QRgb rowImageColour(char c)
{
    switch (c) {
    case 'X':
        return qRgb(96, 110, 140);
    case '.':
        return qRgb(253, 253, 254);
    case 'f':
        return qRgb(214, 222, 236);
    case 'L':
        return qRgb(168, 182, 210);
    case 'R':
        return qRgb(212, 36, 36);
    case 'B':
        return qRgb(28, 100, 212);
    default:
        return kBlack;
    }
}

// The mark sits over the page's bottom-right corner; where it meets the page's
// outline, a rim of paper keeps the two apart.
QImage makeRowImage(bool shredded)
{
    const char* const* mark = shredded ? kTick : kCross;
    QImage img(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            char c = mark[y][x] != ' ' ? mark[y][x] : kDocument[y][x];
            if (c == 'X') {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < 16 && ny < 16 && mark[ny][nx] != ' ')
                            c = '.';
                    }
            }
            img.setPixel(x, y, rowImageColour(c));
        }
    }
    return img;
}

// --- picture buttons ---------------------------------------------------------

// 25 x 15 title-bar button; it hangs in the title strip, one row below the
// window's outline, and its soft edges are mixed with the strip behind it.
QImage makeTitleButton(bool close, bool hot, int scale)
{
    QImage art = newArt(25 * scale, 15 * scale);
    QPainter p(&art);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top(247, 249, 253), bottom(216, 226, 242), frame(146, 164, 198), glyph(58, 80, 122);
    if (hot && close) {
        top = QColor(238, 110, 92);
        bottom = QColor(198, 54, 42);
        frame = QColor(150, 40, 32);
        glyph = QColor(254, 254, 254);
    } else if (hot) {
        top = QColor(140, 176, 230);
        bottom = QColor(82, 122, 194);
        frame = QColor(56, 88, 150);
        glyph = QColor(254, 254, 254);
    }
    QLinearGradient face(0, 1, 0, 14);
    face.setColorAt(0, top);
    face.setColorAt(1, bottom);
    p.setPen(QPen(frame, 1.0));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 1.5, 24, 13), 3, 3);
    // The glyphs are set pixel by pixel: antialiased strokes blur at this size.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (close) {
        static const char* const cross[7] = {"X.....X", "XX...XX", ".XX.XX.", "..XXX..",
                                             ".XX.XX.", "XX...XX", "X.....X"};
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (cross[y][x] == 'X')
                    p.fillRect(QRect(9 + x, 4 + y, 1, 1), glyph);
    } else {
        p.fillRect(QRect(9, 9, 7, 2), glyph);
    }
    p.end();
    return flatten(
        art, [scale](int, int y) { return titleColour(y / scale); }, kMagenta);
}

// 79 x 24 command button face; the caption is drawn over it in dark text, so
// the face stays light. It sits on the white panel, which is also its key.
QImage makeCommandButton(bool hot, int scale)
{
    QImage art = newArt(79 * scale, 24 * scale);
    QPainter p(&art);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 24);
    if (hot) {
        face.setColorAt(0, QColor(254, 250, 242));
        face.setColorAt(0.5, QColor(254, 238, 214));
        face.setColorAt(1, QColor(250, 218, 170));
    } else {
        face.setColorAt(0, QColor(251, 252, 254));
        face.setColorAt(0.5, QColor(237, 241, 250));
        face.setColorAt(1, QColor(218, 226, 241));
    }
    p.setPen(QPen(hot ? QColor(230, 132, 36) : QColor(120, 138, 178), 1.0));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, 78, 23), 3.5, 3.5);
    // Inner highlight along the top for a slight relief.
    p.setPen(QPen(QColor(254, 254, 254, 170), 1.0));
    p.drawLine(QPointF(3, 1.5), QPointF(76, 1.5));
    p.end();
    return flatten(
        art, [](int, int) { return kWhite; }, kWhite);
}

// --- header pieces -----------------------------------------------------------

QRgb headerRow(int y)
{
    if (y == 0 || y == 11)
        return kHeaderOutline;
    const int g = kFaceGrey[y - 1];
    return qRgb(g, g, g);
}

// Columns: 'o' outline, 'g' gradient.
QImage makeHeaderPiece(const char* columns)
{
    const int w = int(std::strlen(columns));
    QImage img(w, 12, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < 12; ++y)
            img.setPixel(x, y, columns[x] == 'o' ? kHeaderOutline : headerRow(y));
    return img;
}

// --- scroll-bar pieces -------------------------------------------------------

QRgb faceGrey(int i)
{
    const int g = kFaceGrey[std::clamp(i, 0, 9)];
    return qRgb(g, g, g);
}

// An outlined block of a vertical bar, 12 wide, graded left to right.
QImage verticalBlock(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            img.setPixel(x, y, edge ? kPieceOutline : faceGrey(x - 1));
        }
    return img;
}

// Triangle of rows 2, 4, 6 and 8 px wide, centred on the piece, apex first.
void drawVerticalArrow(QImage& img, bool up)
{
    for (int i = 0; i < 4; ++i) {
        const int y = up ? 11 + i : 14 - i;
        for (int x = 5 - i; x <= 6 + i; ++x)
            img.setPixel(x, y, kArrowColour);
    }
}

QImage transpose(const QImage& src)
{
    QImage out(src.height(), src.width(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            out.setPixel(y, x, src.pixel(x, y));
    return out;
}

QImage verticalArrow(bool up)
{
    QImage img = verticalBlock(12, 26);
    drawVerticalArrow(img, up);
    return img;
}

QImage verticalThumb()
{
    QImage img = verticalBlock(12, 26);
    for (int x : {4, 7})
        for (int y : {9, 11, 13, 15})
            img.setPixel(x, y, kPieceOutline);
    return img;
}

QImage verticalTrack()
{
    QImage img(12, 1, QImage::Format_RGB32);
    const QColor left(247, 243, 247), right(173, 170, 173);
    img.setPixel(0, 0, kPieceOutline);
    img.setPixel(11, 0, kPieceOutline);
    for (int x = 1; x <= 10; ++x)
        img.setPixel(x, 0, mix(left, right, (x - 1) / 9.0).rgb());
    return img;
}

QImage horizontalTrack()
{
    QImage img(1, 12, QImage::Format_RGB32);
    img.setPixel(0, 0, kPieceOutline);
    img.setPixel(0, 11, kPieceOutline);
    for (int y = 1; y <= 10; ++y) {
        const int g = 171 + (240 - 171) * (y - 1) / 9;
        img.setPixel(0, y, qRgb(g, g, g));
    }
    return img;
}

// 11 x 15: only its top-left 11 x 11 is shown, at the foot of the vertical bar.
QImage verticalCorner()
{
    QImage img(11, 15, QImage::Format_RGB32);
    img.fill(kVBarFill);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const bool edge = x == 0 || y == 0 || x == 10 || y == 10;
            // Shown from the bar's column 1, so column k lines up with the
            // other pieces' column k + 1.
            img.setPixel(x, y, edge ? kPieceOutline : faceGrey(x));
        }
    return img;
}

// --- backgrounds -------------------------------------------------------------

QString captionFamily()
{
    const QString wanted = QStringLiteral("AR PL UMing CN");
    if (QFontDatabase::hasFamily(wanted))
        return wanted;
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    std::fprintf(stderr, "warning: %s missing, caption drawn with %s\n", qPrintable(wanted),
                 cjk.isEmpty() ? "the default font" : qPrintable(cjk.first()));
    return cjk.isEmpty() ? QString() : cjk.first();
}

// Title strip, light band and, for a window without a border of its own, its
// outline: what both windows have in common.
void paintFrame(QPainter& p, int w, int h, const QString& caption, bool outline, int scale)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < kTitleHeight; ++y)
        p.fillRect(QRect(0, y, w, 1), QColor(titleColour(y)));
    p.fillRect(QRect(0, kTitleHeight, w, 1), kTitleSeparator);
    QLinearGradient band(0, kTitleHeight + 1, 0, h);
    band.setColorAt(0, kBandTop);
    band.setColorAt(1, kBandBottom);
    p.fillRect(QRect(0, kTitleHeight + 1, w, h - kTitleHeight - 1), band);
    // A white hairline under the separator lifts the band off the title.
    p.fillRect(QRect(0, kTitleHeight + 1, w, 1), QColor(250, 252, 255));

    // The icon as drawn for its size on the screen's pixels, not enlarged.
    p.save();
    p.translate(8, 3);
    p.scale(1.0 / scale, 1.0 / scale);
    paintIcon(p, 24 * scale);
    p.restore();

    QFont font(captionFamily());
    font.setPixelSize(17);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect textBox(38, 1, w - 38, kTitleHeight - 1);
    p.setPen(QColor(250, 252, 255));
    p.drawText(textBox.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setPen(kTitleText);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, caption);

    if (outline) {
        p.setPen(kWindowOutline);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, w - 1, h - 1));
    }
}

void paintPanel(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Faint drop edge under the panel, then the panel itself.
    p.setPen(QPen(QColor(214, 222, 238), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.translated(0, 1), 4, 4);
    p.setPen(QPen(kPanelFrame, 1.0));
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(r, 4, 4);
    p.restore();
}

QImage makeMainBackground(int scale)
{
    QImage img(548 * scale, 371 * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.scale(scale, scale);
    paintFrame(p, 548, 371, QStringLiteral("文件粉碎器"), true, scale);
    // Holds the list (20,93 408x207) with its bars, the progress bar and the
    // column of command buttons at x 452.
    paintPanel(p, QRectF(8.5, 84.5, 531, 277));
    // Divider between the list side and the button column.
    p.fillRect(QRect(445, 98, 1, 250), kPanelDivider);
    p.end();
    return img;
}

QImage makeOptionsBackground(int scale)
{
    QImage img(296 * scale, 193 * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.scale(scale, scale);
    // The dialog's one-pixel border frames this picture.
    paintFrame(p, 296, 192, QStringLiteral("擦写设置"), false, scale);
    paintPanel(p, QRectF(6.5, 37.5, 282, 147));
    // The bottom row is cut out of the window shape.
    p.fillRect(QRect(0, 192, 296, 1), QColor(0, 0, 0));
    p.end();
    return img;
}

bool saveText(const QByteArray& text, const QDir& dir, const QString& name)
{
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

bool save(const QImage& img, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    struct Item
    {
        const char* name;
        QImage image;
    };
    const Item items[] = {
        {"139", makeMainBackground(1)},
        {"170", makeOptionsBackground(1)},
        {"128-16", makeIcon(16)},
        {"128-24", makeIcon(24)},
        {"128-32", makeIcon(32)},
        {"128-48", makeIcon(48)},
        {"128-64", makeIcon(64)},
        {"128-128", makeIcon(128)},
        {"128-256", makeIcon(256)},
        {"131", makeCursor()},
        {"132", makeRowImage(false)},
        {"133", makeRowImage(true)},
        {"143", makeHeaderPiece("go")},
        {"144", makeHeaderPiece("g")},
        {"145", makeHeaderPiece("og")},
        {"146", transpose(verticalArrow(true))},
        {"147", transpose(verticalArrow(false))},
        {"148", horizontalTrack()},
        {"149", transpose(verticalThumb())},
        {"151", verticalCorner()},
        {"152", verticalArrow(false)},
        {"153", verticalTrack()},
        {"154", verticalThumb()},
        {"155", verticalBlock(12, 11)},
        {"156", verticalArrow(true)},
        {"161", makeTitleButton(false, true, 1)},
        {"162", makeTitleButton(false, false, 1)},
        {"163", makeTitleButton(true, true, 1)},
        {"164", makeTitleButton(true, false, 1)},
        {"168", makeCommandButton(false, 1)},
        {"169", makeCommandButton(true, 1)},
    };
    // Twice the size: drawn again where the art is drawn (backgrounds, icon,
    // buttons), doubled where it is pixel art (cursor, row images, header and
    // scroll-bar pieces). The 16, 24 and 32 px icons have their 2x among the
    // sizes; the 128 and 256 px ones are for the icon theme only.
    const Item twice[] = {
        {"139@2x", makeMainBackground(2)},
        {"170@2x", makeOptionsBackground(2)},
        {"128-48@2x", makeIcon(96)},
        {"128-64@2x", makeIcon(128)},
        {"161@2x", makeTitleButton(false, true, 2)},
        {"162@2x", makeTitleButton(false, false, 2)},
        {"163@2x", makeTitleButton(true, true, 2)},
        {"164@2x", makeTitleButton(true, false, 2)},
        {"168@2x", makeCommandButton(false, 2)},
        {"169@2x", makeCommandButton(true, 2)},
    };
    bool ok = true;
    for (const Item& item : items) {
        ok = save(item.image, out, QString::fromLatin1(item.name)) && ok;
        const QString name = QString::fromLatin1(item.name);
        const bool drawnAgain = std::any_of(std::begin(twice), std::end(twice), [&](const Item& t) {
            return QString::fromLatin1(t.name) == name + QStringLiteral("@2x");
        });
        const bool hasSizes = name.startsWith(QStringLiteral("128-"));
        if (!drawnAgain && !hasSizes)
            ok = save(doubled(item.image), out, name + QStringLiteral("@2x")) && ok;
    }
    for (const Item& item : twice)
        ok = save(item.image, out, QString::fromLatin1(item.name)) && ok;
    ok = saveText(makeIconSvg(256), out, QStringLiteral("128.svg")) && ok;
    return ok ? 0 : 1;
}
