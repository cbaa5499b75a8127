/*
 * Builds the About dialog in code and shows it modally. The widgets are first created with string
 * keys as their texts, TranslateDialog then replaces the keys, and only after that are the
 * composed texts, the licence and the picture filled in. ShowAboutBox finally overrides the
 * caption and the product name with the application's title before it runs the dialog.
 */
#include "aboutbox.h"

#include "dialogparts.h"
#include "splashbox.h"
#include "uistrings.h"
#include "utilities.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("sAbout"));
    auto* picture = Named<QLabel>("Image");
    labelProgramName_ = Named<QLabel>("LabelProgramName", QStringLiteral("sSplashProductName"));
    QFont bold = labelProgramName_->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    labelProgramName_->setFont(bold);
    labelBuild_ = Named<QLabel>("LabelBuild", QStringLiteral("sBuildCaption"));
    labelTestVer_ = Named<QLabel>("LabelTestVer", QStringLiteral("sTestVersion"));
    QPalette red = labelTestVer_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    labelTestVer_->setPalette(red);
    licence_ = Named<QPlainTextEdit>("MemoLicence");
    licence_->setReadOnly(true);
    licence_->setMinimumSize(380, 120);

    auto* buttons = new QDialogButtonBox;
    auto* ok = Named<QPushButton>("OK", QStringLiteral("sOK"));
    ok->setDefault(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // Adding the widgets to this layout makes them children of the dialog, which then owns and
    // deletes them; the class keeps plain pointers to some of them.
    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(labelProgramName_, 0, 1);
    layout->addWidget(labelBuild_, 1, 1);
    layout->addWidget(labelTestVer_, 2, 1);
    layout->addWidget(licence_, 3, 0, 1, 2);
    layout->addWidget(buttons, 4, 0, 1, 2);
    TranslateDialog(this);
    // Texts made of more than a key come after the translation.
    labelBuild_->setText(labelBuild_->text() + u' ' + GetVersionText());
    licence_->setPlainText(GetLangString(QStringLiteral("sLicenceText")));
    picture->setPixmap(DrawSplashPicture(80, 90));
    labelTestVer_->setVisible(true);
}

// Replaces the translated default, so it has to be called after the constructor's translation, as
// ShowAboutBox does.
void TAboutBox::SetProgramName(const QString& name) {
    labelProgramName_->setText(name);
}

void ShowAboutBox(QWidget* owner) {
    // Lives on the stack: exec() returns only when the box is closed, and the box is destroyed
    // right after.
    TAboutBox box(owner);
    const QString title = GetLangString(QStringLiteral("sAppTitlePennet"));
    box.setWindowTitle(GetLangString(QStringLiteral("sAbout")) + u' ' + title);
    box.SetProgramName(title);
    box.exec();
}
