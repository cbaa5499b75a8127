/*
 * Asks for the address and credentials of a web or SOAP send and starts the send once the person
 * confirms. SendViaDialog fills a TSendDataToWeb with the submission's target, runs it, and passes
 * the confirmed dialog to the send callback inside the wait box. Activate fills the widgets when
 * the dialog is shown, and Confirm copies them back into the fields that the callback reads. Thus
 * the target and SOAP action have to be set before exec, and the credentials are valid only after
 * OK.
 */
#include "senddatatoweb.h"

#include "coretext.h"
#include "databrowser.h"
#include "dialogparts.h"
#include "formsubmit.h"
#include "proxysettings.h"
#include "recentlists.h"
#include "registrykeys.h"
#include "uistrings.h"
#include "waitbox.h"
#include "websend.h"
#include "xmlpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kBareScheme = QStringLiteral("http://");

} // namespace

// One string shared by the web and the SOAP dialog, so an address confirmed in one is proposed by
// the other when the submission names none.
QString& TSendDataToWeb::LastAddress() {
    static QString last;
    return last;
}

// Whether the address is fixed is read once here, and the submission is not kept. Most captions
// are string-set keys until TranslateDialog runs at the end, so it has to come after the widgets
// are created and laid out.
TSendDataToWeb::TSendDataToWeb(QWidget* owner, TXMLPanel* panel, const TFormSubmit& submit,
                               bool soap)
    : QDialog(owner), panel_(panel), soap_(soap), fixed_(submit.IsActionFixed()) {
    setWindowTitle(soap ? QStringLiteral("sSendSOAPData") : QStringLiteral("sSendDataToWeb"));
    auto* group = Named<QGroupBox>("GroupBoxWebServer", QStringLiteral("sWebServer"));
    auto* addressLabel = Named<QLabel>("LabelURL", QStringLiteral("sAddress"));
    address_ = Named<QComboBox>("ComboBoxURL");
    address_->setEditable(true);
    address_->setInsertPolicy(QComboBox::NoInsert);
    fixedAddress_ = Named<QLineEdit>("EditURL");
    fixedAddress_->setReadOnly(true);
    actionLabel_ = Named<QLabel>("LabelSOAPAction", QStringLiteral("Action:"));
    action_ = Named<QLineEdit>("EditSOAPAction");
    action_->setReadOnly(true);
    authentication_ = Named<QCheckBox>("Authentication", QStringLiteral("sAuthentication"));
    userLabel_ = Named<QLabel>("LabelUser", QStringLiteral("sProxyUser"));
    userEdit_ = Named<QLineEdit>("EditUser");
    passwordLabel_ = Named<QLabel>("LabelPassword", QStringLiteral("sProxyPassword"));
    passwordEdit_ = Named<QLineEdit>("EditPassword");
    passwordEdit_->setEchoMode(QLineEdit::Password);
    ok_ = Named<QPushButton>("OK", QStringLiteral("sOK"));
    ok_->setDefault(true);
    auto* cancel = Named<QPushButton>("Cancel", QStringLiteral("sCancel"));
    auto* showData = Named<QPushButton>("ShowData", QStringLiteral("sShowData"));

    auto* grid = new QGridLayout(group);
    grid->addWidget(actionLabel_, 0, 0);
    grid->addWidget(action_, 0, 1);
    grid->addWidget(addressLabel, 1, 0);
    grid->addWidget(address_, 1, 1);
    // Both address widgets have a row of their own; Activate hides the one that does not apply.
    grid->addWidget(fixedAddress_, 2, 1);
    grid->addWidget(authentication_, 3, 0, 1, 2);
    grid->addWidget(userLabel_, 4, 0);
    grid->addWidget(userEdit_, 4, 1);
    grid->addWidget(passwordLabel_, 5, 0);
    grid->addWidget(passwordEdit_, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showData);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addLayout(buttons);

    connect(address_, &QComboBox::editTextChanged, this, [this] { UpdateOKButton(); });
    connect(userEdit_, &QLineEdit::textChanged, this, [this] { UpdateOKButton(); });
    connect(authentication_, &QCheckBox::toggled, this,
            [this](bool on) { AuthenticationChanged(on); });
    connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(showData, &QPushButton::clicked, this, [this] { ShowData(); });
    TranslateDialog(this);
    // The check box starts unchecked, so toggled does not fire by itself; this call puts the
    // credential fields into their disabled state.
    AuthenticationChanged(false);
}

TSendDataToWeb::~TSendDataToWeb() = default;

void TSendDataToWeb::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // recent_ doubles as the mark that the dialog is filled. A further show event during the same
    // run leaves what was typed alone, while done clears the mark so that the next run fills the
    // widgets afresh.
    if (!recent_) Activate();
}

