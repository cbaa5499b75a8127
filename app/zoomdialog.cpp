/*
 * Shows the zoom settings of a ZoomView in a modal dialog and writes them back when OK is
 * accepted. Showing the dialog loads the view's state through FormActivate; after that the radio
 * buttons, the edit, the up-down control and the slider are kept in step through ShowPercent and
 * CheckRadio. The updating_ flag marks changes made by the code, so that the change handlers react
 * to the user alone. Typed text is the exception: it reaches the other controls when the edit is
 * left or OK is pressed.
 */
#include "zoomdialog.h"

#include "dialogparts.h"
#include "uistrings.h"
#include "utilities.h"
#include "xmlobject.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Gives 3 both for a percentage zoom and when the client has no view.
int XMLObjectZoom::ZoomKind() const {
    return client_.GetZoomMode();
}

int XMLObjectZoom::ZoomPercent() const {
    return client_.GetZoomPercent();
}

void XMLObjectZoom::SetZoomKind(int kind) {
    client_.SetZoomMode(kind);
}

void XMLObjectZoom::SetZoomPercent(int percent) {
    client_.SetZoomPercent(percent);
}

TZoomDialog::TZoomDialog(ZoomView& view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle(QStringLiteral("sZoomDlgCaption"));
    radioFitPage_ = Named<QRadioButton>("RadioFitPage", QStringLiteral("sZoomDlgPageWidth"));
    radioFullPage_ = Named<QRadioButton>("RadioFullPage", QStringLiteral("sZoomDlgWholePage"));
    radioZoom100_ = Named<QRadioButton>("RadioZoom100", QStringLiteral("sZoomDlg100"));
    radioFitMargin_ = Named<QRadioButton>("RadioFitMargin", QStringLiteral("sZoomDlgMarginsWidth"));
    radioPercent_ = Named<QRadioButton>("RadioPercent", QStringLiteral("sZoomDlgPercent"));

    auto* group = Named<QGroupBox>("GroupBoxZoom");
    auto* label = Named<QLabel>("LabelZoom", QStringLiteral("sZoomDlgPercentLabel"));
    editZoom_ = Named<QLineEdit>("EditZoom", QStringLiteral("25"));
    label->setBuddy(editZoom_);
    // The up-down control and the slider share one range, so a position taken from one is valid in
    // the other.
    upDownZoom_ = Named<UpDownControl>("UpDownZoom", kMinPercent, kMaxPercent);
    trackBar_ = Named<QSlider>("TrackBar", Qt::Horizontal);
    trackBar_->setRange(kMinPercent, kMaxPercent);
    trackBar_->setSingleStep(20);
    trackBar_->setPageStep(25);
    trackBar_->setTickInterval(25);
    trackBar_->setTickPosition(QSlider::TicksBelow);
    auto* groupLayout = new QGridLayout(group);
    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(0);
    editRow->addWidget(editZoom_);
    editRow->addWidget(upDownZoom_);
    groupLayout->addWidget(label, 0, 0);
    groupLayout->addLayout(editRow, 0, 1);
    groupLayout->addWidget(trackBar_, 1, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(Qt::Vertical);
    auto* ok = Named<QPushButton>("OK", QStringLiteral("sOK"));
    ok->setDefault(true);
    auto* cancel = Named<QPushButton>("Cancel", QStringLiteral("sCancel"));
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    // OK does not accept directly, because ButtonOKClick may refuse and keep the dialog open.
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* choices = new QVBoxLayout;
    for (QRadioButton* radio :
         {radioFitPage_, radioFullPage_, radioZoom100_, radioFitMargin_, radioPercent_}) {
        choices->addWidget(radio);
        // The clicked signal comes from the user's action and not from setChecked, so CheckRadio
        // can set the buttons without calling itself.
        connect(radio, &QRadioButton::clicked, this, [this, radio] { CheckRadio(radio); });
    }
    choices->addWidget(group);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(buttons);

    // Connected after the range is set, since setRange may move the slider and would otherwise run
    // the handler during construction.
    connect(trackBar_, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    upDownZoom_->onChanged = [this](int) { UpDownZoomChanged(); };
    connect(editZoom_, &QLineEdit::textChanged, this, [this] { EditZoomChange(); });
    editZoom_->installEventFilter(this);
    // Comes before the size is fixed, because the size hint depends on the texts in the controls.
    TranslateDialog(this);
    // A dialog border: not resizable, at its own size unless the texts need more.
    setFixedSize(QSize(284, 211).expandedTo(sizeHint()));
}

void TZoomDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

bool TZoomDialog::eventFilter(QObject* watched, QEvent* event) {
    // Left for another control of the dialog; not when the window itself loses focus.
    if (watched == editZoom_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) EditZoomExit();
    }
    return QDialog::eventFilter(watched, event);
}

// The position is read back from the up-down control instead of reusing the argument, so the edit
// and the slider show what that control holds.
void TZoomDialog::ShowPercent(int percent, bool withEdit) {
    upDownZoom_->SetPosition(percent);
    // The edit shows the up-down control's position, as its buddy.
    if (withEdit) editZoom_->setText(QString::number(upDownZoom_->Position()));
    trackBar_->setValue(upDownZoom_->Position());
}

void TZoomDialog::FormActivate() {
    const int percent = view_.ZoomPercent();
    const int kind = view_.ZoomKind();
    // Without the flag, filling in the controls would look like user input and check radioPercent_
    // whatever the view's zoom kind is.
    updating_ = true;
    radioFullPage_->setChecked(kind == ZoomView::WholePage);
    radioFitPage_->setChecked(kind == ZoomView::FitPage);
    radioFitMargin_->setChecked(kind == ZoomView::FitMargin);
    // A percentage zoom has two buttons: exactly 100 checks this one, while 75 checks
    // radioPercent_.
    radioZoom100_->setChecked(kind == ZoomView::Percentage && percent == 100);
    radioPercent_->setChecked(kind == ZoomView::Percentage && percent != 100);
    ShowPercent(percent, true);
    updating_ = false;
}

void TZoomDialog::CheckRadio(QRadioButton* sender) {
    updating_ = true;
    for (QRadioButton* radio :
         {radioFitPage_, radioFullPage_, radioZoom100_, radioFitMargin_, radioPercent_})
        radio->setChecked(radio == sender);
    // Choosing 100% also moves the numbers to 100, because OK reads the percentage from the
    // slider. The flag keeps this from switching the choice to radioPercent_.
    if (radioZoom100_->isChecked()) ShowPercent(100, true);
    updating_ = false;
}

void TZoomDialog::TrackBarChange() {
    if (updating_) return;
    updating_ = true;
    ShowPercent(trackBar_->value(), true);
    // Cleared before CheckRadio, which sets the flag and leaves it off when it returns. Moving the
    // slider to 100 still checks radioPercent_, not radioZoom100_.
    updating_ = false;
    CheckRadio(radioPercent_);
}

void TZoomDialog::UpDownZoomChanged() {
    if (updating_) return;
    updating_ = true;
    ShowPercent(upDownZoom_->Position(), true);
    updating_ = false;
    CheckRadio(radioPercent_);
}

void TZoomDialog::EditZoomChange() {
    if (updating_) return;
    // What is typed reaches the other two when the edit is left.
    exitRefused_ = false;
    // Typing 150 passes through 1 and 15, so just the radio button follows each keystroke. A
    // refusal of the earlier text is dropped, as the new text has not been judged yet.
    CheckRadio(radioPercent_);
}

// Returns whether the edit's text can be used. Empty text is replaced by the view's current
// percentage and accepted; text that is not a whole number, such as "75%", is reported and
// refused, and stays in the edit.
bool TZoomDialog::EditZoomExit() {
    exitRefused_ = false;
    const QString text = editZoom_->text().trimmed();
    if (text.isEmpty()) {
        updating_ = true;
        ShowPercent(view_.ZoomPercent(), true);
        updating_ = false;
        return true;
    }
    bool number = false;
    const int percent = text.toInt(&number);
    // Set before the message box opens, because the box runs its own message loop and events
    // handled meanwhile must already see the refusal.
    exitRefused_ = !number;
    if (!number) {
        const std::u16string message =
            (QLatin1Char('\'') + editZoom_->text() + QStringLiteral("': ") +
             GetLangString(QStringLiteral("sNumberRequired")))
                .toStdU16String();
        const std::u16string title = GetMsgTitle().toStdU16String();
        MessageBoxW(HwndFromWidget(this), message.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    // The flag is off here, so a slider that moves runs TrackBarChange, which also checks
    // radioPercent_.
    ShowPercent(percent, true);
    return true;
}

void TZoomDialog::ButtonOKClick() {
    // Enter can press the default button while the edit still has the focus. The text has then not
    // been judged by a focus change, so it is judged now.
    if (editZoom_->hasFocus()) {
        if (!EditZoomExit()) return;
    } else if (exitRefused_ && (radioZoom100_->isChecked() || radioPercent_->isChecked())) {
        // The edit's text was refused when it was left (the user was told): the
        // percentage shown there is not the one the other controls hold.
        return;
    }
    // The three fitting choices set a kind; the two percentage choices set a number, taken from
    // the slider because its range bounds it.
    if (radioFullPage_->isChecked())
        view_.SetZoomKind(ZoomView::WholePage);
    else if (radioFitPage_->isChecked())
        view_.SetZoomKind(ZoomView::FitPage);
    else if (radioFitMargin_->isChecked())
        view_.SetZoomKind(ZoomView::FitMargin);
    else if (radioZoom100_->isChecked() || radioPercent_->isChecked())
        view_.SetZoomPercent(trackBar_->value());
    accept();
}

void ViewZoomDlgExecute(QWidget* owner, ZoomView& view) {
    // exec returns once the dialog is closed, so the reference to the view has to last just for
    // this call. Cancel leaves the view as it was.
    TZoomDialog dialog(view, owner);
    dialog.exec();
}
