/*
 * Builds the preferences pages and moves settings between them and the program's stores. A page is
 * filled when it first becomes current, through the tab widget's signal or ShowPage, and a
 * property on the page records this. On OK, ApplyPages writes back the signature, network and
 * update pages that carry this mark, so an unopened page cannot overwrite settings with its blank
 * controls. TBaseSecurDialog supplies this scheme, the signature page and the remembered page
 * index; TFPrefDialog adds its own pages by overriding FillPage and ApplyPages.
 */
#include "prefdialog.h"

#include "dialogparts.h"
#include "imagelists.h"
#include "proxysettings.h"
#include "uistrings.h"
#include "updatecheck.h"
#include "utilities.h"

#include "platform/com/comutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The icon of the signature page and its option of the signing certificate.
constexpr int kSignatureIcon = 17;
constexpr LONG kCertificateOption = 13;
constexpr const char* kFilledTag = "filled";

// The layout installs itself on the page, so later casts of page->layout() to QVBoxLayout rely on
// pages being made here.
QWidget* Page(const char* name) {
    auto* page = Named<QWidget>(name);
    new QVBoxLayout(page);
    return page;
}

} // namespace

// One index for every dialog derived from this class, kept until the program ends; -1 means none
// yet. It is a plain tab position, so a dialog with other tabs must check it before use.
int& TBaseSecurDialog::Remembered() {
    static int page = -1;
    return page;
}

int TBaseSecurDialog::RememberedPage() {
    return Remembered();
}

void TBaseSecurDialog::ForgetRememberedPage() {
    Remembered() = -1;
}

// Builds the signature page but adds it to no tab; the derived class does that, which lets it
// choose the tab order.
TBaseSecurDialog::TBaseSecurDialog(QWidget* parent) : QDialog(parent) {
    pages_ = Named<QTabWidget>("PageControl");
    signaturePage_ = Page("TabSheetSignature");
    auto* group = Named<QGroupBox>("GroupBoxSignature", QStringLiteral("Digital Signature"));
    signatureImage_ = Named<QLabel>("ImageSignature");
    addSignature_ =
        Named<QCheckBox>("CheckBoxSaveSigned", QStringLiteral("Add digital signature on save"));
    certificateLabel_ =
        Named<QLabel>("LabelCertificate", QStringLiteral("Signing Certificate Subject:"));
    certificate_ = Named<QLineEdit>("EditCertificate");
    choose_ = Named<QPushButton>("ButtonCertificate", QStringLiteral("..."));
    // The certificate is chosen by the core at signing time; the edit stays hidden.
    certificateLabel_->hide();
    certificate_->hide();
    choose_->hide();
    auto* grid = new QGridLayout(group);
    grid->addWidget(signatureImage_, 0, 0, 2, 1);
    grid->addWidget(addSignature_, 0, 1, 1, 2);
    grid->addWidget(certificateLabel_, 1, 1, 1, 2);
    grid->addWidget(certificate_, 2, 1);
    grid->addWidget(choose_, 2, 2);
    signaturePage_->layout()->addWidget(group);
    static_cast<QVBoxLayout*>(signaturePage_->layout())->addStretch();
    connect(addSignature_, &QCheckBox::toggled, this, [this] { ApplySignatureEnabling(); });
    connect(choose_, &QPushButton::clicked, this, [this] { ChooseCertificate(); });
    connect(pages_, &QTabWidget::currentChanged, this,
            [this](int index) { FillPage(pages_->widget(index)); });
}

bool TBaseSecurDialog::WasShown(QWidget* page) const {
    // A page without the property gives an invalid QVariant, which reads as false.
    return page->property(kFilledTag).toBool();
}

void TBaseSecurDialog::ShowPage(int index) {
    pages_->setCurrentIndex(index);
    // currentChanged is not emitted when the index is already current, so the page is filled here
    // as well. If the signal did fill it, the mark makes this call do nothing.
    FillPage(pages_->currentWidget());
}

void TBaseSecurDialog::FillPage(QWidget* page) {
    if (!page || WasShown(page)) return;
    // Marked before filling, so signals raised by the filling already see the page as shown and
    // cannot start it again.
    page->setProperty(kFilledTag, true);
    if (page == signaturePage_) FillSignaturePage();
}

