// The document's view in a host's window, its display states, printing, page setup and
// its two small dialogs, through the automation document and view.
#include "core/automation/document.h"
#include "core/automation/tests/documentfixture.h"
#include "core/automation/tests/modeobjectfixture.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/tests/canonicalxml.h"
#include "core/foundation/pagemaster.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/windowclasses.h"
#include "platform/testing/command.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

using modetests::FourPages;
using modetests::Pump;

namespace {

// Colours in the view's backing image (the layer's pixels as they stand).
std::set<DWORD> Colours(HWND window) {
    int width = 0, height = 0;
    DWORD* pixels = nullptr;
    std::set<DWORD> colours;
    // An image that cannot be read gives an empty set, which fails a caller's test for a minimum
    // number of colours.
    if (!GetWindowImagePixels(window, &width, &height, &pixels) || pixels == nullptr)
        return colours;
    // Takes one pixel in seven, enough to tell a drawn page from a blank one. The mask drops the
    // top byte, so pixels that differ there alone count as one colour.
    for (int i = 0; i < width * height; i += 7)
        colours.insert(pixels[i] & 0xFFFFFF);
    return colours;
}

} // namespace

// The view tests work on two COM objects, document and view, which the base fixture holds, and
// look behind them through Doc() at the window itself. Show opens a form and puts its view in the
// host window; releasing view is what takes that window down again.
class ViewTest : public HostedViewTest {
protected:
    void Show(const _variant_t& source) { ShowForm(source); }
    // Takes a pointer to a getter, so that one helper serves the LONG properties. The value starts
    // at -1, which shows up in the comparison if a getter succeeds without writing.
    LONG Get(HRESULT (_XMLVrnView::*getter)(LONG*)) {
        LONG value = -1;
        EXPECT_EQ((view.GetInterfacePtr()->*getter)(&value), S_OK);
        return value;
    }
};

// Follows one view from creation to its end. The extra references taken on the way are given back
// before view is cleared, otherwise that would not be the last reference and the window would live
// on.
TEST_F(ViewTest, AViewShowsTheFormInTheHostsWindowUntilItsLastReferenceGoes) {
    Show(_variant_t((std::string(SAMPLE_FORMS_DIR) + "/market-stall-application.fo").c_str()));
    ASSERT_NE(Doc()->viewWindow, nullptr);
    HWND viewWindow = Doc()->viewWindow->hwnd;
    EXPECT_GT(Colours(viewWindow).size(), 3u) << "the page is drawn";
    _XMLVrnView* again = nullptr;
    ASSERT_EQ(document->get_View(&again), S_OK);
    // Asking again gives the same interface pointer, not a second view, but with a reference of
    // its own that has to be released.
    EXPECT_EQ(again, view.GetInterfacePtr());
    again->Release();
    // Starts from a non-null value, so that null afterwards proves the getter wrote it.
    _XMLVrnMode* mode = reinterpret_cast<_XMLVrnMode*>(1);
    EXPECT_EQ(view->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, nullptr);
    LONG ready = 0;
    EXPECT_EQ(view->get_Ready(&ready), S_OK);
    EXPECT_EQ(ready, 1);

    // The form's style sheets reach the view by name.
    IDispatch* named = Doc()->Owner()->AutomationObject(u"view");
    EXPECT_EQ(named, static_cast<IDispatch*>(view.GetInterfacePtr()));
    // AutomationObject hands out a counted reference too.
    if (named != nullptr) named->Release();

    // Drops the last reference while the document stays open. The window is destroyed, the name
    // "view" no longer resolves and the document forgets its window.
    view = nullptr;
    EXPECT_FALSE(IsWindow(viewWindow));
    EXPECT_EQ(Doc()->Owner()->AutomationObject(u"view"), nullptr);
    EXPECT_EQ(Doc()->window, nullptr);
    _XMLVrnView* none = reinterpret_cast<_XMLVrnView*>(1);
    ASSERT_EQ(document->get_View(&none), S_OK);
    // With no view left the document still answers S_OK, and null stands for "none".
    EXPECT_EQ(none, nullptr);
}

