/*
 * Runs a caller's operation from inside a modal box and hands its outcome back. A runner function
 * copies the operation and its arguments into a TMsgWaiting on the stack and passes it to RunBox,
 * which opens the modal loop. Showing the box queues RunProcedures, which calls the operation,
 * stores any exception and closes the box. RunBox then restores the owner's cursor and raises the
 * stored exception. All of it happens on the calling thread, so the window gets no events during
 * the operation unless the operation processes them itself.
 */
#include "waitbox.h"

#include "uistrings.h"
#include "utilities.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows the box modally with the owner repainted and under the hourglass (given back
// afterwards), then passes on what the procedure raised.
void RunBox(QWidget* owner, TMsgWaiting& box) {
    // Records whether the owner had a cursor of its own. If not, it must be unset afterwards:
    // setting the previous one would stop the owner from following its parent's cursor.
    const bool ownerCursor = owner && owner->testAttribute(Qt::WA_SetCursor);
    const QCursor previous = owner ? owner->cursor() : QCursor();
    if (owner) {
        // Paints at once, since a queued paint event could wait until the operation has ended.
        owner->repaint();
        owner->setCursor(Qt::WaitCursor);
    }
    box.exec();
    if (owner) {
        if (ownerCursor)
            owner->setCursor(previous);
        else
            owner->unsetCursor();
    }
    // Comes after the cursor is restored, because nothing below a throw would run.
    if (box.Failure()) std::rethrow_exception(box.Failure());
}

} // namespace

TMsgWaiting::TMsgWaiting(QWidget* owner) : QDialog(owner) {
    setCursor(Qt::WaitCursor);
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    text_ = new QLabel(QStringLiteral("sPleaseWait"));
    text_->setObjectName(QStringLiteral("StaticText"));
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    // Hidden unless shown through Progress() before the box opens; showEvent starts the timer only
    // in that case.
    progress_->hide();
    cancel_ = new QPushButton(QStringLiteral("sCancel"));
    cancel_->setObjectName(QStringLiteral("Cancel"));
    cancel_->hide();
    timer_ = new QTimer(this);
    timer_->setInterval(20);
    // Goes up by 1 every 20 ms and from 100 back to 0, about two seconds a round. The ticks need a
    // running event loop.
    connect(timer_, &QTimer::timeout, this, [this] {
        progress_->setValue(progress_->value() >= 100 ? 0 : progress_->value() + 1);
    });

    auto* row = new QHBoxLayout;
    row->addWidget(image);
    row->addWidget(text_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(progress_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    TranslateDialogComponents(this);
    // Set after the translation, as GetMsgTitle already returns translated text.
    setWindowTitle(GetMsgTitle());
}

void TMsgWaiting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A box can receive several show events; the flag keeps the operation to one run.
    if (started_) return;
    started_ = true;
    if (!message.isEmpty()) text_->setText(message);
    if (!progress_->isHidden()) timer_->start();
    // A direct call would finish within the show event, before exec has entered the loop that
    // done() is meant to end.
    QMetaObject::invokeMethod(
        this, [this] { RunProcedures(); }, Qt::QueuedConnection);
}

void TMsgWaiting::RunProcedures() {
    progress_->setValue(1);
    // Draws the message now, before the operation occupies the thread.
    repaint();
    int unused = 0;
    // Gives the procedures a valid reference even when no value was supplied.
    int& result = value ? *value : unused;
    try {
        // Empty procedures are skipped, and an exception in one skips those after it.
        if (procedure1) procedure1(user1);
        if (procedure2) procedure2(user2, wideText, result);
        if (procedure3) procedure3(user3, text, pointer, result);
    } catch (...) {
        // Closes the box all the same; the runner raises it again once the box is gone.
        failure_ = std::current_exception();
    }
    procedure1 = nullptr;
    procedure2 = nullptr;
    timer_->stop();
    // The result is Accepted after a failure too; RunBox tells the two apart by Failure().
    done(QDialog::Accepted);
}

void ShowWaitBox(QWidget* owner, const QString& message, const WaitProc1& procedure, void* user) {
    TMsgWaiting box(owner);
    box.message = message;
    box.procedure1 = procedure;
    box.user1 = user;
    RunBox(owner, box);
}

void RunWithWaitBox(QWidget* owner, const QString& message, const QString& text, int& value,
                    const WaitProc2& procedure, void* user) {
    TMsgWaiting box(owner);
    box.message = message;
    box.wideText = text;
    // The operation works directly on the caller's variable, which outlives this local box.
    box.value = &value;
    box.procedure2 = procedure;
    box.user2 = user;
    RunBox(owner, box);
}

void RunWithWaitBox3(QWidget* owner, const QString& message, const QByteArray& text, int& value,
                     void* pointer, const WaitProc3& procedure, void* user) {
    TMsgWaiting box(owner);
    box.message = message;
    box.text = text;
    box.value = &value;
    box.pointer = pointer;
    box.procedure3 = procedure;
    box.user3 = user;
    RunBox(owner, box);
}
