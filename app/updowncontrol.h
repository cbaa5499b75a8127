// Two arrow buttons that step a number, as the up-down control beside an edit.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

// Two arrow buttons that step a position within a range, without wrapping.
class UpDownControl : public QWidget {
public:
    UpDownControl(int minimum, int maximum, QWidget* parent = nullptr);
    int Position() const { return position_; }
    // Taken into the range; the change handler is not told.
    void SetPosition(int position);
    // A new range, the position taken into it.
    void SetRange(int minimum, int maximum);
    // Runs after a click has changed the position.
    std::function<void(int)> onChanged;
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

private:
    void Step(int delta);

    int minimum_;
    int maximum_;
    int position_;
    QToolButton* up_;
    QToolButton* down_;
};
