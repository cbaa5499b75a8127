// The document properties and the document-state box against the stand-in core: the
// signer list (the publisher apart, the data's signatures left out on forms with a data
// model), "Signer info" showing the row's certificate through the core, the pages asked
// for, and the state box hiding itself and asking for the security page.
#include "../corecall.h"
#include "../docproperties.h"
#include "../uistrings.h"
#include "../utilities.h"
#include "../xmlobject.h"
#include "corestore.h"
#include "eventloop.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// VARIANT_TRUE is -1, not 1, so the bool is translated and not just assigned.
VARIANT Flag(bool on) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

struct Signer {
    std::u16string subject; // the whole subject
    // Served apart from the subject, because the dialog lists this short name while the publisher
    // is matched by the whole subject.
    std::u16string name;    // its default name attribute
    std::u16string validTo;
    // Served as certificate property 6. On a form with a data model it decides which signatures
    // are left out of the list.
    bool blockFlag = false;
};

class DocumentProperties : public testing::Test {
protected:
    // The core must be registered before CreateApplication, which looks it up in the store. The
    // remembered page outlives a dialog, so it is forgotten here to keep tests independent of
    // their order. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        TBaseFilePropDialog::ForgetRememberedPage();
        client_.CreateApplication();
        // The folder has a dot in its name, so the title and path checks also show that the path
        // is split at the last slash and not at a dot.
        VARIANT path = TextVariant(QStringLiteral("/forms/a.b/notice.fo"));
        ASSERT_TRUE(client_.OpenDocument(path));
        VariantClear(&path);
        document_ = client_.GetDocument();
        ASSERT_TRUE(document_);
    }
    // The state box was given the document, so it goes first, then the fixture's own reference is
    // dropped, and the document is closed last.
    void TearDown() override {
        if (TSignedInfoDialog* box = DocumentStateBox()) delete box;
        document_ = nullptr;
        client_.CloseDocument();
    }
    // Clears the value after handing it to the core, so pass a fresh VARIANT and don't use or
    // clear it afterwards.
    void Set(const std::string& key, VARIANT value) {
        core_->SetValue(key, value);
        VariantClear(&value);
    }
    void Sign(const std::vector<Signer>& signers, int state, const char16_t* blockText) {
        Set("Document.SignatureCount", IntVariant(int(signers.size())));
        Set("Document.SignatureState", IntVariant(state));
        Set("Document.SignatureText", TextVariant(QString::fromUtf16(blockText)));
        for (size_t i = 0; i < signers.size(); ++i) {
            // The keys spell out the call with its arguments. For the second signer the whole
            // subject is "Document.CertificateProperty(1,0,-1)" and the name is
            // "Document.CertificateProperty(1,0,0)".
            const std::string at = "Document.CertificateProperty(" + std::to_string(i);
            Set(at + ",0,-1)", TextVariant(QString::fromStdU16String(signers[i].subject)));
            Set(at + ",0,0)", TextVariant(QString::fromStdU16String(signers[i].name)));
            Set(at + ",3,0)", TextVariant(QString::fromStdU16String(signers[i].validTo)));
            Set(at + ",6,-1)", Flag(signers[i].blockFlag));
        }
    }
    QStringList ListedNames(TBaseFilePropDialog& dialog) {
        QStringList names;
        for (int i = 0; i < dialog.SignerList()->topLevelItemCount(); ++i)
            names << dialog.SignerList()->topLevelItem(i)->text(0);
        return names;
    }
    // The dialog's fields are set before show(), because what it displays depends on them. Pump
    // then lets the event loop run before the checks.
    void Open(TBaseFilePropDialog& dialog, int kind, bool dataModel = false) {
        dialog.document = document_;
        dialog.documentKind = kind;
        dialog.hasDataModel = dataModel;
        dialog.show();
        Pump(20);
    }

    FakeCore* core_ = nullptr;
    TXMLObject client_;
    _com_ptr_t<_XMLVrnDocument> document_;
};

// The subject has a second part after the name, so a mix-up of subject and name shows up in the
// list.
const Signer jana{u"CN=Jana Example,O=Stall", u"Jana Example", u"2030-01-01"};
const Signer petr{u"CN=Petr Example", u"Petr Example", u"2029-05-05"};
const Signer office{u"CN=Market Office", u"Market Office", u"2031-12-31"};