// Scale and percentage run in opposite directions: the scale is 1440 at 100 percent and doubles to
// 2880 at 50 percent.
TEST_F(ViewTest, ZoomScaleAndPages) {
    Show(_variant_t(FourPages().c_str()));
    EXPECT_EQ(Get(&_XMLVrnView::get_Scale), 1440);
    EXPECT_EQ(Get(&_XMLVrnView::get_ZoomPercent), 100);
    // Steps are whole pixels of the screen (96 per inch here): 50 percent is exact.
    ASSERT_EQ(view->SetZoom(1, 4, 50), S_OK);
    EXPECT_EQ(Get(&_XMLVrnView::get_Scale), 2880);
    EXPECT_EQ(Get(&_XMLVrnView::get_ZoomPercent), 50);
    EXPECT_EQ(Get(&_XMLVrnView::get_ZoomMode), 4);
    // The mode number is read back as it was set, here with 0 as the percentage.
    ASSERT_EQ(view->SetZoom(1, 2, 0), S_OK);
    EXPECT_EQ(Get(&_XMLVrnView::get_ZoomMode), 2);
    // Returns to a fixed 100 percent, so that the page tests below do not depend on the mode set
    // before.
    ASSERT_EQ(view->SetZoom(1, 4, 100), S_OK);

    EXPECT_EQ(Get(&_XMLVrnView::get_CurrentPage), 1);
    ASSERT_EQ(view->GoToPage(3), S_OK);
    EXPECT_EQ(Get(&_XMLVrnView::get_CurrentPage), 3);
    // Goes back as well as forward, since the current page has to follow in both directions.
    ASSERT_EQ(view->GoToPage(1), S_OK);
    EXPECT_EQ(Get(&_XMLVrnView::get_CurrentPage), 1);
    LONG pages = 0;
    ASSERT_EQ(document->get_PageCount(&pages), S_OK);
    EXPECT_EQ(pages, 4);
}

// A percentage becomes a step of whole screen pixels (96 per inch here), and the percentage
// read back is 144000 / step: 120 and 200 percent fall between two steps and come back as
// the neighbouring step's percentage, the others come back as set.
TEST_F(ViewTest, APercentageReadsBackAsTheWholePixelStepItBecame) {
    Show(_variant_t(FourPages().c_str()));
    // The steps are multiples of 96. For 200 percent, 144000 / 200 = 720 is 7.5 times 96; the step
    // becomes 7 * 96 = 672, and 144000 / 672 gives 214. For 400 percent, 360 is 3.75 times 96; the
    // step becomes 4 * 96 = 384, which reads back as 375. For 75 percent, 1920 is exactly 20 * 96,
    // so nothing is lost.
    const struct {
        int set, step, readBack;
    } cases[] = {{25, 5760, 25},   {50, 2880, 50},   {75, 1920, 75},
                 {100, 1440, 100}, {120, 1152, 125}, {150, 960, 150},
                 {200, 672, 214},  {300, 480, 300},  {400, 384, 375}};
    for (const auto& c : cases) {
        ASSERT_EQ(view->SetZoom(1, 4, c.set), S_OK);
        EXPECT_EQ(Get(&_XMLVrnView::get_Scale), c.step) << c.set << " percent";
        EXPECT_EQ(Get(&_XMLVrnView::get_ZoomPercent), c.readBack) << c.set << " percent";
    }
}

