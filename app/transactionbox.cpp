/*
 * Shows a comment, a start and an end time and a transaction ID that can be copied. The
 * constructor fills the widgets with string keys, and the values wait in members until the dialog
 * is first shown. Then the keys are translated and the values put in, so they have to be set
 * before that.
 */
#include "transactionbox.h"

#include "dialogparts.h"
#include "uistrings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSendCSSZCanceledDialog::TSendCSSZCanceledDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("sTransactionBoxTitle"));
    comment_ = Named<QLabel>("LabelOnCancelComment");
    comment_->setWordWrap(true);
    comment_->setTextFormat(Qt::PlainText);
    comment_->setMinimumWidth(360);
    timeStart_ = Named<QLabel>("LabelTimeStart");
    timeEnd_ = Named<QLabel>("LabelTimeEnd");
    transactionIdEdit_ = Named<QLineEdit>("EditTransactionID");
    transactionIdEdit_->setReadOnly(true);
    copy_ = Named<QPushButton>("ButtonCopyID", QStringLiteral("sCopyTransactionID"));
    auto* close = Named<QPushButton>("Close", QStringLiteral("sClose"));
    close->setDefault(true);
    connect(copy_, &QPushButton::clicked, this, &TSendCSSZCanceledDialog::CopyId);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* fields = new QFormLayout;
    fields->addRow(Named<QLabel>("LabelStartCaption", QStringLiteral("sTransactionStartCaption")),
                   timeStart_);
    fields->addRow(Named<QLabel>("LabelEndCaption", QStringLiteral("sTransactionEndCaption")),
                   timeEnd_);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(transactionIdEdit_, 1);
    idRow->addWidget(copy_);
    fields->addRow(Named<QLabel>("LabelIdCaption", QStringLiteral("sTransactionIdCaption")), idRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comment_);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

// Stores the texts without touching the labels; after the first showing a call no longer changes
// what is seen.
void TSendCSSZCanceledDialog::SetTimes(const QString& start, const QString& end) {
    start_ = start;
    end_ = end;
}

void TSendCSSZCanceledDialog::showEvent(QShowEvent* event) {
    // Hiding and showing again must not translate texts that are no longer keys.
    if (!shown_) {
        shown_ = true;
        TranslateDialog(this);
        // The values are no keys: they go in after the translation.
        if (!caption_.isEmpty()) setWindowTitle(caption_);
        // The comment is held as a key and looked up here, while the times and the ID are shown as
        // given.
        comment_->setText(GetLangString(commentKey_));
        timeStart_->setText(start_);
        timeEnd_->setText(end_);
        transactionIdEdit_->setText(transactionId_);
    }
    QDialog::showEvent(event);
}

void TSendCSSZCanceledDialog::CopyId() {
    // copy takes the selected text alone, so the whole ID is selected first; this works in a
    // read-only edit too.
    transactionIdEdit_->selectAll();
    transactionIdEdit_->copy();
}
