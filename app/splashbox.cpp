/*
 * Builds a small frameless window with a drawn picture and a few labels, shows it for a fixed time
 * and then passes control on. The constructor stores the callback and prepares a single-shot
 * timer, showEvent starts that timer, and TimerFired closes the box and runs the callback. The
 * time therefore counts from the moment the box is shown, not from its construction, and a box
 * that is not shown does not reach the callback.
 */
#include "splashbox.h"

#include "uistrings.h"
#include "utilities.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& where) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    return label;
}

} // namespace

// All coordinates below are in a space of 160 by 180 units that is scaled to the size asked for;
// at 320 by 360 each unit covers two pixels.
QPixmap DrawSplashPicture(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(width / 160.0, height / 180.0);
    // The sheet with its folded corner.
    QPainterPath sheet;
    sheet.moveTo(20, 10);
    sheet.lineTo(110, 10);
    sheet.lineTo(140, 40);
    sheet.lineTo(140, 170);
    sheet.lineTo(20, 170);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(0x2f, 0x5d, 0x8a), 3));
    painter.setBrush(QColor(0xea, 0xf2, 0xfb));
    painter.drawPath(sheet);
    painter.drawLine(QPointF(110, 10), QPointF(110, 40));
    painter.drawLine(QPointF(110, 40), QPointF(140, 40));
    // Its fields: a label line and a box each.
    painter.setPen(QPen(QColor(0x7a, 0x9c, 0xbf), 2));
    painter.setBrush(Qt::white);
    for (int row = 0; row < 4; ++row) {
        const qreal y = 55 + row * 28;
        painter.drawLine(QPointF(34, y), QPointF(70, y));
        painter.drawRect(QRectF(34, y + 6, 92, 12));
    }
    // A tick in the first box.
    painter.setPen(QPen(QColor(0x2e, 0x9e, 0x4f), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawPolyline(QPolygonF{{40, 67}, {46, 73}, {58, 60}});
    // The pen across the sheet.
    painter.translate(100, 126);
    // The pen is drawn upright around the moved origin and turned as a whole. Its tip at (0, 18)
    // lands about 13 units left of and 13 below (100, 126), so it points down to the left.
    painter.rotate(45);
    painter.setPen(QPen(QColor(0x40, 0x30, 0x20), 2));
    painter.setBrush(QColor(0xd9, 0x8c, 0x1f));
    painter.drawRect(QRectF(-7, -50, 14, 52));
    painter.setBrush(QColor(0x40, 0x30, 0x20));
    painter.drawPolygon(QPolygonF{{-7, 2}, {7, 2}, {0, 18}});
    return picture;
}

TFSplashBox::TFSplashBox(std::function<void()> showMainWindow, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      showMainWindow_(std::move(showMainWindow)) {
    setObjectName(QStringLiteral("FSplashBox"));
    setWindowTitle(QStringLiteral("sAppTitlePennet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box must not end the program, whose window is still hidden.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    auto* picture = Label(this, "Image", {}, QRect(16, 60, 160, 180));
    picture->setPixmap(DrawSplashPicture(160, 180));

    auto* product = Label(this, "LabelProduct", GetLangString(QStringLiteral("sSplashProductName")),
                          QRect(196, 96, 240, 36));
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPointSize(18);
    product->setFont(bold);

    labelBuild_ = Label(this, "LabelBuild",
                        GetLangString(QStringLiteral("sBuildCaption")) + u' ' + GetVersionText(),
                        QRect(196, 144, 240, 20));
    labelTestVer_ = Label(this, "LabelTestVer", GetLangString(QStringLiteral("sTestVersion")),
                          QRect(196, 172, 240, 20));
    QPalette red = labelTestVer_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    labelTestVer_->setPalette(red);

    // Without a screen the box keeps its default position. On a screen of 1920 by 1080 at the
    // origin, the centres (959, 539) and (224, 149) put the corner at (735, 390).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { TimerFired(); });
}

void TFSplashBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Another show event while the time runs must neither restart it nor look up the title, which
    // by then is no longer a key.
    if (timer_->isActive()) return;
    setWindowTitle(GetLangString(windowTitle()));
    timer_->start(kShownMilliseconds);
}

void TFSplashBox::TimerFired() {
    timer_->stop();
    // The callback moves into a local because the box must not be used once close has set off its
    // deletion. The member is set to null explicitly, since a moved-from std::function has no
    // specified content.
    const std::function<void()> showMainWindow = std::move(showMainWindow_);
    showMainWindow_ = nullptr;
    close(); // deletes the box
    if (showMainWindow) showMainWindow();
}