// The host makes the view small and then gives it its real size: the page is placed for the
// new size at once, before the deferred update runs, and a page that fits shows no
// horizontal bar.
TEST_F(ViewTest, AResizeFromSmallToLargePlacesThePageAtOnce) {
    // The host is made larger than the biggest view size used below.
    host->resize(1600, 1400);
    Pump();
    Show(_variant_t(FourPages().c_str()));
    ViewWindow* v = Doc()->viewWindow;
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(view->Resize(0, 300, 200), S_OK);
    // Lets the deferred update finish, so that the small size is really in force, with its
    // horizontal bar, before the view grows.
    Pump();
    ASSERT_GT(v->PageWidth(), v->clientWidth);
    ASSERT_TRUE(IsWindowVisible(v->hBar));
    // No Pump follows this call on purpose: what is checked next has to be true from Resize
    // itself.
    ASSERT_EQ(view->Resize(0, 1500, 1300), S_OK);
    ASSERT_LT(v->PageWidth(), v->clientWidth);
    EXPECT_FALSE(IsWindowVisible(v->hBar)) << "the page fits the width";
    RECT client{};
    GetClientRect(v->hwnd, &client);
    EXPECT_EQ(client.bottom, 1300) << "the view takes the room of the hidden bar";
    // A page narrower than the view is centred with a negative scroll position. A page 800 wide in
    // a client width of 1200, for example, gives (800 - 1200) / 2 = -200. One pixel's width is
    // allowed for rounding.
    EXPECT_NEAR(v->scrollX, (v->PageWidth() - v->clientWidth) / 2, v->pixelWidth)
        << "the page is centred";
    // Zero or less means that the view begins at the top of the page or above it.
    EXPECT_LE(v->VerticalPos(), 0) << "the gap above the first page is shown";
}

TEST_F(ViewTest, DisplayFlagAndFocus) {
    Show(_variant_t(FourPages().c_str()));
    ViewWindow* frame = Doc()->viewWindow;
    // Flag 0 turns the view's input off and 1 turns it on again, which is visible in the window's
    // option bits.
    ASSERT_EQ(view->put_DisplayFlag(0), S_OK);
    EXPECT_NE(frame->TestOptions(kViewInputOff), 0u);
    ASSERT_EQ(view->put_DisplayFlag(1), S_OK);
    EXPECT_EQ(frame->TestOptions(kViewInputOff), 0u);

    ASSERT_EQ(view->SetFocus(), S_OK);
    VARIANT_BOOL has = 0;
    ASSERT_EQ(view->get_HasFocus(&has), S_OK);
    // The answer is 1, not VARIANT_TRUE, which is -1. A comparison with VARIANT_TRUE would fail
    // here.
    EXPECT_EQ(has, 1);
    ::SetFocus(nullptr);
    ASSERT_EQ(view->get_HasFocus(&has), S_OK);
    EXPECT_EQ(has, 0);
}

TEST_F(ViewTest, AViewOutsideAnyWindowAnswersItsDefaults) {
    document = Open(_variant_t(FourPages().c_str()));
    _XMLVrnView* made = nullptr;
    // A null window is accepted: the view object exists, but there is no window behind it.
    ASSERT_EQ(document->CreateView(nullptr, &made), S_OK);
    // Passing false takes over the reference that CreateView returned. Adding another would keep
    // the view alive after the fixture lets go.
    view = _XMLVrnViewPtr(made, false);
    EXPECT_EQ(Get(&_XMLVrnView::get_ZoomPercent), 100);
    EXPECT_EQ(Get(&_XMLVrnView::get_ZoomMode), 100);
    // Without a window, scale and zoom mode both answer 100 as a fixed default, not a scale step
    // or a mode that SetZoom could have stored.
    EXPECT_EQ(Get(&_XMLVrnView::get_Scale), 100);
    EXPECT_EQ(Get(&_XMLVrnView::get_CurrentPage), 0);
    // Navigation and resizing succeed without doing anything, so a host may call them before it
    // has a window.
    EXPECT_EQ(view->GoToPage(2), S_OK);
    EXPECT_EQ(view->Resize(0, 10, 10), S_OK);
}