void TBaseSecurDialog::FillSignaturePage() {
    ShowImageListIcon(signatureImage_, imageList, kSignatureIcon);
    // The constructor hides the edit, so the option is read only if the edit has been shown since;
    // ApplyPages uses the same test before writing.
    if (!certificate_->isHidden() && application) {
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(application->get_Option(kCertificateOption, &value)) && value.vt == VT_BSTR &&
            value.bstrVal)
            certificate_->setText(QString::fromUtf16(value.bstrVal));
        VariantClear(&value);
    }
    addSignature_->setChecked(saveSigned);
    // toggled is not emitted when the box already had this state, so the enabling is set
    // explicitly.
    ApplySignatureEnabling();
}

void TBaseSecurDialog::ApplySignatureEnabling() {
    const bool on = addSignature_->isChecked();
    certificate_->setEnabled(on);
    choose_->setEnabled(on);
}

void TBaseSecurDialog::ChooseCertificate() {
    if (!application) return;
    BSTR subject = nullptr;
    const HRESULT hr = application->ChooseCertificate(reinterpret_cast<HWND>(winId()), &subject);
    // A failed call or an empty subject leaves the edit as it was. The returned string is freed
    // here in each case; SysFreeString accepts null.
    if (SUCCEEDED(hr) && subject && *subject) certificate_->setText(QString::fromUtf16(subject));
    SysFreeString(subject);
}

void TBaseSecurDialog::ApplyPages() {
    // On a page that was not filled the box is merely unchecked by default, and reading it would
    // switch off a saved preference.
    if (!WasShown(signaturePage_)) return;
    saveSigned = addSignature_->isChecked();
    if (!certificate_->isHidden() && application) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        const std::u16string text = certificate_->text().toStdU16String();
        // The VARIANT owns this string, and VariantClear frees it after the option has been set.
        value.bstrVal = SysAllocString(text.c_str());
        application->put_Option(kCertificateOption, value);
        VariantClear(&value);
    }
}

void TBaseSecurDialog::done(int result) {
    // QDialog ends both accept and reject through done, so the page is remembered after a cancel
    // too.
    Remembered() = pages_->currentIndex();
    QDialog::done(result);
}

