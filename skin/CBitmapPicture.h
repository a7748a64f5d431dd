#pragma once

#include "skin/ScaledPicture.h"

#include <QImage>
#include <QSize>
#include <QString>

// A picture resource decoded into an image that can be read pixel by pixel
// (always Format_RGB32), and the picture for painting it at any scale (with
// its twice-size artwork, when the resources have one).
class CBitmapPicture
{
public:
    // Loads resource `id` of `type`: "BMP" is an ordinary bitmap; any other
    // type is a picture file (":/res/<id>.gif" for "GIF") whose failures are
    // reported in English boxes. Returns whether the picture is usable.
    bool Load(unsigned id, const QString& type);
    // Decodes picture file bytes; a failed decode leaves no picture and still
    // returns true, so the caller tells it by HasDecodedPicture().
    bool LoadFromBuffer(const uchar* data, int size);
    // Turns the decoded picture into the paintable image and drops it.
    bool ConvertToBitmap();

    bool IsLoaded() const { return !m_image.isNull(); }
    bool HasDecodedPicture() const { return !m_picture.isNull(); }
    const QImage& Image() const { return m_image; }
    const ScaledPicture& Picture() const { return m_scaled; }
    QSize Size() const { return m_image.size(); }

private:
    void Release();

    QImage m_picture; // decoded picture, held only until ConvertToBitmap
    QImage m_image;
    QString m_path; // of the picture file, for its twice-size sibling
    ScaledPicture m_scaled;
};
