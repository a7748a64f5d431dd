#pragma once

#include "skin/FocusMarker.h"

#include <QLabel>
#include <QString>

// A text link: shows its text, optionally underlined, and opens its target
// with the desktop's handler when clicked, or when Enter or Space is pressed
// while it has the focus (Tab reaches it; a dotted frame shows it). Screen
// readers see a link whose press action opens it.
class CHyperLink : public QLabel
{
    Q_OBJECT
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    void SetURL(const QString& url);
    QString GetURL() const { return m_url; }
    // Underlined at all times (true), never (false).
    void SetUnderline(bool underline = true);
    // Hands the target to the desktop: web and mail addresses only.
    void Open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateLook();

    QString m_url;
    bool m_underline = false;
    bool m_visited = false;
    bool m_hover = false;
    FocusMarker m_focusMarker;
};