TEST_F(ViewTest, ViewModesAndThePreview) {
    Show(_variant_t(FourPages().c_str()));
    // Sets a mode and returns what the document reports afterwards, which need not be the mode
    // that was asked for.
    const auto viewMode = [&](LONG set) {
        EXPECT_EQ(document->put_ViewMode(set), S_OK);
        // Lets pending messages run, so that work the change has posted is done before the mode is
        // read.
        Pump();
        LONG mode = -1;
        EXPECT_EQ(document->get_ViewMode(&mode), S_OK);
        return mode;
    };
    EXPECT_EQ(viewMode(1), 1);
    EXPECT_EQ(viewMode(1), 1); // nothing changes the second time
    EXPECT_EQ(viewMode(0), 0);
    EXPECT_EQ(viewMode(2), 2);
    // Any mode while the preview is open closes it.
    EXPECT_NE(viewMode(1), 2);
}

TEST_F(ViewTest, ReadOnlyAndFormFillingStates) {
    Show(_variant_t((std::string(SAMPLE_FORMS_DIR) + "/market-stall-application.fo").c_str()));
    using Put = HRESULT (_XMLVrnDocument::*)(VARIANT_BOOL);
    using Read = HRESULT (_XMLVrnDocument::*)(VARIANT_BOOL*);
    // The two states share one shape of setter and getter, so pointers to members let a single
    // loop test both.
    const struct {
        const char* name;
        Put put;
        Read read;
    } states[] = {
        {"read-only", &_XMLVrnDocument::put_ReadOnly, &_XMLVrnDocument::get_ReadOnly},
        {"form filling", &_XMLVrnDocument::put_FormFillMode, &_XMLVrnDocument::get_FormFillMode}};
    for (const auto& state : states)
        for (VARIANT_BOOL value : {VARIANT_BOOL(1), VARIANT_BOOL(0)}) {
            SCOPED_TRACE(state.name);
            _XMLVrnDocument* d = document.GetInterfacePtr();
            ASSERT_EQ((d->*state.put)(value), S_OK);
            // 7 is neither of the two answers, so a getter that writes nothing is caught.
            VARIANT_BOOL on = 7;
            ASSERT_EQ((d->*state.read)(&on), S_OK);
            EXPECT_EQ(on, value);
        }
}

// ----- printing

class PrintOutTest : public ViewTest {
protected:
    // The base SetUp runs first, because the output path is built from folder_. From then on the
    // PDF printer writes to that file without asking for a name.
    void SetUp() override {
        ViewTest::SetUp();
        out = (folder_ / "printed.pdf").string();
        PlatformSetPdfPrinterOutput(Wide(out).c_str());
    }
    void TearDown() override {
        // The output path is process-wide state, so it is taken back before the next test.
        PlatformSetPdfPrinterOutput(nullptr);
        ViewTest::TearDown();
    }
    // Counts the pages of the printed file with the pdfinfo tool. It gives -1 when the tool fails
    // or prints no "Pages:" line, so a missing file is not mistaken for an empty one.
    int PdfPages() {
        std::string info;
        if (testing_support::RunCommand("pdfinfo '" + out + "'", &info) != 0) return -1;
        const size_t at = info.find("Pages:");
        // Skips the 6 characters of "Pages:"; atoi passes over the blanks before the number.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    HRESULT Print(LONG first, LONG last, LONG copies,
                  const char16_t* device = PLATFORM_PDF_PRINTER_NAME) {
        // Removes the file of the previous job. Otherwise a job that wrote nothing would be judged
        // by the old pages.
        QFile::remove(QString::fromStdString(out));
        return document->PrintOut(_bstr_t(u"WINSPOOL"), _bstr_t(device), first, last, copies);
    }
    std::string out;
};

