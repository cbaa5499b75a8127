/*
 * Keeps one set of proxy settings for the whole run and lets a dialog edit it. The dialog copies
 * the shared settings into its widgets when it is built, adjusts which of them are usable as
 * choices change, and writes back only when accepted, so cancelling leaves the settings as they
 * were. Host and port are edited apart but stored as one string, split on the way in and joined on
 * the way out.
 */
#include "proxysettings.h"

#include "dialogparts.h"
#include "uistrings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled) {
    edit->setEnabled(enabled);
    label->setEnabled(enabled);
    QPalette palette = edit->palette();
    // The colours come from a default palette, not the edit's own, because an earlier call may
    // have replaced the edit's Base; reading that back would leave an enabled edit in the button
    // colour.
    palette.setColor(QPalette::Base, enabled ? QPalette().color(QPalette::Base)
                                             : QPalette().color(QPalette::Button));
    edit->setPalette(palette);
}

// Created on the first call and returned by reference, so a change made by one caller is seen by
// the next.
ProxySettings& Proxy() {
    static ProxySettings settings;
    return settings;
}

// An address may stay stored while the proxy is off: this then returns an empty string, while
// GetProxyAddress still returns the stored text.
QString GetProxyURL() {
    return Proxy().proxySet ? Proxy().address : QString();
}

void SetProxyAddress(const QString& address) {
    Proxy().address = address;
}

QString GetProxyAddress() {
    return Proxy().address;
}

TNetSetDialog::TNetSetDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("sNetSettings"));
    auto* group = Named<QGroupBox>("GroupBoxServerProxy", QStringLiteral("sServerProxy"));
    systemSettings_ =
        Named<QRadioButton>("RadioButtonIESettings", QStringLiteral("sUseSystemProxy"));
    useProxy_ = Named<QRadioButton>("RadioButtonSet", QStringLiteral("sUseThisProxy"));
    neverUse_ = Named<QRadioButton>("RadioButtonNeverUse", QStringLiteral("sNeverUseProxy"));
    neverUse_->hide();
    addressLabel_ = Named<QLabel>("ServerProxy", QStringLiteral("sProxyAddress"));
    address_ = Named<QLineEdit>("EditServerProxy");
    portLabel_ = Named<QLabel>("Port", QStringLiteral("sProxyPort"));
    port_ = Named<QLineEdit>("EditPort");
    // The validator lets 0 be typed as an unfinished number without accepting it, so ApplyEnabling
    // has to look at the port again before it enables OK.
    port_->setValidator(new QIntValidator(1, 65535, port_));
    authentication_ =
        Named<QCheckBox>("AuthenticationProxy", QStringLiteral("sProxyAuthentication"));
    userLabel_ = Named<QLabel>("User", QStringLiteral("sProxyUser"));
    user_ = Named<QLineEdit>("EditUser");
    passwordLabel_ = Named<QLabel>("Password", QStringLiteral("sProxyPassword"));
    password_ = Named<QLineEdit>("EditPassword");
    password_->setEchoMode(QLineEdit::Password);

    auto* grid = new QGridLayout(group);
    grid->addWidget(systemSettings_, 0, 0, 1, 4);
    grid->addWidget(useProxy_, 1, 0, 1, 4);
    grid->addWidget(neverUse_, 2, 0, 1, 4);
    grid->addWidget(addressLabel_, 3, 0);
    grid->addWidget(address_, 3, 1);
    grid->addWidget(portLabel_, 3, 2);
    grid->addWidget(port_, 3, 3);
    grid->addWidget(authentication_, 4, 0, 1, 4);
    grid->addWidget(userLabel_, 5, 0);
    grid->addWidget(user_, 5, 1, 1, 3);
    grid->addWidget(passwordLabel_, 6, 0);
    grid->addWidget(password_, 6, 1, 1, 3);

    auto* buttons = new QDialogButtonBox;
    ok_ = Named<QPushButton>("OK", QStringLiteral("sOK"));
    auto* cancel = Named<QPushButton>("Cancel", QStringLiteral("sCancel"));
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    TranslateDialog(this);

    // The run's settings; an address ending in ":" and digits shows its port apart.
    const ProxySettings& settings = Proxy();
    (settings.proxySet ? useProxy_ : systemSettings_)->setChecked(true);
    // The last colon divides the text: "proxy:8080" shows "proxy" and "8080", while "proxy" alone
    // leaves the port empty.
    const qsizetype colon = settings.address.lastIndexOf(u':');
    address_->setText(colon < 0 ? settings.address : settings.address.left(colon));
    port_->setText(colon < 0 ? QString() : settings.address.mid(colon + 1));
    authentication_->setChecked(settings.authentication);
    user_->setText(settings.user);
    password_->setText(settings.password);

    // Connected only after the widgets are filled, so that loading does not run ApplyEnabling on
    // half-filled fields; the direct call below sets the first state.
    for (QRadioButton* radio : {systemSettings_, useProxy_, neverUse_})
        connect(radio, &QRadioButton::toggled, this, [this] { ApplyEnabling(); });
    connect(authentication_, &QCheckBox::toggled, this, [this] { ApplyEnabling(); });
    connect(port_, &QLineEdit::textChanged, this, [this] { ApplyEnabling(); });
    ApplyEnabling();
}

void TNetSetDialog::ApplyEnabling() {
    const bool set = useProxy_->isChecked();
    EnableEdit(address_, addressLabel_, set);
    EnableEdit(port_, portLabel_, set);
    authentication_->setEnabled(set);
    // Must come before the credentials are judged, so that they go unusable together with the
    // proxy. Unchecking a checked box enters this method again through its toggled signal; the
    // nested call finds the box clear and goes no deeper.
    if (!set) authentication_->setChecked(false);
    const bool credentials = authentication_->isChecked();
    EnableEdit(user_, userLabel_, credentials);
    EnableEdit(password_, passwordLabel_, credentials);
    // A port is 1 to 65535, or none at all.
    ok_->setEnabled(!set || port_->text().isEmpty() || port_->hasAcceptableInput());
}

void TNetSetDialog::accept() {
    // accept() can also be reached without the button, so a port that keeps OK disabled stores
    // nothing here either.
    if (!ok_->isEnabled()) return;
    ProxySettings& settings = Proxy();
    settings.proxySet = useProxy_->isChecked();
    QString address = address_->text();
    // A port is joined only to a host: "proxy" and "8080" store "proxy:8080", while a port without
    // a host is dropped and the address stays empty.
    if (!address.isEmpty() && !port_->text().isEmpty()) address += u':' + port_->text();
    settings.address = address;
    settings.authentication = authentication_->isChecked();
    settings.user = user_->text();
    settings.password = password_->text();
    QDialog::accept();
}
