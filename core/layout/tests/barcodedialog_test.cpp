// The barcode dialogs driven as a user would, through the modal hook and the controls'
// notifications.
#include "core/layout/tests/layoutfixture.h"

#include "core/layout/barcodedialog.h"
#include "core/layout/barcodeitem.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// The steps a test takes in each dialog as it opens, in order (main dialog first, then each
// options dialog the main one opens).
std::vector<std::function<void(HWND)>>& Steps() {
    // The hook is a plain function without a context argument, so the steps live in one list
    // shared by the whole program; the fixture empties it before each test.
    static std::vector<std::function<void(HWND)>> steps;
    return steps;
}

void AnswerDialogs(HWND dialog) {
    if (Steps().empty()) {
        // A dialog no step was planned for is closed at once; otherwise its modal loop would wait
        // for input that never comes.
        EndDialog(dialog, 0);
        return;
    }
    // The step is copied and taken off the list before it runs. It may open the options dialog,
    // which enters this function again while the step is still running: that call must find the
    // next step, and erasing must not destroy the function being executed.
    auto step = Steps().front();
    Steps().erase(Steps().begin());
    step(dialog);
}

void Choose(HWND dialog, int symbology) {
    HWND list = GetDlgItem(dialog, 1026);
    const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
    // Entries are found by their item data, which holds the symbology number; the position in the
    // list may differ from it.
    for (int i = 0; i < count; ++i)
        if (SendMessageW(list, CB_GETITEMDATA, i, 0) == symbology) {
            SendMessageW(list, CB_SETCURSEL, i, 0);
            // CB_SETCURSEL sends no notification, so the one a user's choice would cause is sent
            // by hand. Without it the dialog would not learn of the new symbology.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1026, CBN_SELCHANGE), LPARAM(list));
            return;
        }
    ADD_FAILURE() << "no symbology " << symbology;
}

void Type(HWND dialog, int id, const WCHAR* text) {
    SetDlgItemTextW(dialog, id, text); // the edit notifies EN_CHANGE
}

std::u16string ItemText(HWND dialog, int id) {
    WCHAR buffer[128] = {};
    GetDlgItemTextW(dialog, id, buffer, 128);
    return buffer;
}

// IsWindowVisible also looks at the parent windows, so a true result needs the dialog itself to be
// shown.
bool Visible(HWND dialog, int id) {
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

// The preview control carries a pointer to its picture in its user data. A null hMF there means
// that nothing was drawn, and mm then holds the error code.
const METAFILEPICT* Preview(HWND dialog) {
    return reinterpret_cast<const METAFILEPICT*>(
        GetWindowLongPtrW(GetDlgItem(dialog, 2048), GWLP_USERDATA));
}

class BarcodeDialogs : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        Steps().clear();
        previous = PlatformSetDialogHook(AnswerDialogs);
    }
    void TearDown() override {
        // The earlier hook comes back before the base fixture is taken down, so later tests do not
        // run into these steps.
        PlatformSetDialogHook(previous);
        LayoutTest::TearDown();
    }
    BARCODEPARAMS Record(const std::u16string& text) {
        BARCODEPARAMS r;
        r.SetText(text);
        return r;
    }
    PLATFORM_DIALOG_HOOK previous = nullptr;
};