void TSendDataToWeb::Activate() {
    recent_ = std::make_unique<TRecentList>(kRecentAddresses, nullptr,
                                            GetEditionRegKey() + QStringLiteral("RecentDataURL"));
    address_->clear();
    address_->addItems(recent_->Entries());
    // The submission's target wins, then the address last confirmed, then the bare scheme, which
    // keeps OK disabled until something is typed after it.
    QString text = target_;
    if (text.isEmpty()) text = LastAddress();
    if (text.isEmpty()) text = kBareScheme;
    // Comes after addItems, because filling an empty editable combo box puts its first entry into
    // the edit field.
    address_->setEditText(text);
    address_->lineEdit()->setCursorPosition(int(text.size()));
    // Matters when the same dialog is shown again with the box still checked: the credentials of
    // the last OK return.
    if (authentication_->isChecked()) {
        userEdit_->setText(user_);
        passwordEdit_->setText(password_);
    }
    actionLabel_->setVisible(soap_);
    action_->setVisible(soap_);
    action_->setText(soapAction_);
    fixedAddress_->setVisible(fixed_);
    // The text is in both widgets even when the address is fixed. The hidden combo box is still
    // the one that AddressText reads, so it must be filled in either case.
    fixedAddress_->setText(fixed_ ? text : QString());
    address_->setVisible(!fixed_);
    UpdateOKButton();
}

QString TSendDataToWeb::AddressText() const {
    return address_->currentText();
}

void TSendDataToWeb::UpdateOKButton() {
    const QString address = AddressText();
    ok_->setEnabled(!address.isEmpty() && address != kBareScheme);
    // Credentials belong to an address: without one they cannot be given.
    authentication_->setEnabled(ok_->isEnabled());
}

void TSendDataToWeb::AuthenticationChanged(bool on) {
    // Clearing the fields here means that Confirm stores an empty user and password when
    // authentication is switched off.
    if (!on) {
        userEdit_->clear();
        passwordEdit_->clear();
    }
    EnableEdit(userEdit_, userLabel_, on);
    EnableEdit(passwordEdit_, passwordLabel_, on);
}

// Everything is stored before accept, which leads to done, where the recent list is released.
// Saving the list after that would find no list.
void TSendDataToWeb::Confirm() {
    target_ = AddressText();
    LastAddress() = target_;
    if (recent_) {
        recent_->Add(target_);
        recent_->Save();
    }
    user_ = userEdit_->text();
    password_ = passwordEdit_->text();
    accept();
}

void TSendDataToWeb::ShowData() {
    // A null panel and a panel without a document end the same way: the click does nothing.
    _com_ptr_t<_XMLVrnDocument> document = panel_ != nullptr ? panel_->GetDocument() : nullptr;
    if (!document) return;
    // Run from a click: a failing core is told here, it cannot leave the event loop.
    QString data, name;
    try {
        data = CoreText(document.GetInterfacePtr(), &_XMLVrnDocument::get_FormData);
        VARIANT documentName;
        VariantInit(&documentName);
        CheckCoreCall(document->get_Name(&documentName));
        name = TakeVariantText(documentName);
    } catch (const _com_error& error) {
        ReportCoreError(error);
        return;
    }
    ShowDataBrowser(this, GetLangString(QStringLiteral("XML Data")) + name, data, 0, 0,
                    kBrowseAsXml);
}

// Accepting and rejecting both pass through here, so the recent list is dropped either way; just
// Confirm has saved it.
void TSendDataToWeb::done(int result) {
    recent_.reset();
    QDialog::done(result);
}

namespace {

// The shared course of both sends. False means that the person cancelled; true says that the
// dialog was confirmed, not that the server took the data.
template <class Send>
bool SendViaDialog(TXMLPanel* panel, QWidget* owner, const TFormSubmit& submit, bool soap,
                   const QString& waitKey, Send send) {
    TSendDataToWeb dialog(owner, panel, submit, soap);
    // Has to precede exec, since Activate reads the target while the dialog is being shown.
    dialog.SetTarget(submit.GetAction());
    if (soap) dialog.SetSoapAction(submit.GetSoapAction());
    if (dialog.exec() != QDialog::Accepted) return false;
    // The lambda holds the dialog by reference. The dialog is closed by then but still in scope,
    // so its address and credentials can be read.
    ShowWaitBox(
        owner, GetLangString(waitKey), [&](void*) { send(dialog); }, nullptr);
    return true;
}

} // namespace

bool SendViaWebDialog(TXMLPanel* panel, QWidget* owner, const TFormSubmit& submit) {
    return SendViaDialog(panel, owner, submit, false, QStringLiteral("sDataToWeb"),
                         [panel](const TSendDataToWeb& d) {
                             SendDataToWeb(panel, d.Target(), d.User(), d.Password());
                         });
}

bool SendViaSoapDialog(TXMLPanel* panel, QWidget* owner, const TFormSubmit& submit) {
    return SendViaDialog(panel, owner, submit, true, QStringLiteral("sSendSOAPData"),
                         [panel](const TSendDataToWeb& d) {
                             // The action is the one the submission gave, unchanged, because its
                             // field is read-only and Confirm does not read it back.
                             SendDataToSoap(panel, d.Target(), d.SoapAction(), d.User(),
                                            d.Password());
                         });
}