TEST_F(PrintOutTest, PageRangesAndCopiesReachThePrinter) {
    Show(_variant_t(FourPages().c_str()));
    // pages is the total in the file. The range 3 to 99 is cut to sheets 3 and 4, which makes 2,
    // and 4 pages in 3 copies make 12.
    const struct {
        LONG first, last, copies;
        int pages;
    } cases[] = {
        {0, -1, 1, 4}, // from page 1 to the end
        {2, 3, 1, 2},  // in range
        {3, 99, 1, 2}, // beyond the count: to the end
        {-5, 2, 1, 2}, // below 1: from page 1
        {1, 4, 3, 12}, // copies pass through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) + " x" +
                     std::to_string(c.copies));
        ASSERT_EQ(Print(c.first, c.last, c.copies), S_OK);
        EXPECT_EQ(PdfPages(), c.pages);
    }
}

// Two different failures, an unknown printer and an output file that cannot be created, must both
// reach the caller as E_FAIL.
TEST_F(PrintOutTest, AFailedJobIsAnsweredAsAFailure) {
    Show(_variant_t(FourPages().c_str()));
    // Clears the thread's error information, so that the text found afterwards comes from this
    // call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Print(1, 4, 1, u"No such printer"), E_FAIL);
    EXPECT_FALSE(documenttests::ErrorInfoText().empty());
    // The printer is valid this time and the job fails on its output path. TearDown clears the
    // path again.
    PlatformSetPdfPrinterOutput(u"/nonexistent-folder/x.pdf");
    EXPECT_EQ(document->PrintOut(_bstr_t(u"WINSPOOL"), _bstr_t(PLATFORM_PDF_PRINTER_NAME), 1, 4, 1),
              E_FAIL);
}

namespace {

// The common dialogs, answered without a person.
struct CommonDialogScript {
    // Also the return value of the hook, so FALSE acts as Cancel.
    BOOL confirm = TRUE;
    DWORD failure = 0;                            // a failing print dialog
    std::function<void(PAGESETUPDLGW&)> editPage; // what the person changes
    PAGESETUPDLGW shown{};                        // the page-setup record as the dialog got it
    int calls = 0;
};
// The hook is a plain function without a context argument and finds its answers through this
// pointer, which has to be set while the hook is installed.
CommonDialogScript* script = nullptr;

// Stands in for the common dialogs. A print dialog is just counted and answered; for page setup
// the record is also kept and, if confirmed, edited in place as a person would do it.
BOOL AnswerCommonDialog(PLATFORM_COMMDLG* dialog) {
    ++script->calls;
    if (dialog->kind == PLATFORM_COMMDLG_PAGESETUP) {
        auto* record = static_cast<PAGESETUPDLGW*>(dialog->record);
        // Copied before the edit, so that tests see what the document put into the dialog and not
        // what came out of it.
        script->shown = *record;
        if (script->confirm && script->editPage) script->editPage(*record);
    }
    return script->confirm;
}

} // namespace

class CommonDialogTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // Set before the hook is installed, because the hook uses the pointer without testing it;
        // TearDown undoes the two in reverse order.
        script = &answers;
        previous = PlatformSetCommonDialogHook(AnswerCommonDialog);
    }
    void TearDown() override {
        PlatformSetCommonDialogHook(previous);
        script = nullptr;
        ViewTest::TearDown();
    }
    // Looks the page master up at each use, so no pointer is held across a page setup or an undo.
    PAGEMASTER* Master() { return Doc()->FindPageMaster(u"p"); }
    CommonDialogScript answers;
    PLATFORM_COMMDLG_HOOK previous = nullptr;
};

// Cancel is a choice, not an error. The call count shows that the dialog really was asked.
TEST_F(CommonDialogTest, ACancelledPrintDialogIsNoFailure) {
    Show(_variant_t(FourPages().c_str()));
    answers.confirm = FALSE;
    EXPECT_EQ(document->PrintWithDialog(), S_OK);
    EXPECT_EQ(answers.calls, 1);
}

