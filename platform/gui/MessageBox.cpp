#include "platform/gui/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace MessageBox {

namespace {

std::optional<int> g_nextAnswer;
std::function<int(const Shown&)> g_answerer;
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

} // namespace

int Show(QWidget* owner, const QString& text, const QString& caption, Icon icon, Buttons buttons,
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
        const int answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }
    if (g_answerer)
        return g_answerer(g_lastShown);

    QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::NoButton, owner);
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
        box.setDefaultButton(defaultAnswer == IDNO ? no : yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QPushButton* ok = box.addButton(english ? QStringLiteral("OK") : QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return IDOK;
}

void SetNextAnswer(int answer)
{
    g_nextAnswer = answer;
}

const Shown& LastShown()
{
    return g_lastShown;
}

void SetAnswerer(std::function<int(const Shown&)> answerer)
{
    g_answerer = std::move(answerer);
}

} // namespace MessageBox