TEST_F(BarcodeDialogs, PostnetHidesTheCommentAndOptionsEan13ShowsTheSupplement) {
    BARCODEPARAMS record = Record(u"590123412345");
    int symbology = 0;
    // Control 1028 is the comment, 1030 the supplement, 1014 the button that opens the options.
    // Symbology 14 is Postnet and 5 is EAN-13; both changes are made in one open dialog, so
    // controls hidden by the first have to come back with the second.
    Steps().push_back([](HWND d) {
        EXPECT_FALSE(Visible(d, 1030)); // Code 39: no supplement
        EXPECT_TRUE(Visible(d, 1028));
        Choose(d, 14);
        EXPECT_FALSE(Visible(d, 1028));
        EXPECT_FALSE(Visible(d, 1032));
        EXPECT_FALSE(Visible(d, 1014));
        Choose(d, 5);
        EXPECT_TRUE(Visible(d, 1030));
        EXPECT_TRUE(Visible(d, 1031));
        EXPECT_TRUE(Visible(d, 1014));
        Type(d, 1030, u"12");
        ASSERT_NE(Preview(d), nullptr);
        EXPECT_NE(Preview(d)->hMF, nullptr); // the library drew it
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(BarcodeDialog::Run(nullptr, record, symbology));
    EXPECT_EQ(symbology, 5);
    // The supplement is joined to the text with a comma, which gives 12 + 1 + 2 = 15 characters.
    EXPECT_EQ(std::string(record.text), "590123412345,12");
    EXPECT_EQ(record.textLength, 15);
    // An empty list proves that the dialog opened and its step ran.
    EXPECT_TRUE(Steps().empty());
}

TEST_F(BarcodeDialogs, UnallowedFlagsGoAtTheFirstUpdateAndErrorsShowInThePreview) {
    BARCODEPARAMS record = Record(u"ABC");
    record.flags = 0x20 | 0x8; // full ASCII: Code 39 only
    int symbology = 0;
    Steps().push_back([](HWND d) {
        Choose(d, 5); // EAN-13: "ABC" cannot be encoded
        const METAFILEPICT* preview = Preview(d);
        EXPECT_EQ(preview->hMF, nullptr);
        EXPECT_EQ(preview->mm, 1); // the error code, for the preview's text
        // OK is accepted although the text cannot be encoded; the error only shows in the preview.
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(BarcodeDialog::Run(nullptr, record, symbology));
    // 0x28 goes in and 0x8 comes out: the change to EAN-13 drops full ASCII and keeps the quiet
    // zones.
    EXPECT_EQ(record.flags, 0x8);
}

TEST_F(BarcodeDialogs, TheCode39OptionsReadCommasAndShowSaneValues) {
    BARCODEPARAMS record = Record(u"ABC");
    record.barWidthReduction = 120;
    record.narrowToWideRatio = 40;
    int symbology = 0;
    Steps().push_back([](HWND d) {
        // This call returns only when the options dialog has closed, and the second step runs
        // inside it. The IDOK that follows therefore reaches the main dialog.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED), 0);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    Steps().push_back([](HWND d) {
        EXPECT_EQ(ItemText(d, 2043), u"0");   // 120 % is out of range
        // Lengths are kept in hundredths of a millimetre and shown with a decimal comma and no
        // leading zero, so 30 appears as ",30". The ratio is kept in tenths, so 2,5 stands for 25.
        EXPECT_EQ(ItemText(d, 2040), u",30"); // 0.30 mm
        EXPECT_EQ(ItemText(d, 2044), u"25,00");
        EXPECT_EQ(ItemText(d, 2046), u"2,5"); // 4.0 is out of range
        EXPECT_TRUE(Visible(d, 119));         // full ASCII belongs to Code 39
        EXPECT_FALSE(ItemText(d, 2045).empty());
        Type(d, 2040, u"0,5");
        SendDlgItemMessageW(d, 2037, BM_CLICK, 0, 0); // turned right
        SendDlgItemMessageW(d, 114, BM_CLICK, 0, 0);  // quiet zones
        Type(d, 2044, u"0"); // no height: the library refuses, no resulting width
        EXPECT_TRUE(ItemText(d, 2045).empty());
        Type(d, 2044, u"12,5");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(BarcodeDialog::Run(nullptr, record, symbology));
    EXPECT_EQ(record.narrowBarWidth, 50);
    EXPECT_EQ(record.barHeight, 1250);
    EXPECT_EQ(record.orientation, 1);
    EXPECT_EQ(record.flags, 0x8);
    // The dialog writes back what it showed: the 120 it replaced with 0 and the ratio of 40 it
    // replaced with 2,5 are gone from the record, though the user touched neither.
    EXPECT_EQ(record.barWidthReduction, 0);
    EXPECT_EQ(record.narrowToWideRatio, 25);
}

TEST_F(BarcodeDialogs, OtherSymbologiesHaveFewerOptions) {
    BARCODEPARAMS record = Record(u"590123412345");
    int symbology = 5;
    Steps().push_back([](HWND d) {
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED), 0);
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    Steps().push_back([](HWND d) {
        // The options of other symbologies use a different template: full ASCII does not exist
        // there at all, whereas the ratio and the bearer bars are present but hidden.
        EXPECT_EQ(GetDlgItem(d, 119), nullptr); // not in this template
        EXPECT_FALSE(Visible(d, 2046));         // no ratio for EAN
        EXPECT_FALSE(Visible(d, 115));          // bearer bars: not for EAN
        EXPECT_TRUE(Visible(d, 114));
        // A changed value followed by Cancel in both dialogs must leave no trace in the record.
        Type(d, 2040, u"9");
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    BARCODEPARAMS before = record;
    EXPECT_FALSE(BarcodeDialog::Run(nullptr, record, symbology));
    // The comparison covers the whole record, so a change in a field this test does not name would
    // fail too.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(symbology, 5);
}

TEST_F(BarcodeDialogs, AcceptedChangesAreUndoableStepsAndCancelChangesNothing) {
    Load(FoDocument("<fo:block><fm:barcode symbology='code128' bar-width-reduction='10'>"
                    "FORM</fm:barcode></fo:block>"));
    CHELEMENT* block = Build();
    auto* item = new (AllocItem<CHBARCODE>(doc)) CHBARCODE(doc, Node("//fm:barcode"), block);
    // The element's full markup is kept, so the cancelled run below would fail on any attribute or
    // text it wrote.
    const std::string before = Narrow(NodeXml(Node("//fm:barcode")));

    Steps().push_back([](HWND d) { SendMessageW(d, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(EditBarcodeProperties(doc, item, nullptr));
    EXPECT_EQ(Narrow(NodeXml(Node("//fm:barcode"))), before);

    // Accepted without a change: the element stays as it was.
    Steps().push_back([](HWND d) {
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED), 0);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    // This answers the options dialog opened by the step before it; accepting untouched fields
    // must not rewrite the reduction of 10.
    Steps().push_back([](HWND d) { SendMessageW(d, WM_COMMAND, IDOK, 0); });
    const LONG start = doc->UndoIndex();
    EXPECT_TRUE(EditBarcodeProperties(doc, item, nullptr));
    EXPECT_EQ(Attribute("//fm:barcode", u"bar-width-reduction"), "10");
    EXPECT_EQ(Attribute("//fm:barcode", u"symbology"), "code128");

    Steps().push_back([](HWND d) {
        Type(d, 1029, u"FORM 2");
        Type(d, 1028, u"Office copy");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(EditBarcodeProperties(doc, item, nullptr));
    EXPECT_EQ(TextOf("//fm:barcode"), "FORM 2");
    EXPECT_EQ(Attribute("//fm:barcode", u"comment"), "Office copy");
    // Text and comment are separate undo steps, so the index grows by at least two.
    EXPECT_GE(doc->UndoIndex(), start + 2);
    // The text is written before the comment, so the first undo takes back the comment alone and
    // the new text still stands.
    ASSERT_TRUE(doc->Undo()); // the comment
    EXPECT_EQ(Attribute("//fm:barcode", u"comment"), "(none)");
    EXPECT_EQ(TextOf("//fm:barcode"), "FORM 2");
    ASSERT_TRUE(doc->Undo()); // the text
    EXPECT_EQ(TextOf("//fm:barcode"), "FORM");
}

} // namespace