TEST_F(CommonDialogTest, AConfirmedPrintDialogPrintsTheForm) {
    Show(_variant_t(FourPages().c_str()));
    const std::string out = (folder_ / "dialog.pdf").string();
    PlatformSetPdfPrinterOutput(Wide(out).c_str());
    EXPECT_EQ(document->PrintWithDialog(), S_OK);
    PlatformSetPdfPrinterOutput(nullptr);
    std::string text;
    // The dash makes pdftotext write to standard output, where the test can read the words of the
    // printed form.
    testing_support::RunCommand("pdftotext '" + out + "' -", &text);
    EXPECT_NE(text.find("Sheet4"), std::string::npos) << text;
}

TEST_F(CommonDialogTest, PageSetupShowsTheMarginsInTheChosenUnitAndKeepsWhatWasNotChanged) {
    // One inch is 1440 twips, which is 25.4 mm or 2540 hundredths of a millimetre, and 1000
    // thousandths of an inch.
    const struct {
        const char* name;
        LONG unit; // option 15
        LONG inch; // 1440 twips in the dialog's unit
        DWORD flag;
    } units[] = {{"millimetres", 1, 2540, PSD_INHUNDREDTHSOFMILLIMETERS},
                 {"inches", 2, 1000, PSD_INTHOUSANDTHSOFINCHES}};
    for (const auto& unit : units) {
        SCOPED_TRACE(unit.name);
        Show(_variant_t(FourPages().c_str()));
        ASSERT_EQ(document->put_Option(15, _variant_t(unit.unit)), S_OK);
        const int32_t width = Master()->width, height = Master()->height;
        // Removes the handler of the previous round, which would still change the margin and
        // refers to that round's unit.
        answers.editPage = nullptr;
        // Confirmed unchanged: the same twips, nothing to undo.
        EXPECT_EQ(document->PageSetup(), S_FALSE);
        EXPECT_NE(answers.shown.Flags & unit.flag, 0u);
        EXPECT_EQ(answers.shown.rtMargin.left, unit.inch);
        // The dialog's left margin is the sum of the page margin and the body's offset, so the two
        // are checked together.
        EXPECT_EQ(Master()->marginLeft + Master()->bodyLeft, 1440);
        EXPECT_EQ(Master()->width, width);
        EXPECT_EQ(Master()->height, height);
        // A margin changed: one undo step puts it back.
        answers.editPage = [&](PAGESETUPDLGW& record) { record.rtMargin.left = 2 * unit.inch; };
        EXPECT_EQ(document->PageSetup(), S_FALSE);
        // Two inches come back as 2880 twips, and the form gets the text in the chosen unit:
        // 50.80mm or 2.00in.
        EXPECT_EQ(Master()->marginLeft + Master()->bodyLeft, 2880);
        EXPECT_EQ(
            AttributeText(SelectSingle(Doc()->dom, u"//fo:simple-page-master"), u"margin-left"),
            unit.unit == 1 ? u"50.80mm" : u"2.00in");
        ASSERT_TRUE(Doc()->Undo());
        EXPECT_EQ(Master()->marginLeft + Master()->bodyLeft, 1440);
        // Closes view and document, so that the next round opens the form anew with its original
        // margin.
        view = nullptr;
        document = nullptr;
    }
}

TEST_F(CommonDialogTest, ACancelledPageSetupChangesNothing) {
    Show(_variant_t(FourPages().c_str()));
    answers.confirm = FALSE;
    // Compares the whole form, since a page setup can touch more than the margins.
    const std::string before = CanonicalFormXml(Doc()->dom);
    EXPECT_EQ(document->PageSetup(), S_OK);
    EXPECT_EQ(CanonicalFormXml(Doc()->dom), before);
}

// ----- the input box and the message box

