/*
 * Lets the user choose between updating the form, saving the newer version elsewhere and carrying
 * on, and reports the choice as the dialog's result code. The constructor builds the widgets with
 * string keys as their texts; the final texts, buttons and size are settled at each show from
 * updateURL, localFile and filledIn. The caller must therefore set those fields before exec() and
 * read the check box afterwards.
 */
#include "formupdatedialog.h"

#include "uistrings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormUpdateDialog::TFormUpdateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("FormUpdateDialog"));
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("Image"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    labelUpdateFormMsg_ = new QLabel;
    labelUpdateFormMsg_->setObjectName(QStringLiteral("LabelUpdateFormMsg"));
    labelUpdateFormInfo_ = new QLabel;
    labelUpdateFormInfo_->setObjectName(QStringLiteral("LabelUpdateFormInfo"));
    for (QLabel* label : {labelUpdateFormMsg_, labelUpdateFormInfo_}) {
        label->setWordWrap(true);
        // Plain text keeps markup characters in the inserted address from being read as rich text.
        label->setTextFormat(Qt::PlainText);
    }
    updateButton_ = new QPushButton(QStringLiteral("UpdateButton"));
    updateButton_->setObjectName(QStringLiteral("UpdateButton"));
    saveAsButton_ = new QPushButton(QStringLiteral("sUpdateSaveAs"));
    saveAsButton_->setObjectName(QStringLiteral("SaveAsButton"));
    stornoButton_ = new QPushButton(QStringLiteral("sCancel"));
    stornoButton_->setObjectName(QStringLiteral("StornoButton"));
    checkBoxOpen_ = new QCheckBox(QStringLiteral("sUpdatedFormOpen"));
    checkBoxOpen_->setObjectName(QStringLiteral("CheckBoxOpen"));
    checkBoxOpen_->setChecked(true);
    // Each button ends exec() with its own code. Escape goes through reject() and so gives Storno,
    // 2, instead of QDialog's usual 0.
    connect(updateButton_, &QPushButton::clicked, this, [this] { done(Update); });
    connect(saveAsButton_, &QPushButton::clicked, this, [this] { done(SaveAs); });
    connect(stornoButton_, &QPushButton::clicked, this, [this] { done(Storno); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(labelUpdateFormMsg_);
    texts->addWidget(labelUpdateFormInfo_);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(checkBoxOpen_);
    bottom->addStretch();
    bottom->addWidget(updateButton_);
    bottom->addWidget(saveAsButton_);
    bottom->addWidget(stornoButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

void TFormUpdateDialog::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event, so texts, buttons and size are already in
    // place.
    FormShow();
    QDialog::showEvent(event);
}

void TFormUpdateDialog::FormShow() {
    TranslateDialog(this);
    // Each "%s" in the string is replaced by updateURL.
    labelUpdateFormMsg_->setText(
        GetLangString(QStringLiteral("sUpdateFormMsg")).replace(QStringLiteral("%s"), updateURL));
    if (filledIn) {
        // The user's data would be lost by an update: only a copy elsewhere is offered.
        labelUpdateFormInfo_->setText(GetLangString(QStringLiteral("sUpdateFilledForm")));
        updateButton_->hide();
        // The default button moves along with the visible choice, so Enter cannot pick the hidden
        // one.
        updateButton_->setDefault(false);
        saveAsButton_->setDefault(true);
    } else {
        labelUpdateFormInfo_->setText(GetLangString(QStringLiteral("sUpdateEmptyForm")));
        updateButton_->show();
        saveAsButton_->setDefault(false);
        updateButton_->setDefault(true);
        // For a form that is not a local file the button stays visible but disabled.
        updateButton_->setEnabled(localFile);
        // Cleared as well as hidden, so a caller reading the box gets false here. For a filled-in
        // form it stays visible and keeps the constructor's checked state unless the user changes
        // it.
        checkBoxOpen_->setChecked(false);
        checkBoxOpen_->hide();
    }
    // A dialog border: not resizable, at its own size unless the texts need more.
    setFixedSize(QSize(553, 201).expandedTo(sizeHint()));
}
