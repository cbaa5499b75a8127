// The preferences dialog: the remembered page, pages applied only when shown, the update
// page's list rules, the proxy split at its last ":" with ports of 1 to 65535, and the
// signing certificate through the stand-in core.
#include "../corecheck.h"
#include "../prefdialog.h"
#include "../proxysettings.h"
#include "../uistrings.h"
#include "../updatecheck.h"
#include "../utilities.h"
#include "corestore.h"
#include "eventloop.h"
#include "platform/testing/case_name.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PrefDialog : public testing::Test {
protected:
    void SetUp() override {
        TBaseSecurDialog::ForgetRememberedPage();
        Proxy() = ProxySettings{};
    }
    // Shows the dialog, lets the test act, then presses OK (or Cancel).
    template <typename Act> void Run(TFPrefDialog& dialog, Act act, bool ok = true) {
        dialog.show();
        // Pending events are handled before the test acts, since a shown window gets its focus by
        // way of events and one test checks which widget has it.
        Pump(20);
        act();
        if (ok)
            dialog.OkButton()->click();
        else
            dialog.reject();
        Pump(20);
    }
};

TEST_F(PrefDialog, SignatureOnlyShowsItAloneAndIsRememberedForTheNextUse) {
    {
        // The block ends this dialog before the next one is made, so the second can know the page
        // only from what outlives a dialog.
        TFPrefDialog dialog;
        dialog.signatureOnly = true;
        Run(dialog, [&] {
            EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.SignaturePage());
            for (int i = 0; i < dialog.Pages()->count(); ++i)
                EXPECT_EQ(dialog.Pages()->isTabVisible(i),
                          dialog.Pages()->widget(i) == dialog.SignaturePage());
            EXPECT_TRUE(dialog.AddSignatureBox()->hasFocus());
        });
    }
    TFPrefDialog dialog;
    Run(dialog, [&] {
        EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.SignaturePage());
        EXPECT_TRUE(dialog.Pages()->isTabVisible(0));
        dialog.Pages()->setCurrentWidget(dialog.NetworkPage());
    });
    // The page is remembered by its index among the tabs, and the last one shown replaces the
    // signature page remembered before.
    EXPECT_EQ(TBaseSecurDialog::RememberedPage(), dialog.Pages()->indexOf(dialog.NetworkPage()));
}

TEST_F(PrefDialog, PagesNotShownAreNotApplied) {
    // The update, proxy and signing settings get values that are easy to recognise, and the test
    // switches to no page. If OK applied a page that was never shown, at least one of them could
    // be overwritten by that page's widgets.
    WriteUpdateSettings(kUpdateManual, false);
    Proxy().proxySet = true;
    Proxy().address = QStringLiteral("proxy.example:8080");
    TFPrefDialog dialog;
    dialog.saveSigned = true;
    Run(dialog, [] {});
    // Both variables start with values other than the expected ones, so the checks pass only if
    // ReadUpdateSettings fills them in.
    int interval = 0;
    bool ask = true;
    ReadUpdateSettings(interval, ask);
    EXPECT_EQ(interval, kUpdateManual);
    EXPECT_FALSE(ask);
    EXPECT_TRUE(Proxy().proxySet);
    EXPECT_EQ(Proxy().address, QStringLiteral("proxy.example:8080"));
    EXPECT_TRUE(dialog.saveSigned);
}

// The first two values are stored before the dialog opens; the rest are what the update page must
// then show.
struct IntervalCase {
    const char* name;
    int interval;
    bool ask;
    int entries;
    int selected;
    bool listEnabled;
    bool confirmTicked;
    bool confirmEnabled;
};

class UpdatePage : public PrefDialog, public testing::WithParamInterface<IntervalCase> {};