TFPrefDialog::TFPrefDialog(QWidget* parent) : TBaseSecurDialog(parent) {
    setWindowTitle(QStringLiteral("sPreferences"));

    settingsPage_ = Page("TabSheetSettings");
    backgroundSpell_ = Named<QCheckBox>("CheckBoxSpell", QStringLiteral("Background spell"));
    auto* printGroup = Named<QGroupBox>("GroupBoxPrint");
    auto* unprintable =
        Named<QCheckBox>("CheckBoxUnprintable", QStringLiteral("Unprintable characters"));
    (new QVBoxLayout(printGroup))->addWidget(unprintable);
    // Nothing here fills or reads this group; it stays hidden.
    printGroup->hide();
    sendDataGroup_ = Named<QGroupBox>("GroupBoxSendData");
    sendDataList_ = Named<QComboBox>("ComboSendDataDlg");
    sendDataList_->addItems({QStringLiteral("sCBSendWizard"), QStringLiteral("sCBEasySendDialog"),
                             QStringLiteral("sCBNoSendDialog")});
    (new QVBoxLayout(sendDataGroup_))->addWidget(sendDataList_);
    settingsPage_->layout()->addWidget(backgroundSpell_);
    settingsPage_->layout()->addWidget(printGroup);
    settingsPage_->layout()->addWidget(sendDataGroup_);
    static_cast<QVBoxLayout*>(settingsPage_->layout())->addStretch();

    networkPage_ = Page("TabSheetNet");
    systemProxy_ = Named<QRadioButton>("RadioButtonIESettings", QStringLiteral("sUseSystemProxy"));
    setProxy_ = Named<QRadioButton>("RadioButtonSet", QStringLiteral("sUseThisProxy"));
    systemProxy_->setChecked(true);
    addressLabel_ = Named<QLabel>("LabelAddress", QStringLiteral("Address:"));
    address_ = Named<QLineEdit>("EditAddress");
    portLabel_ = Named<QLabel>("LabelPort", QStringLiteral("Port:"));
    port_ = Named<QLineEdit>("EditPort");
    // A port is 1 to 65535, as in the network settings dialog.
    port_->setValidator(new QIntValidator(1, 65535, port_));
    auto* net = new QGridLayout;
    net->addWidget(systemProxy_, 0, 0, 1, 4);
    net->addWidget(setProxy_, 1, 0, 1, 4);
    net->addWidget(addressLabel_, 2, 0);
    net->addWidget(address_, 2, 1);
    net->addWidget(portLabel_, 2, 2);
    net->addWidget(port_, 2, 3);
    static_cast<QVBoxLayout*>(networkPage_->layout())->addLayout(net);
    static_cast<QVBoxLayout*>(networkPage_->layout())->addStretch();
    // Connected after the first setChecked above: ApplyNetworkEnabling uses ok_, which is not set
    // until the buttons are made further down.
    for (QRadioButton* radio : {systemProxy_, setProxy_})
        connect(radio, &QRadioButton::toggled, this, [this] { ApplyNetworkEnabling(); });
    connect(port_, &QLineEdit::textChanged, this, [this] { ApplyNetworkEnabling(); });

    updatePage_ = Page("TabSheetUpdate");
    lastCheck_ =
        Named<QLabel>("LabelLastScan", QStringLiteral("Last scan of update was made at %s"));
    build_ = Named<QLabel>("LabelBuild", QStringLiteral("Current application build: %s"));
    auto* scan = Named<QLabel>("LabelScan", QStringLiteral("Scan application update"));
    interval_ = Named<QComboBox>("ComboBoxInterval");
    confirm_ = Named<QCheckBox>("CheckBoxConfirm",
                                QStringLiteral("Show confirmation dialog to scan for update"));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{lastCheck_, build_, scan, interval_, confirm_})
        updatePage_->layout()->addWidget(widget);
    static_cast<QVBoxLayout*>(updatePage_->layout())->addStretch();
    connect(interval_, &QComboBox::currentIndexChanged, this, [this] { ApplyUpdateEnabling(); });

    // The first tab added becomes current, and the signal calls FillPage from within this
    // constructor. The tabs are therefore added after all page pointers are set, as FillPage
    // compares against them. It also means the settings page is marked as shown from the start.
    Pages()->addTab(settingsPage_, QStringLiteral("Settings"));
    Pages()->addTab(SignaturePage(), QStringLiteral("Signature"));
    Pages()->addTab(networkPage_, QStringLiteral("TabSheetNet"));
    Pages()->addTab(updatePage_, QStringLiteral("Update"));

    QDialogButtonBox* buttons = OkCancelButtons(this, &ok_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages());
    layout->addWidget(buttons);
    TranslateDialog(this);
    // Taken after TranslateDialog, so that the label texts it leaves, with their "%s", serve as
    // patterns for FillUpdatePage.
    lastCheckFormat_ = lastCheck_->text();
    buildFormat_ = build_->text();
}

void TFPrefDialog::showEvent(QShowEvent* event) {
    TBaseSecurDialog::showEvent(event);
    // A dialog can get further show events, for example after being hidden and shown again; the
    // page is chosen at the first one only, so the user's place is kept.
    if (activated_) return;
    activated_ = true;
    if (signatureOnly) {
        const int signature = Pages()->indexOf(SignaturePage());
        for (int i = 0; i < Pages()->count(); ++i)
            Pages()->setTabVisible(i, i == signature);
        ShowPage(signature);
        // Stored as well, so the next ordinary opening starts on the signature page.
        Remembered() = signature;
        AddSignatureBox()->setFocus();
        return;
    }
    const int remembered = Remembered();
    // The index may come from another dialog with more or other tabs, so its range and the tab's
    // visibility are checked before it is used.
    if (remembered >= 0 && remembered < Pages()->count() && Pages()->isTabVisible(remembered))
        ShowPage(remembered);
    else
        ShowPage(Pages()->currentIndex());
}

void TFPrefDialog::FillPage(QWidget* page) {
    // This test must come before the base call: the base marks the page, and a later test would
    // stop the network and update pages from being filled.
    if (!page || WasShown(page)) return;
    TBaseSecurDialog::FillPage(page);
    if (page == networkPage_) FillNetworkPage();
    if (page == updatePage_) FillUpdatePage();
}

