// The run's proxy settings and the network settings dialog.
#include "platform/testing/case_name.h"
#include "proxysettings.h"
#include "uistrings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Checks how the dialog loads the shared Proxy() settings when it is made and stores them when it
// is accepted. Those settings and the string set outlive a test, so both are reset before and
// after each one. Values to be loaded must be put into Proxy() before the dialog is constructed.
class NetSettings : public ::testing::Test {
protected:
    void SetUp() override {
        Proxy() = ProxySettings();
        ResetStringSetState();
        SetStringSetName(QStringLiteral("xmlPennet"));
    }
    void TearDown() override {
        Proxy() = ProxySettings();
        ResetStringSetState();
    }
    template <typename Widget> static Widget* Find(const TNetSetDialog& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        // A widget of another type under the same name counts as missing too. The name is printed
        // because many lookups share this line.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

struct PortCase {
    const char* name;
    const char* port;
    bool accepted;
    // The whole address expected in Proxy() afterwards; it stays empty when the port is refused,
    // as SetUp left it.
    const char* stored;
};
PRINT_CASE_BY_NAME(PortCase)
class ProxyPorts : public NetSettings, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ProxyPorts, TakeOneTo65535) {
    const PortCase& c = GetParam();
    TNetSetDialog dialog;
    Find<QRadioButton>(dialog, "RadioButtonSet")->setChecked(true);
    Find<QLineEdit>(dialog, "EditServerProxy")->setText(QStringLiteral("proxy.example"));
    QLineEdit* port = dialog.PortEdit();
    port->setFocus();
    port->clear();
    port->insert(QString::fromUtf8(c.port)); // as typed: the validator has its say
    EXPECT_EQ(Find<QPushButton>(dialog, "OK")->isEnabled(), c.accepted);
    // With a refused port the button is disabled and the click has no effect: the result keeps its
    // initial 0, equal to Rejected, and nothing is stored.
    Find<QPushButton>(dialog, "OK")->click();
    EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(Proxy().address, QString::fromUtf8(c.stored));
}

// "Letters" is accepted because the validator keeps "http" out of the field, leaving an empty port
// and an address without a colon. "65536" does get into the field, and there it is the OK button
// that refuses it.
INSTANTIATE_TEST_SUITE_P(
    Ports, ProxyPorts,
    ::testing::Values(PortCase{"Lowest", "1", true, "proxy.example:1"},
                      PortCase{"Common", "8080", true, "proxy.example:8080"},
                      PortCase{"FiveDigits", "10000", true, "proxy.example:10000"},
                      PortCase{"Highest", "65535", true, "proxy.example:65535"},
                      PortCase{"None", "", true, "proxy.example"}, PortCase{"Zero", "0", false, ""},
                      PortCase{"PastTheHighest", "65536", false, ""},
                      PortCase{"Letters", "http", true, "proxy.example"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    const char* address;
    const char* host;
    const char* port;
};
PRINT_CASE_BY_NAME(SplitCase)
class ProxyAddresses : public NetSettings, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ProxyAddresses, SplitAtTheLastColon) {
    Proxy().proxySet = true;
    Proxy().address = QString::fromUtf8(GetParam().address);
    TNetSetDialog dialog;
    // The dialog is never shown; its fields are already filled when the constructor returns.
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditServerProxy")->text(),
              QString::fromUtf8(GetParam().host));
    EXPECT_EQ(dialog.PortEdit()->text(), QString::fromUtf8(GetParam().port));
}

// "[::1]:8080" is split at its last colon, so those inside the brackets stay with the host.
// Without a colon the whole text is the host and the port is empty.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ProxyAddresses,
    ::testing::Values(SplitCase{"HostAndPort", "proxy.example:3128", "proxy.example", "3128"},
                      SplitCase{"HostOnly", "proxy.example", "proxy.example", ""},
                      SplitCase{"BracketedIpv6", "[::1]:8080", "[::1]", "8080"},
                      SplitCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetSettings, SystemSettingsKeepTheAddressButUseNoProxy) {
    Proxy().proxySet = true;
    Proxy().address = QStringLiteral("proxy.example:3128");
    EXPECT_EQ(GetProxyURL(), QStringLiteral("proxy.example:3128"));
    TNetSetDialog dialog;
    Find<QRadioButton>(dialog, "RadioButtonIESettings")->setChecked(true);
    dialog.accept();
    EXPECT_FALSE(Proxy().proxySet);
    // GetProxyAddress returns the stored text whatever the choice, while GetProxyURL is empty
    // unless a proxy is set. This lets the address survive a change to the system settings.
    EXPECT_EQ(GetProxyAddress(), QStringLiteral("proxy.example:3128"));
    EXPECT_EQ(GetProxyURL(), QString());
}

TEST_F(NetSettings, APortWithoutAnAddressStoresNoAddress) {
    TNetSetDialog dialog;
    Find<QRadioButton>(dialog, "RadioButtonSet")->setChecked(true);
    dialog.PortEdit()->setText(QStringLiteral("8080"));
    dialog.accept();
    EXPECT_TRUE(Proxy().proxySet);
    // The choice itself is stored, but a lone port must not turn into ":8080".
    EXPECT_EQ(GetProxyURL(), QString());
}

TEST_F(NetSettings, FieldsFollowTheChoiceAndTheCredentialsTick) {
    // Credentials are stored while proxySet is false, so the dialog opens on the system settings
    // with data it has to hold back but not lose.
    Proxy().authentication = true;
    Proxy().user = QStringLiteral("ann");
    Proxy().password = QStringLiteral("secret");
    TNetSetDialog dialog;
    auto* set = Find<QRadioButton>(dialog, "RadioButtonSet");
    auto* authentication = Find<QCheckBox>(dialog, "AuthenticationProxy");
    auto* user = Find<QLineEdit>(dialog, "EditUser");
    auto* password = Find<QLineEdit>(dialog, "EditPassword");
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioButtonIESettings")->isChecked());
    // The dialog has not been shown, so isVisible() would be false for all its widgets. isHidden()
    // is true only for one that was hidden explicitly.
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioButtonNeverUse")->isHidden());
    EXPECT_FALSE(dialog.PortEdit()->isEnabled());
    EXPECT_FALSE(authentication->isEnabled());
    EXPECT_FALSE(authentication->isChecked()); // unticked while it cannot be used
    EXPECT_FALSE(user->isEnabled());
    // A disabled field takes the button colour as its background, and the normal one returns when
    // it is enabled.
    EXPECT_EQ(user->palette().color(QPalette::Base), QPalette().color(QPalette::Button));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    set->setChecked(true);
    EXPECT_TRUE(dialog.PortEdit()->isEnabled());
    EXPECT_EQ(dialog.PortEdit()->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
    // The user field needs both conditions, the own proxy chosen and the credentials ticked; the
    // first alone leaves it disabled.
    EXPECT_FALSE(user->isEnabled());
    authentication->setChecked(true);
    EXPECT_TRUE(user->isEnabled());
    EXPECT_EQ(user->text(), QStringLiteral("ann"));
    dialog.accept();
    EXPECT_TRUE(Proxy().authentication);
    // The password was never touched in the dialog, so accepting must store it again unchanged.
    EXPECT_EQ(Proxy().password, QStringLiteral("secret"));
}

TEST_F(NetSettings, CaptionsComeFromTheSet) {
    TNetSetDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Network settings"));
    EXPECT_EQ(Find<QPushButton>(dialog, "Cancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(Find<QRadioButton>(dialog, "RadioButtonSet")->text(),
              QStringLiteral("Use this proxy server"));
}

} // namespace