TEST_P(UpdatePage, FollowsTheStoredInterval) {
    const IntervalCase& c = GetParam();
    WriteUpdateSettings(c.interval, c.ask);
    TFPrefDialog dialog;
    Run(dialog, [&] {
        dialog.Pages()->setCurrentWidget(dialog.UpdatePage());
        EXPECT_EQ(dialog.IntervalList()->count(), c.entries);
        EXPECT_EQ(dialog.IntervalList()->currentIndex(), c.selected);
        EXPECT_EQ(dialog.IntervalList()->isEnabled(), c.listEnabled);
        EXPECT_EQ(dialog.ConfirmBox()->isChecked(), c.confirmTicked);
        EXPECT_EQ(dialog.ConfirmBox()->isEnabled(), c.confirmEnabled);
        EXPECT_TRUE(dialog.BuildLabel()->text().endsWith(GetVersionText()));
    });
    // OK writes back only an unlocked list.
    int interval = 0;
    bool ask = false;
    ReadUpdateSettings(interval, ask);
    // An unlocked list writes the choice it shows, not the number it was loaded from. The stored 7
    // is shown as entry 1, so OK turns it into kUpdateManual, while the locked -2 and -3 stay as
    // they were.
    EXPECT_EQ(interval,
              c.listEnabled ? (c.selected == 1 ? kUpdateManual : kUpdateMonthly) : c.interval);
}

