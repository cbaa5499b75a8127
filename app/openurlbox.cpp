/*
 * Asks for an address in an editable box that offers the recently used ones. Each showing reads
 * the recent list afresh, accepting adds the address and saves the list, and closing releases it.
 * AskOpenURL runs the whole exchange.
 */
#include "openurlbox.h"

#include "dialogparts.h"
#include "recentlists.h"
#include "uistrings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString DesignerSettingsRoot() {
    return QStringLiteral("\\SOFTWARE\\Velmaris\\VrnXML Designer\\");
}

TOpenURLBox::TOpenURLBox(QWidget* parent) : QDialog(parent), settingsRoot_(DesignerSettingsRoot()) {
    setWindowTitle(QStringLiteral("sOpenURLCaption"));
    auto* label = Named<QLabel>("LabelURL", QStringLiteral("sOpenURLLabel"));
    comboBoxURL_ = Named<QComboBox>("ComboBoxURL");
    comboBoxURL_->setEditable(true);
    // Choosing an address from the list puts it in the edit; typing adds nothing.
    comboBoxURL_->setInsertPolicy(QComboBox::NoInsert);
    comboBoxURL_->setMinimumWidth(360);
    label->setBuddy(comboBoxURL_);
    QDialogButtonBox* buttons = OkCancelButtons(this, &ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(comboBoxURL_);
    layout->addWidget(buttons);
    TranslateDialog(this);
    connect(comboBoxURL_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
}

TOpenURLBox::~TOpenURLBox() = default;

void TOpenURLBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Made here and not in the constructor, because the settings root can still be changed between
    // the two.
    recent_ = std::make_unique<TRecentList>(kRecentAddresses, nullptr,
                                            settingsRoot_ + QStringLiteral("RecentURL"));
    comboBoxURL_->clear();
    comboBoxURL_->addItems(recent_->Entries());
    // Comes after addItems, which puts the first entry into the edit of an empty box.
    comboBoxURL_->setEditText(address_);
    // Set directly, since no change signal comes when the text was empty and stays so.
    ok_->setEnabled(!address_.isEmpty());
    comboBoxURL_->setFocus();
}

void TOpenURLBox::accept() {
    address_ = comboBoxURL_->currentText();
    if (recent_) {
        // Must precede QDialog::accept(), which calls done(), where the list is released.
        recent_->Add(address_);
        recent_->Save();
    }
    QDialog::accept();
}

void TOpenURLBox::done(int result) {
    recent_.reset();
    QDialog::done(result);
}

bool AskOpenURL(QWidget* owner, const QString& settingsRoot, QString& address) {
    TOpenURLBox box(owner);
    box.SetSettingsRoot(settingsRoot);
    box.SetAddress(address);
    if (box.exec() != QDialog::Accepted) return false;
    // Only the caller's copy is trimmed; the recent list keeps the text as typed. On cancel the
    // caller's address stays unchanged.
    address = box.Address().trimmed();
    return true;
}