TEST_F(DocumentProperties, NoSignaturesGiveAnEmptyDisabledList) {
    Sign({}, 0, u"");
    TBaseFilePropDialog dialog;
    Open(dialog, 2);
    EXPECT_EQ(dialog.SignerList()->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog.SignerList()->isEnabled());
    EXPECT_FALSE(dialog.SignerInfoButton()->isEnabled());
    EXPECT_FALSE(dialog.PublisherInfoButton()->isEnabled());
    // The arguments are the state, the number of signatures and the document kind.
    EXPECT_EQ(dialog.StateLabel()->text(), GetDocStateCaption(0, 0, 2));
    EXPECT_EQ(dialog.windowTitle(),
              QStringLiteral("notice.fo - ") + GetLangString(QStringLiteral("sProperties")));
    EXPECT_EQ(dialog.PathEdit()->text(), QStringLiteral("/forms/a.b"));
}

TEST_F(DocumentProperties, PublisherOnlyInItsGroupAndSignerInfoShowsTheRowsCertificate) {
    // The block text equals the subject of the last signer, so that one, index 2, becomes the
    // publisher and leaves the list to the other two.
    Sign({jana, petr, office}, 0, u"CN=Market Office");
    TBaseFilePropDialog dialog;
    Open(dialog, 2);
    EXPECT_EQ(ListedNames(dialog), (QStringList{"Jana Example", "Petr Example"}));
    EXPECT_EQ(dialog.PublisherIndex(), 2);
    EXPECT_FALSE(dialog.PublisherGroup()->isHidden());
    EXPECT_EQ(dialog.PublisherLabel()->text(), QStringLiteral("Market Office"));
    // Signatures with state 0 read as signed and unchanged.
    EXPECT_EQ(dialog.StateLabel()->text(), GetDocStateCaption(3, 3, 2));
    EXPECT_EQ(dialog.SignerLabel()->text(), QStringLiteral("Jana Example"));
    // Moves to the second row, index 1, so the call recorded below proves that the selection is
    // used and not simply the first row.
    dialog.SignerList()->setCurrentItem(dialog.SignerList()->topLevelItem(1));
    EXPECT_EQ(dialog.SignerLabel()->text(), QStringLiteral("Petr Example"));
    // Drops the calls made while the dialog was opening, so what is recorded from here on comes
    // from the two clicks.
    core_->ClearCalls();
    dialog.SignerInfoButton()->click();
    dialog.PublisherInfoButton()->click();
    std::vector<std::string> shown;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (const std::string& call : core_->Calls())
        if (call.rfind("Document.ShowCertificate", 0) == 0) shown.push_back(call);
    EXPECT_EQ(shown, (std::vector<std::string>{"Document.ShowCertificate window, 1",
                                               "Document.ShowCertificate window, 2"}));
}

TEST_F(DocumentProperties, PublisherMustBeAmongTheLastTwo) {
    // The block text names office, but it stands at index 0 of three and only indexes 1 and 2 can
    // be the publisher. It is therefore listed like the other signers.
    Sign({office, jana, petr}, 3, u"CN=Market Office");
    TBaseFilePropDialog dialog;
    Open(dialog, 2);
    EXPECT_EQ(dialog.PublisherIndex(), -1);
    EXPECT_EQ(ListedNames(dialog), (QStringList{"Market Office", "Jana Example", "Petr Example"}));
    EXPECT_FALSE(dialog.PublisherInfoButton()->isEnabled());
}

TEST_F(DocumentProperties, DataModelFormsLeaveOutTheDatasSignatures) {
    // Works on a copy, so the shared petr stays unflagged and can be used again as the fourth
    // signer.
    Signer flagged = petr;
    flagged.blockFlag = true;
    Sign({jana, flagged, office, petr}, 3, u"CN=Nobody");
    TBaseFilePropDialog dialog;
    Open(dialog, 2, true);
    // Only index 1 carries the flag, yet the unflagged office and petr after it are left out too.
    // What remains is the signature before the flagged one.
    EXPECT_EQ(ListedNames(dialog), QStringList{"Jana Example"});
}

TEST_F(DocumentProperties, PlainDocumentsHaveNoPublisherGroup) {
    // The block text matches jana's whole subject, so the lack of a publisher below comes from the
    // document kind 0 and not from a failed match.
    Sign({jana}, 3, u"CN=Jana Example,O=Stall");
    TBaseFilePropDialog dialog;
    Open(dialog, 0);
    EXPECT_TRUE(dialog.PublisherGroup()->isHidden());
    EXPECT_EQ(ListedNames(dialog), QStringList{"Jana Example"});
    EXPECT_EQ(dialog.PublisherIndex(), -1);
}