// The confirmation box can be used only with the monthly choice. For -1 and 7 it keeps its stored
// tick but is disabled; for the locked -2 and -3 it is unticked although asking was stored as
// true. Only -3 adds a third entry to the list.
INSTANTIATE_TEST_SUITE_P(
    Intervals, UpdatePage,
    testing::Values(IntervalCase{"monthly_asking", 31, true, 2, 0, true, true, true},
                    IntervalCase{"monthly_quiet", 31, false, 2, 0, true, false, true},
                    IntervalCase{"manual", -1, true, 2, 1, true, true, false},
                    IntervalCase{"manual_locked", -2, true, 2, 1, false, false, false},
                    IntervalCase{"restricted", -3, true, 3, 2, false, false, false},
                    IntervalCase{"unknown_value", 7, true, 2, 1, true, true, false}),
    [](const testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

TEST_F(PrefDialog, ChoosingManualWritesMinusOne) {
    TFPrefDialog dialog;
    Run(dialog, [&] {
        dialog.Pages()->setCurrentWidget(dialog.UpdatePage());
        dialog.IntervalList()->setCurrentIndex(1);
        // The box follows the list at once, before OK is pressed.
        EXPECT_FALSE(dialog.ConfirmBox()->isEnabled());
    });
    int interval = 0;
    bool ask = false;
    ReadUpdateSettings(interval, ask);
    EXPECT_EQ(interval, kUpdateManual);
}

TEST_F(PrefDialog, ProxySplitsAtTheLastColonAndTakesPortsOneTo65535) {
    Proxy().proxySet = true;
    // The address has several colons, and only the last one separates the port: "fe80::1:3128"
    // gives "fe80::1" and "3128".
    Proxy().address = QStringLiteral("fe80::1:3128");
    TFPrefDialog dialog;
    Run(dialog, [&] {
        dialog.Pages()->setCurrentWidget(dialog.NetworkPage());
        EXPECT_TRUE(dialog.SetProxyButton()->isChecked());
        EXPECT_EQ(dialog.AddressEdit()->text(), QStringLiteral("fe80::1"));
        EXPECT_EQ(dialog.PortEdit()->text(), QStringLiteral("3128"));
        struct Port {
            const char* text;
            bool accepted;
        } ports[] = {{"1", true},      {"65535", true}, {"0", false},
                     {"65536", false}, {"", true},      {"99999", false}};
        for (const Port& p : ports) {
            // setText is not held back by a validator, so numbers out of range do reach the field,
            // and the OK button has to react to them. An empty port is accepted, as an address may
            // stand without one.
            dialog.PortEdit()->setText(QString::fromLatin1(p.text));
            EXPECT_EQ(dialog.OkButton()->isEnabled(), p.accepted) << p.text;
        }
        // The loop ends on the refused "99999", which leaves OK disabled. A click on a disabled
        // button does nothing, so a valid port has to be set before Run presses it.
        dialog.PortEdit()->setText(QStringLiteral("8080"));
        dialog.AddressEdit()->setText(QStringLiteral("cache.example"));
    });
    EXPECT_EQ(Proxy().address, QStringLiteral("cache.example:8080"));

    TFPrefDialog again;
    Run(again, [&] {
        EXPECT_EQ(again.Pages()->currentWidget(), again.NetworkPage()); // remembered
        again.SystemProxyButton()->setChecked(true);
        EXPECT_FALSE(again.AddressEdit()->isEnabled());
        EXPECT_FALSE(again.PortEdit()->isEnabled());
        again.PortEdit()->setText(QStringLiteral("0")); // not in use: no bar to OK
        EXPECT_TRUE(again.OkButton()->isEnabled());
    });
    EXPECT_FALSE(Proxy().proxySet);
}

TEST_F(PrefDialog, SignaturePageWithTheCertificateOfTheCore) {
    FakeCore* core = RegisterFakeCore();
    ASSERT_TRUE(core);
    _XMLVrnApplication* application = CreateCoreApplication();
    ASSERT_TRUE(application);
    VARIANT subject;
    VariantInit(&subject);
    subject.vt = VT_BSTR;
    subject.bstrVal = SysAllocString(u"CN=Old Signer");
    // Option 13 is set before the dialog opens because the signature page shows it as the current
    // certificate. The second subject, set below, is the one the core returns when asked to
    // choose.
    core->SetValue("Application.Option(13)", subject);
    VariantClear(&subject);
    // VariantClear has reset the type to VT_EMPTY, so it must be set again before the variant can
    // carry another string.
    subject.vt = VT_BSTR;
    subject.bstrVal = SysAllocString(u"CN=Jana Example");
    core->SetValue("Application.ChosenCertificate", subject);
    VariantClear(&subject);

    TFPrefDialog dialog;
    dialog.application = application;
    dialog.saveSigned = false;
    dialog.CertificateEdit()->show();
    Run(dialog, [&] {
        dialog.Pages()->setCurrentWidget(dialog.SignaturePage());
        EXPECT_EQ(dialog.CertificateEdit()->text(), QStringLiteral("CN=Old Signer"));
        EXPECT_FALSE(dialog.AddSignatureBox()->isChecked());
        EXPECT_FALSE(dialog.ChooseButton()->isEnabled());
        // The Choose button works only while the signature is ticked, so the tick comes before the
        // click.
        dialog.AddSignatureBox()->setChecked(true);
        EXPECT_TRUE(dialog.ChooseButton()->isEnabled());
        dialog.ChooseButton()->click();
        EXPECT_EQ(dialog.CertificateEdit()->text(), QStringLiteral("CN=Jana Example"));
    });
    EXPECT_TRUE(dialog.saveSigned);
    VARIANT stored = core->Value("Application.Option(13)");
    ASSERT_EQ(stored.vt, VT_BSTR);
    EXPECT_EQ(QString::fromUtf16(stored.bstrVal), QStringLiteral("CN=Jana Example"));
    VariantClear(&stored);
    const auto calls = core->Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) {
                                // rfind with position 0 tests whether the call begins with this
                                // name, whatever follows it in the record. One click must give
                                // exactly one such call.
                                return call.rfind("Application.ChooseCertificate", 0) == 0;
                            }),
              1);
    // Gives back the reference obtained from CreateCoreApplication; the dialog, declared later,
    // still exists here but is not used again.
    application->Release();
}

TEST_F(PrefDialog, CancelAppliesNothing) {
    TFPrefDialog dialog;
    dialog.saveSigned = false;
    Run(
        dialog,
        [&] {
            // Both pages are shown and changed, so OK would have applied them. That makes the
            // unchanged values below the result of Cancel and not of the rule about pages never
            // shown.
            dialog.Pages()->setCurrentWidget(dialog.SignaturePage());
            dialog.AddSignatureBox()->setChecked(true);
            dialog.Pages()->setCurrentWidget(dialog.NetworkPage());
            dialog.SetProxyButton()->setChecked(true);
        },
        false);
    EXPECT_FALSE(dialog.saveSigned);
    EXPECT_FALSE(Proxy().proxySet);
}

} // namespace