namespace {

struct DialogScript {
    int button = IDOK;
    std::u16string typed; // set into the edit field before the button
    // Separate from the text, because typing an empty string and leaving the field alone are
    // different cases.
    bool type = false;
    std::u16string title;
};
DialogScript* dialogScript = nullptr;

// Plays the person at a modal dialog: notes the title, fills the edit field if told to, then
// presses the button. The text has to be in place before the click, because the click ends the
// dialog.
void AnswerDialog(HWND dialog) {
    WCHAR title[64] = {};
    GetWindowTextW(dialog, title, 64);
    dialogScript->title = title;
    if (dialogScript->type) SetDlgItemTextW(dialog, 1010, dialogScript->typed.c_str());
    // The message a button sends to its dialog when clicked, so the dialog's own handling runs.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(dialogScript->button, BN_CLICKED), 0);
}

int messageButton = IDYES;
HWND messageOwner = nullptr;
std::u16string messageCaption;
// Records the owner and caption and answers with the prepared button. A null caption is kept as an
// empty string, since a std::u16string cannot be made from null.
int AnswerMessage(HWND owner, LPCWSTR, LPCWSTR caption, UINT) {
    messageOwner = owner;
    messageCaption = caption != nullptr ? caption : u"";
    return messageButton;
}

} // namespace

TEST_F(ViewTest, TheInputBoxAnswersWhatWasEnteredOnlyWhenConfirmed) {
    Show(_variant_t(FourPages().c_str()));
    // 1 << 20 is 1048576 characters, far more than an edit field has to hold.
    const std::u16string long1MB(1 << 20, u'x');
    // S_FALSE means confirmed and S_OK cancelled. The result is what tells "confirmed empty" from
    // "cancelled", since both answer with an empty string.
    const struct {
        const char* name;
        int button;
        bool type;
        std::u16string typed, initial;
        HRESULT hr;
        std::u16string answer;
        bool cut = false; // the edit field holds a start of it
    } cases[] = {
        {"cancelled", IDCANCEL, true, u"typed", u"start", S_OK, u""},
        {"confirmed as given", IDOK, false, u"", u"start", S_FALSE, u"start"},
        {"confirmed empty", IDOK, true, u"", u"start", S_FALSE, u""},
        {"confirmed typed", IDOK, true, u"Jan Novák", u"", S_FALSE, u"Jan Novák"},
        {"a megabyte", IDOK, false, u"", long1MB, S_FALSE, long1MB, true},
    };
    DialogScript answers;
    dialogScript = &answers;
    PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook(AnswerDialog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.button = c.button;
        answers.type = c.type;
        answers.typed = c.typed;
        BSTR text = nullptr;
        EXPECT_EQ(document->InputBox(_bstr_t(u"Name"), _bstr_t(c.initial.c_str()), &text), c.hr);
        // Even a cancelled box hands out a string, which the caller has to free.
        ASSERT_NE(text, nullptr);
        const std::u16string answer = BstrText(text);
        // For the very long text a non-empty beginning is enough, because the length limit belongs
        // to the edit field. The other answers must match completely.
        if (c.cut)
            EXPECT_TRUE(!answer.empty() && c.answer.compare(0, answer.size(), answer) == 0);
        else
            EXPECT_TRUE(answer == c.answer);
        EXPECT_EQ(answers.title, u"Name");
        SysFreeString(text);
    }
    // Takes the hook out before clearing the pointer, which the hook uses without a test.
    PlatformSetDialogHook(previous);
    dialogScript = nullptr;
}

TEST_F(ViewTest, TheMessageBoxIsOwnedByTheDocumentWindowAndAnswersTheButton) {
    Show(_variant_t(FourPages().c_str()));
    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(AnswerMessage);
    LONG button = 0;
    ASSERT_EQ(document->MessageBox(_bstr_t(u"Caption"), _bstr_t(u"Text"), MB_YESNO, &button), S_OK);
    EXPECT_EQ(button, IDYES);
    // With the document's window as owner, the box stays in front of the form it belongs to.
    EXPECT_EQ(messageOwner, Doc()->window);
    EXPECT_EQ(messageCaption, u"Caption");
    // The host may pass null when it does not care which button was pressed.
    EXPECT_EQ(document->MessageBox(_bstr_t(u"Caption"), _bstr_t(u"Text"), MB_OK, nullptr), S_OK);
    PlatformSetMessageBoxHook(previous);
}
