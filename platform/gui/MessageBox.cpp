#include "platform/gui/MessageBox.h"

#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <algorithm>

#include <optional>

namespace MessageBoxes {

namespace {

std::optional<Answer> g_nextAnswer;
std::function<Answer(const Shown&)> g_answerer;
Shown g_lastShown;

QMessageBox::Icon ToQtIcon(Icon icon)
{
    switch (icon) {
    case Information:
        return QMessageBox::Information;
    case Warning:
        return QMessageBox::Warning;
    case Question:
        return QMessageBox::Question;
    case Critical:
        return QMessageBox::Critical;
    case NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

// The frame the window manager put around the last box shown: the next box
// is placed with it in mind, so that it appears centred at once.
QMargins g_lastFrame;

// A box that appears centred over its owner's window, the way the options
// dialog is placed over the main one, and wide enough for a window manager's
// title bar to show its whole caption. It stays centred while Qt learns where
// the owner really is (a window just mapped can be taken to be at 0,0 until
// the window manager has placed it).
class PlacedBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        // QMessageBox sizes itself to its text here, and Qt would then place
        // it by a guess at a frame around it.
        QMessageBox::showEvent(event);
        WidenForCaption();
        Place();
        if (QWindow* handle = windowHandle())
            handle->installEventFilter(this);
        if (QWidget* owner = parentWidget())
            owner->window()->installEventFilter(this);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QMessageBox::resizeEvent(event);
        if (isVisible())
            Place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = windowHandle();
        if (watched == handle && event->type() == QEvent::Expose && handle->isExposed() && !m_exposed) {
            // Now the real frame is known: the next boxes expect it, and this
            // one moves to where that frame is centred if it was not expected.
            m_exposed = true;
            g_lastFrame = WindowPlacement::KnownFrame(*this);
            Place();
        } else if (event->type() == QEvent::Move && parentWidget() && watched == parentWidget()->window() &&
                   isVisible()) {
            Place();
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    void Place()
    {
        WindowPlacement::CentreOverOwner(*this, m_exposed ? WindowPlacement::KnownFrame(*this) : g_lastFrame);
    }

    void WidenForCaption()
    {
        const int missing = TitleBarWidth(windowTitle()) - width();
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (missing <= 0 || !label)
            return;
        // QMessageBox keeps its size to what its layout needs, so the text is
        // given the room: the box then sizes itself to it at once.
        label->setMinimumWidth(label->width() + missing);
        QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    }

    // What a window manager's title bar needs for this caption: the caption in
    // Qt's title-bar font made bold and a fifth larger (window managers draw
    // their own), an icon and three buttons as wide as the bar is high, and
    // some room at both ends. Qt allows only 50 pixels beside the caption,
    // which a themed title bar overruns.
    static int TitleBarWidth(const QString& caption)
    {
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 1.2);
        const QFontMetrics metrics(font);
        const int bar = 2 * metrics.height();
        return metrics.horizontalAdvance(caption) + 4 * bar + 2 * metrics.height();
    }

    bool m_exposed = false;
};

} // namespace

Answer Show(QWidget* owner, const QString& text, const QString& caption, Icon icon, Buttons buttons,
            ButtonLanguage language, Answer defaultAnswer)
{
    g_lastShown.text = text;
    g_lastShown.caption = caption;
    g_lastShown.icon = icon;
    g_lastShown.buttons = buttons;
    g_lastShown.language = language;
    g_lastShown.defaultAnswer = defaultAnswer;
    ++g_lastShown.count;
    if (g_nextAnswer) {
        const Answer answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }
    if (g_answerer)
        return g_answerer(g_lastShown);

    PlacedBox box(ToQtIcon(icon), caption, text, QMessageBox::NoButton, owner);
    // The modality first: QMessageBox makes a window-modal box a sheet,
    // replacing every window flag. The flags after it: a dialog with its title
    // bar (the caption is part of what the box says), above other windows,
    // and on Wayland placed over its owner, its transient parent.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::WindowStaysOnTopHint);
    box.setObjectName(QStringLiteral("ashgrindMessageBox"));
    const bool english = language == English;
    if (buttons == YesNo) {
        QPushButton* yes = box.addButton(english ? QStringLiteral("Yes") : QStringLiteral("是"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(english ? QStringLiteral("No") : QStringLiteral("否"), QMessageBox::NoRole);
        box.setDefaultButton(defaultAnswer == Answer::No ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? Answer::Yes : Answer::No;
    }
    QPushButton* ok = box.addButton(english ? QStringLiteral("OK") : QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return Answer::Ok;
}

void SetNextAnswer(Answer answer)
{
    g_nextAnswer = answer;
}

const Shown& LastShown()
{
    return g_lastShown;
}

void SetAnswerer(std::function<Answer(const Shown&)> answerer)
{
    g_answerer = std::move(answerer);
}

} // namespace MessageBoxes
