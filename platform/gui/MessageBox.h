#pragma once

#include <QString>

#include <functional>

class QWidget;

// Modal message boxes owned by a dialog, always on top, with Chinese buttons
// (English ones on request). Tests can answer the next box instead of showing
// it, and read what it said.
namespace MessageBoxes {

enum Icon
{
    NoIcon,
    Information,
    Warning,
    Question,
    Critical
};
enum Buttons
{
    Ok,
    YesNo
};
// What the user pressed.
enum class Answer
{
    Ok,
    Yes,
    No
};
enum ButtonLanguage
{
    Chinese,
    English
};

// Shows the box and returns the answer (Ok, Yes or No). defaultAnswer
// picks the button Enter presses in a YesNo box.
Answer Show(QWidget* owner, const QString& text, const QString& caption, Icon icon, Buttons buttons = Ok,
            ButtonLanguage language = Chinese, Answer defaultAnswer = Answer::Yes);

// Test seam: the next Show returns this answer without showing anything.
void SetNextAnswer(Answer answer);
// What the last Show was asked to display (answered or shown).
struct Shown
{
    QString text;
    QString caption;
    Icon icon = NoIcon;
    Buttons buttons = Ok;
    ButtonLanguage language = Chinese;
    Answer defaultAnswer = Answer::Yes;
    int count = 0; // boxes shown since the program started
};
const Shown& LastShown();

// Test seam: while set, every Show (after any next answer) is answered by this
// function instead of being shown. Pass an empty function to show boxes again.
void SetAnswerer(std::function<Answer(const Shown&)> answerer);

} // namespace MessageBoxes
