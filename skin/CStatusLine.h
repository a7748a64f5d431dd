#pragma once

#include <QLabel>

class QFontMetrics;

// The main dialog's status line. A text too long for the line is shown with
// the name after its prefix ("正在粉碎: ") shortened in the middle with "…",
// in whole characters; the prefix stays whole. The label's text, which screen
// readers read, is always the whole text.
class CStatusLine : public QLabel
{
    Q_OBJECT
public:
    explicit CStatusLine(QWidget* parent = nullptr);

    // What the line shows of its text at its width.
    QString ShownText() const;
    // `text` as it fits in `width` pixels of `metrics`.
    static QString Elided(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};
