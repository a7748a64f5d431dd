#include "skin/CBitmapPicture.h"

#include "platform/gui/MessageBox.h"
#include "res/ResourceIds.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

namespace {

const char kErrorCaption[] = "CPanoramaBitmap Error";
const char kFindFailed[] = "FindResource() Failed\t";
const char kLoadFailed[] = "LoadResource() Failed\t";
const char kNoMemory[] = "Can not allocate enough memory\t";

// The loader's boxes are owned by the window the user is working in; they are
// the program's only English texts, so their button is English too.
void ShowError(const char* text)
{
    QWidget* owner = QApplication::activeWindow();
    if (!owner) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow()) {
                owner = w;
                break;
            }
        }
    }
    MessageBoxes::Show(owner, QString::fromLatin1(text), QString::fromLatin1(kErrorCaption), MessageBoxes::Critical,
                       MessageBoxes::Ok, MessageBoxes::English);
}

} // namespace

void CBitmapPicture::Release()
{
    m_picture = QImage();
    m_image = QImage();
    m_path.clear();
    m_scaled = ScaledPicture();
}

bool CBitmapPicture::Load(unsigned id, const QString& type)
{
    Release();

    if (type == QLatin1String("BMP")) {
        const QImage bitmap(ResourcePath(id, type));
        if (bitmap.isNull())
            return false;
        m_image = bitmap.convertToFormat(QImage::Format_RGB32);
        m_scaled = ScaledPicture::Load(ResourcePath(id, type));
        return !m_image.isNull();
    }

    const QString path = ResourcePath(id, type);
    if (path.isEmpty() || !QFile::exists(path)) {
        ShowError(kFindFailed);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(kLoadFailed);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        ShowError(kLoadFailed);
        return false;
    }

    if (!LoadFromBuffer(reinterpret_cast<const uchar*>(bytes.constData()), int(bytes.size())) || !HasDecodedPicture())
        return false;
    m_path = path;
    return ConvertToBitmap();
}

bool CBitmapPicture::LoadFromBuffer(const uchar* data, int size)
{
    m_picture = QImage::fromData(data, size);
    return true;
}

bool CBitmapPicture::ConvertToBitmap()
{
    if (m_picture.isNull())
        return false;
    // The decoded picture has a valid size here, so a null conversion can only
    // mean its pixel buffer could not be allocated.
    m_image = m_picture.convertToFormat(QImage::Format_RGB32);
    m_picture = QImage();
    if (m_image.isNull()) {
        ShowError(kNoMemory);
        return false;
    }
    // The twice-size artwork is optional: without it the picture is scaled.
    const QImage twice = m_path.isEmpty() ? QImage() : QImage(ScaledPicture::TwiceSizePath(m_path));
    m_scaled = ScaledPicture(m_image, twice.isNull() ? twice : twice.convertToFormat(QImage::Format_RGB32));
    return true;
}
