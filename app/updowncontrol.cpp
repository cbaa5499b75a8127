/*
 * Two stacked arrow buttons move a number within a range. Clicks pass through Step, which reports
 * a real change to onChanged, while SetPosition and SetRange clamp silently.
 */
#include "updowncontrol.h"

#include "dialogparts.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

UpDownControl::UpDownControl(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), position_(minimum) {
    up_ = Named<QToolButton>("Up");
    up_->setArrowType(Qt::UpArrow);
    down_ = Named<QToolButton>("Down");
    down_->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        layout->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::SetPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void UpDownControl::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, because std::clamp needs ordered bounds.
    maximum_ = std::max(minimum, maximum);
    SetPosition(position_);
}

void UpDownControl::Step(int delta) {
    const int old = position_;
    SetPosition(position_ + delta);
    // At 10 in a range of 0 to 10, Up gives 11, clamped to 10, so a held button reports nothing.
    if (position_ != old && onChanged) onChanged(position_);
}
