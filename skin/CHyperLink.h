#pragma once

#include <QLabel>
#include <QString>

// A text link: shows its text, optionally underlined, and opens its target
// with the desktop's handler when clicked.
class CHyperLink : public QLabel
{
    Q_OBJECT
public:
    explicit CHyperLink(QWidget* parent = nullptr);

    void SetURL(const QString& url);
    QString GetURL() const { return m_url; }
    // Underlined at all times (true), never (false).
    void SetUnderline(bool underline = true);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateLook();

    QString m_url;
    bool m_underline = false;
    bool m_visited = false;
    bool m_hover = false;
};
