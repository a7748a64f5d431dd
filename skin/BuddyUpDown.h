#pragma once

#include <QAbstractSpinBox>
#include <QBasicTimer>

#include <optional>

class QLineEdit;

// An up-down control drawn as one control with the edit it steps, its buddy:
// two small buttons with faces inside the edit's right end, whose text stops
// short of them. Each step reads the edit's number, moves it within 0..100
// (the range an up-down has when nobody sets one) and writes it back. It has
// no value of its own and takes no focus. Screen readers see a spin box whose value is the
// edit's number.
class BuddyUpDown : public QAbstractSpinBox
{
    Q_OBJECT
public:
    static constexpr int kLower = 0;
    static constexpr int kUpper = 100;

    // `width` is the control's width in the template, frame included.
    BuddyUpDown(QLineEdit* buddy, int width, QWidget* parent);

    // Where the control sits for a buddy placed at `buddyRect`: inside the
    // buddy's frame, against its right end, as high as the text area.
    QRect RectInBuddy(const QRect& buddyRect) const;

    QLineEdit* Buddy() const { return m_buddy; }
    // The number the buddy shows, if it shows one.
    std::optional<int> BuddyValue() const;

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Part
    {
        None,
        Up,
        Down
    };
    Part PartAt(const QPoint& point) const;
    QRect PartRect(Part part) const;
    void StepPart(Part part);

    QLineEdit* m_buddy;
    int m_frame = 0;    // the buddy's frame width
    int m_width = 0;    // inside the buddy's frame
    int m_position = 0; // where the last step left the number
    Part m_pressed = Part::None;
    QPoint m_pointer;     // where the pointer was last seen while pressed
    QBasicTimer m_repeat; // steps while an arrow is held
};