void TFPrefDialog::FillNetworkPage() {
    setProxy_->setChecked(Proxy().proxySet);
    systemProxy_->setChecked(!Proxy().proxySet);
    const QString& proxy = Proxy().address;
    // Split at the last colon: "proxy:8080" has it at 5, giving "proxy" and "8080". Without a
    // colon the whole text is the address and the port is empty.
    const qsizetype colon = proxy.lastIndexOf(u':');
    address_->setText(colon < 0 ? proxy : proxy.left(colon));
    port_->setText(colon < 0 ? QString() : proxy.mid(colon + 1));
    ApplyNetworkEnabling();
}

void TFPrefDialog::ApplyNetworkEnabling() {
    const bool set = setProxy_->isChecked();
    EnableEdit(address_, addressLabel_, set, QPalette::Midlight);
    EnableEdit(port_, portLabel_, set, QPalette::Midlight);
    // OK waits for a port of 1 to 65535 (or none) while the proxy is used.
    ok_->setEnabled(!WasShown(networkPage_) || !set || port_->text().isEmpty() ||
                    port_->hasAcceptableInput());
}

void TFPrefDialog::FillUpdatePage() {
    int interval = 0;
    bool ask = false;
    ReadUpdateSettings(interval, ask);
    interval_->clear();
    interval_->addItem(GetLangString(QStringLiteral("sUpdateAuto")));
    interval_->addItem(GetLangString(QStringLiteral("sUpdateManual")));
    // The third entry exists for the restricted setting alone, so index 2 below is valid exactly
    // when that setting is chosen.
    if (interval == kUpdateRestricted)
        interval_->addItem(GetLangString(QStringLiteral("sRestrictUpdate")));
    // Monthly is entry 0 and restricted entry 2; every other value, the locked manual one
    // included, shows as manual, entry 1.
    interval_->setCurrentIndex(interval == kUpdateRestricted ? 2
                               : interval == kUpdateMonthly  ? 0
                                                             : 1);
    // A disabled list also tells ApplyPages to write nothing, which keeps the locked and
    // restricted settings from being replaced.
    interval_->setEnabled(interval != kUpdateManualLocked && interval != kUpdateRestricted);
    confirm_->setChecked(ask && interval_->isEnabled());
    ApplyUpdateEnabling();
    const QDateTime last = ReadUpdateLastDate();
    // replace changes the text in place, so it works on a copy and the pattern stays whole. The
    // date appears in the short form of the default locale.
    lastCheck_->setText(
        QString(lastCheckFormat_)
            .replace(QStringLiteral("%s"), QLocale().toString(last.date(), QLocale::ShortFormat)));
    build_->setText(QString(buildFormat_).replace(QStringLiteral("%s"), GetVersionText()));
}

void TFPrefDialog::ApplyUpdateEnabling() {
    // The confirmation applies to automatic checks, entry 0, and cannot be changed while the
    // interval is locked.
    confirm_->setEnabled(interval_->isEnabled() && interval_->currentIndex() == 0);
}

void TFPrefDialog::accept() {
    // accept can be called without the button, so the port rule is enforced here as well. The
    // pages are applied before the dialog closes, so the caller finds the new values once it
    // returns.
    if (!ok_->isEnabled()) return;
    ApplyPages();
    QDialog::accept();
}

void TFPrefDialog::ApplyPages() {
    TBaseSecurDialog::ApplyPages();
    // Entry 1 is saved as manual and anything else as monthly; the restricted entry does not get
    // here because its list is disabled.
    if (WasShown(updatePage_) && interval_->isEnabled())
        WriteUpdateSettings(interval_->currentIndex() == 1 ? kUpdateManual : kUpdateMonthly,
                            confirm_->isChecked());
    if (WasShown(networkPage_)) {
        Proxy().proxySet = setProxy_->isChecked();
        QString proxy = address_->text();
        // The reverse of FillNetworkPage: "proxy" and "8080" become "proxy:8080". An empty port
        // adds no colon, and a port without an address is dropped. The address is stored even when
        // the system proxy is chosen, so it is still there when the user switches back.
        if (!proxy.isEmpty() && !port_->text().isEmpty()) proxy += u':' + port_->text();
        Proxy().address = proxy;
    }
}
