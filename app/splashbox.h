// The box shown for a moment while the program starts: the product's picture and name,
// its build and the test-version mark. It closes itself and hands over to the main
// window.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

class TFSplashBox : public QWidget {
public:
    static constexpr int kClientWidth = 449;
    static constexpr int kClientHeight = 300;
    static constexpr int kShownMilliseconds = 1500;

    // showMainWindow runs once, after the box has closed (the box deletes itself).
    explicit TFSplashBox(std::function<void()> showMainWindow, QWidget* parent = nullptr);

    QLabel* LabelBuild() const { return labelBuild_; }
    QLabel* LabelTestVer() const { return labelTestVer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TimerFired();

    std::function<void()> showMainWindow_;
    QLabel* labelBuild_;
    QLabel* labelTestVer_;
    QTimer* timer_;
};

// The splash picture, drawn for this program: a form sheet with a pen.
QPixmap DrawSplashPicture(int width, int height);
