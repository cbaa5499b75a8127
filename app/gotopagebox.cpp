/*
 * Asks for a page number, with an edit field and an up-down control that are kept in step. Each
 * text change goes through EditPageChange, which limits the number, passes it to the control and
 * decides whether OK is enabled. The answer is the control's position, and the page count and
 * current page must be set before the dialog is shown.
 */
#include "gotopagebox.h"

#include "dialogparts.h"
#include "uistrings.h"
#include "updowncontrol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TGoToPageBox::TGoToPageBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("sGoToPageCaption"));
    auto* label = Named<QLabel>("LabelPage", QStringLiteral("sGoToPageLabel"));
    editPage_ = Named<QLineEdit>("EditPage");
    label->setBuddy(editPage_);
    upDownPage_ = Named<UpDownControl>("UpDownPage", 1, 1);
    QDialogButtonBox* buttons = OkCancelButtons(this, &ok_);

    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(0);
    editRow->addWidget(editPage_);
    editRow->addWidget(upDownPage_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(editRow);
    layout->addWidget(buttons);
    TranslateDialog(this);
    // Set before the signal is connected, so it does not run EditPageChange.
    editPage_->setText(QStringLiteral("1"));

    connect(editPage_, &QLineEdit::textChanged, this, [this] { EditPageChange(); });
    upDownPage_->onChanged = [this](int page) { editPage_->setText(QString::number(page)); };
    setFixedSize(sizeHint());
}

void TGoToPageBox::SetPageCount(int count) {
    // At least 1, so the range 1 to pageCount_ is never empty.
    pageCount_ = std::max(count, 1);
}

void TGoToPageBox::SetCurrentPage(int page) {
    currentPage_ = std::max(page, 1);
}

int TGoToPageBox::Page() const {
    return upDownPage_->Position();
}

void TGoToPageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The range goes first, so the position is set against the real page count. The text is then
    // read back from the control rather than taken from currentPage_.
    upDownPage_->SetRange(1, pageCount_);
    upDownPage_->SetPosition(currentPage_);
    editPage_->setText(QString::number(upDownPage_->Position()));
    editPage_->selectAll();
    editPage_->setFocus();
}

// With 12 pages, typing "15" rewrites the field to "12"; the nested call sets position 12 and the
// outer one returns. Text that is no number counts as 0, which disables OK, as do 0 and negative
// numbers.
void TGoToPageBox::EditPageChange() {
    bool number = false;
    int page = editPage_->text().trimmed().toInt(&number);
    if (!number) page = 0;
    if (page > pageCount_) {
        // Replaced by the last page; this change comes back here with it.
        editPage_->setText(QString::number(pageCount_));
        return;
    }
    upDownPage_->SetPosition(page);
    ok_->setEnabled(!editPage_->text().isEmpty() && page >= 1);
}

// On cancel the answer is false and page keeps its old value.
bool AskGoToPage(QWidget* owner, int pageCount, int currentPage, int& page) {
    TGoToPageBox box(owner);
    box.SetPageCount(pageCount);
    box.SetCurrentPage(currentPage);
    if (box.exec() != QDialog::Accepted) return false;
    page = box.Page();
    return true;
}