TEST_F(DocumentProperties, PagesAskedForAndRemembered) {
    Sign({}, 0, u"");
    {
        TBaseFilePropDialog dialog;
        Open(dialog, 2);
        EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.GeneralPage());
        // Accepting the dialog is what stores the current page, so the next dialog opens on the
        // security page.
        dialog.Pages()->setCurrentWidget(dialog.SecurityPage());
        dialog.accept();
    }
    {
        TBaseFilePropDialog dialog; // remembered
        Open(dialog, 2);
        EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.SecurityPage());
        // Puts the remembered page back to the general one, so that the next two dialogs can't
        // reach the security page by memory.
        dialog.Pages()->setCurrentWidget(dialog.GeneralPage());
        dialog.accept();
    }
    {
        TBaseFilePropDialog dialog; // asked for by the state box
        // Page 2 is the security page, and a request wins over the remembered page, which is 0 at
        // this point.
        dialog.requestedPage = 2;
        Open(dialog, 2);
        EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.SecurityPage());
    }
    {
        TBaseFilePropDialog dialog; // signed form data: the security page alone
        // With the general page off, its tab at index 0 is hidden, and accepting the dialog leaves
        // the remembered page alone.
        dialog.generalPage = false;
        Open(dialog, 2);
        EXPECT_EQ(dialog.Pages()->currentWidget(), dialog.SecurityPage());
        EXPECT_FALSE(dialog.Pages()->isTabVisible(0));
        dialog.accept();
    }
    EXPECT_EQ(TBaseFilePropDialog::RememberedPage(), 0); // not changed without the general page
}

TEST_F(DocumentProperties, StateBoxShowsForFormsAndSignedDocumentsOnly) {
    QWidget main;
    // The last two cases mark the limit for forms with a data model: one signature doesn't bring
    // up the box, two do. A form without a data model shows it even unsigned, a plain document
    // only when signed.
    struct Case {
        const char* name;
        int kind;
        bool dataModel;
        int signatures;
        int state;
        bool shown;
    } cases[] = {
        {"form", 2, false, 0, 0, true},
        {"signed plain document", 0, false, 1, 3, true},
        {"unsigned plain document", 0, false, 0, 0, false},
        {"data-model form with one signature", 2, true, 1, 3, false},
        {"data-model form with two signatures", 2, true, 2, 3, true},
    };
    for (const Case& c : cases) {
        std::vector<Signer> signers(size_t(c.signatures), jana);
        Sign(signers, c.state, u"");
        // The box is shared between calls, so it is hidden first. Otherwise one left visible by
        // the case before would spoil a case that expects no box.
        HideDocumentState();
        EXPECT_EQ(ShowDocumentState(&main, nullptr, document_, nullptr, c.kind, c.dataModel),
                  c.shown)
            << c.name;
        // When nothing is to be shown, the box may be hidden or not exist yet, and both count as
        // not shown.
        EXPECT_EQ(DocumentStateBox() && DocumentStateBox()->isVisible(), c.shown) << c.name;
    }
}

TEST_F(DocumentProperties, StateBoxHidesAfterTenSecondsAndAsksForTheSecurityPage) {
    QWidget main;
    Sign({jana}, 3, u"");
    ASSERT_TRUE(ShowDocumentState(&main, nullptr, document_, nullptr, 2, false));
    TSignedInfoDialog* box = DocumentStateBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->StateLabel()->text(), GetDocStateCaption(3, 1, 2));
    ASSERT_TRUE(box->Timer()->isActive());
    EXPECT_EQ(box->Timer()->interval(), 10000);
    // The timer's time is up.
    QMetaObject::invokeMethod(box->Timer(), "timeout", Qt::DirectConnection);
    EXPECT_FALSE(box->isVisible());

    // Details: the main window is asked for the properties' security page.
    HWND window =
        CreateWindowExW(0, u"STATIC", u"main", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ShowDocumentState(&main, window, document_, nullptr, 2, false));
    EXPECT_EQ(DocumentStateBox(), box); // made once
    box->DetailsButton()->click();
    EXPECT_TRUE(box->detailsRequested);
    EXPECT_FALSE(box->isVisible());
    MSG message{};
    // Using the same message as lower and upper limit filters out everything else, and PM_REMOVE
    // takes the request off the queue before the window is destroyed.
    EXPECT_TRUE(PeekMessageW(&message, window, WM_PENNET_SIGNATURE_PROPERTIES,
                             WM_PENNET_SIGNATURE_PROPERTIES, PM_REMOVE));
    DestroyWindow(window);

    // The main window's activation hides it.
    ASSERT_TRUE(ShowDocumentState(&main, nullptr, document_, nullptr, 2, false));
    HideDocumentState();
    EXPECT_FALSE(box->isVisible());
    // The timer must stop together with the box, or an old countdown could hide a box shown again
    // later.
    EXPECT_FALSE(box->Timer()->isActive());
}

} // namespace
