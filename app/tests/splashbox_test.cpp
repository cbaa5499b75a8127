// The splash box: how it looks (read back from its picture) and how it hands over to
// the main window.
#include "../splashbox.h"
#include "../utilities.h"
#include "eventloop.h"
#include "uistrings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

class Splash : public ::testing::Test {
protected:
    void SetUp() override { ResetStringSetState(); }
    void TearDown() override { ResetStringSetState(); }
};

// Whether a part of the picture holds a pixel of that kind.
template <typename Test> bool AnyPixel(const QImage& image, const QRect& part, Test test) {
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (test(image.pixelColor(x, y))) return true;
    return false;
}

bool IsDark(const QColor& c) {
    return c.lightness() < 100;
}
bool IsRed(const QColor& c) {
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

TEST_F(Splash, IsWhiteAndCentredWithItsPictureAndLabels) {
    QPointer<TFSplashBox> box = new TFSplashBox([] {});
    box->show();
    Pump(20);
    EXPECT_EQ(box->size(), QSize(449, 300));
    EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    EXPECT_EQ(box->windowTitle(), GetLangString(QStringLiteral("sAppTitlePennet")));

    const QImage image = box->grab().toImage();
    ASSERT_EQ(image.size(), QSize(449, 300));
    for (const QPoint corner : {QPoint(2, 2), QPoint(446, 2), QPoint(2, 297), QPoint(446, 297)})
        EXPECT_EQ(image.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();

    const auto* product = box->findChild<QLabel*>(QStringLiteral("LabelProduct"));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->text(), QStringLiteral("VrnXML Pennet"));
    EXPECT_TRUE(product->font().bold());
    EXPECT_EQ(box->LabelBuild()->text(), QStringLiteral("Build: ") + GetVersionText());
    EXPECT_EQ(box->LabelTestVer()->text(), QStringLiteral("Test Version"));
    // Each label's text is drawn: dark for the name and build, red for the test mark.
    EXPECT_TRUE(AnyPixel(image, product->geometry(), IsDark));
    EXPECT_TRUE(AnyPixel(image, box->LabelBuild()->geometry(), IsDark));
    EXPECT_TRUE(AnyPixel(image, box->LabelTestVer()->geometry(), IsRed));
    // The picture has its colours.
    const auto* picture = box->findChild<QLabel*>(QStringLiteral("Image"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(AnyPixel(image, picture->geometry(), [](const QColor& c) {
        return c.blue() > c.red() + 60; // the sheet's blue
    }));
    delete box;
}

// After a second and a half the box closes, and only then is the main window shown,
// once.
TEST_F(Splash, ClosesAfterItsTimeAndShowsTheMainWindow) {
    int shown = 0;
    bool boxGoneWhenShown = false;
    QPointer<TFSplashBox> box;
    box = new TFSplashBox([&] {
        ++shown;
        boxGoneWhenShown = !box || !box->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    box->show(); // its time starts while it is shown
    while (clock.elapsed() < 1300)
        Pump(10);
    EXPECT_EQ(shown, 0);
    while (shown == 0 && clock.elapsed() < 5000)
        Pump(20);
    EXPECT_GE(clock.elapsed(), TFSplashBox::kShownMilliseconds - 50);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(boxGoneWhenShown);
    Pump(50);
    EXPECT_TRUE(box.isNull()); // it has deleted itself
    Pump(300);
    EXPECT_EQ(shown, 1);
}

} // namespace
