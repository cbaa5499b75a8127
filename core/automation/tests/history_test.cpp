// The navigation history through its automation interface: navigating to forms of the
// samples and of a private folder, back and forward with their clamping, the places kept
// for each entry, clearing with and without the save question, the full list letting its
// oldest entry go, indexes outside the list, options, and links the view follows through it.
#include "core/automation/history.h"
#include "core/automation/tests/documentfixture.h"
#include "core/automation/view.h"
#include "core/document/tests/roundtrip.h"
#include "core/layout/viewwindow.h"
#include "core/view/selection.h"
#include "core/view/windowclasses.h"

#include <QWidget>

#include <memory>
#include <string>

// Gives _XMLVrnHistoryPtr and _XMLVrnViewPtr, which release their reference when they are
// destroyed or set to null. Several tests below count on that release to end an object.
_COM_SMARTPTR_TYPEDEF(_XMLVrnHistory, _XMLVrnHistory::iid);
_COM_SMARTPTR_TYPEDEF(_XMLVrnView, _XMLVrnView::iid);

namespace {

std::u16string W(const std::string& text) {
    return Wide(text);
}

// The item getters take their index as a VARIANT, so a LONG is wrapped as VT_I4. The tests also
// pass texts in the same place.
_variant_t Index(LONG at) {
    return _variant_t(at);
}

// The question a Clear asks: the button the test chose, counted.
WORD& SaveButton() {
    // The dialog hook is a plain function and can't capture anything, so the chosen button and the
    // count reach it through function statics. They outlive a test: set both before each Clear
    // that may ask.
    static WORD button = 1001;
    return button;
}
int& QuestionsAsked() {
    static int asked = 0;
    return asked;
}
void AnswerSaveQuestion(HWND dialog) {
    ++QuestionsAsked();
    // Sends what a real click on the button sends: its id with BN_CLICKED, and its window handle.
    // SendMessageW returns only after the dialog has handled the answer.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(SaveButton(), BN_CLICKED),
                 LPARAM(GetDlgItem(dialog, SaveButton())));
}

} // namespace

class HistoryTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        RegisterCoreWindowClasses(CoreModule());
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        window->show();
        documenttests::PumpMessages();
        _XMLVrnHistory* made = nullptr;
        ASSERT_EQ(host_.Application()->CreateHistory(HwndFromWidget(window.get()), &made), S_OK);
        // The false takes over the reference CreateHistory returned without adding another. With
        // an extra one, setting history to null would not end the history, and the options test
        // needs it to end there.
        history = _XMLVrnHistoryPtr(made, false);
        ASSERT_TRUE(history);
    }
    void TearDown() override {
        // The history goes before the widget that is its parent window, and both before the base
        // fixture is torn down. A test may have set history to null already; doing it again is
        // harmless.
        history = nullptr;
        window.reset();
        DocumentTest::TearDown();
    }

    // A form of the folder with two blocks whose ids are `name`1 and `name`2.
    std::string Form(const std::string& name) {
        const std::string body = "<fo:block id=\"" + name + "1\">First " + name +
                                 " words</fo:block><fo:block id=\"" + name + "2\">Second " + name +
                                 " words</fo:block>";
        return Write(name + ".fo", roundtrip::FoForm(body)).string();
    }
    // Navigates, lets queued messages run, and hands back the document with the reference Navigate
    // gave. A caller that ignores the result drops that reference at once, so the history is then
    // the one keeping the document; the tests that count open documents rely on this. After a
    // failed navigation the result can be null, hence the ASSERT_TRUE in callers that go on to use
    // it.
    _XMLVrnDocumentPtr Go(const std::string& target) {
        _XMLVrnDocument* shown = nullptr;
        EXPECT_EQ(history->Navigate(_variant_t(W(target).c_str()), 0, &shown), S_OK) << target;
        documenttests::PumpMessages();
        return _XMLVrnDocumentPtr(shown, false);
    }
    LONG Count() {
        // Starts at -1, so a getter that fails to write its result can't be taken for an empty
        // list.
        LONG count = -1;
        EXPECT_EQ(history->get_DocumentCount(&count), S_OK);
        return count;
    }
    // Zero-based. An empty list answers 0 as well, so only Count tells it from a list standing at
    // its first entry.
    LONG Current() {
        LONG index = -1;
        EXPECT_EQ(history->get_CurrentIndex(&index), S_OK);
        return index;
    }
    _XMLVrnDocumentPtr Active() {
        _XMLVrnDocument* active = nullptr;
        EXPECT_EQ(history->get_ActiveDocument(&active), S_OK);
        return _XMLVrnDocumentPtr(active, false);
    }
    std::u16string Location(LONG at) {
        BSTR text = nullptr;
        EXPECT_EQ(history->get_ItemLocation(Index(at), &text), S_OK);
        // The text is copied before its BSTR is freed. A null BSTR reads as empty, and
        // SysFreeString accepts null.
        std::u16string out = text != nullptr ? BstrText(text) : u"";
        SysFreeString(text);
        return out;
    }
    // The smart pointer from Active() is gone when this returns, so the DOC pointer holds no
    // reference. It is good only while the history or the test keeps the document.
    DOC* ActiveDoc() { return documenttests::DocOf(Active()); }

    // Declared before history, so that even without TearDown the history would be destroyed first.
    std::unique_ptr<QWidget> window;
    _XMLVrnHistoryPtr history;
};

TEST_F(HistoryTest, ANewHistoryIsEmptyAndShowsNothing) {
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(Active(), nullptr);
    // The pointer starts as 1 to prove that the call writes null itself rather than leaving the
    // variable alone.
    _XMLVrnView* view = reinterpret_cast<_XMLVrnView*>(1);
    EXPECT_EQ(history->get_View(&view), S_OK);
    EXPECT_EQ(view, nullptr);
    HWND parent = nullptr;
    EXPECT_EQ(history->get_ParentWindow(&parent), S_OK);
    EXPECT_EQ(parent, HwndFromWidget(window.get()));
    // Moving through an empty list changes nothing.
    EXPECT_EQ(history->GoBack(3), S_OK);
    EXPECT_EQ(history->GoForward(3), S_OK);
    EXPECT_EQ(Count(), 0);
}

TEST_F(HistoryTest, NavigatingTwiceToOnePathShowsTheDocumentOnceWithTwoEntries) {
    const std::string sample = std::string(SAMPLE_FORMS_DIR) + "/market-stall-application.fo";
    _XMLVrnDocumentPtr first = Go(sample);
    ASSERT_TRUE(first);
    const std::u16string path = FullName(first);
    _XMLVrnDocumentPtr second = Go(Narrow(path));
    EXPECT_EQ(second.GetInterfacePtr(), first.GetInterfacePtr());
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Current(), 1);
    // Entry 0 has been left, so what follows its # is a kept place; only the path and the # are
    // compared.
    EXPECT_EQ(Location(0).substr(0, path.size() + 1), path + u"#");
    EXPECT_EQ(Location(1), path + u"#//*[@di]");
    EXPECT_EQ(Active().GetInterfacePtr(), first.GetInterfacePtr());
    // The view is the history's, shown inside its parent window.
    ASSERT_NE(ActiveDoc()->window, nullptr);
    EXPECT_EQ(GetParent(ActiveDoc()->window), HwndFromWidget(window.get()));
    EXPECT_EQ(documenttests::DocOf(first)->Owner()->AutomationObject(u"history"),
              static_cast<IDispatch*>(history.GetInterfacePtr()));
    history->Release(); // the reference AutomationObject gave
    // A new parent window takes the shown view along.
    QWidget other;
    other.resize(300, 200);
    other.show();
    EXPECT_EQ(history->put_ParentWindow(HwndFromWidget(&other)), S_OK);
    EXPECT_EQ(GetParent(ActiveDoc()->window), HwndFromWidget(&other));
    // The local widget is destroyed when the test ends, so the shown view is moved back out of it
    // first.
    EXPECT_EQ(history->put_ParentWindow(HwndFromWidget(window.get())), S_OK);
}

TEST_F(HistoryTest, GoingBackShowsTheEarlierDocumentWhereTheHistoryLeftIt) {
    const std::string a = Form("alpha"), b = Form("beta");
    _XMLVrnDocumentPtr first = Go(a);
    ASSERT_TRUE(first);
    // Shown already: the caret goes to the element the XPath names.
    Go(a + "#//*[@id='alpha2']");
    DOC* doc = documenttests::DocOf(first);
    ASSERT_NE(doc->viewWindow, nullptr);
    // Taken while the document still has its view, since the navigation to beta removes it. The
    // kept entry and the return are both compared with this key.
    const std::u16string placeInA = PositionKey(doc);
    EXPECT_NE(Narrow(placeInA).find("^"), std::string::npos) << Narrow(placeInA);
    _XMLVrnDocumentPtr second = Go(b);
    ASSERT_TRUE(second);
    EXPECT_NE(first.GetInterfacePtr(), second.GetInterfacePtr());
    // Left: its layout detached, its view gone; the entry keeps the place.
    EXPECT_EQ(doc->window, nullptr);
    // The entries are now 0 alpha, 1 alpha at alpha2, 2 beta. Entry 1 no longer gives the XPath it
    // was opened with but the caret's place at the moment of leaving.
    EXPECT_EQ(Location(1), FullName(first) + u"#" + placeInA);

    EXPECT_EQ(history->GoBack(1), S_OK);
    documenttests::PumpMessages();
    EXPECT_EQ(Active().GetInterfacePtr(), first.GetInterfacePtr());
    EXPECT_EQ(Current(), 1);
    ASSERT_NE(doc->window, nullptr);
    EXPECT_EQ(PositionKey(doc), placeInA);
    EXPECT_EQ(documenttests::DocOf(second)->window, nullptr);

    // From entry 1, seven steps would reach 8; the last entry is 2.
    EXPECT_EQ(history->GoForward(7), S_OK); // clamped to the last entry
    documenttests::PumpMessages();
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Active().GetInterfacePtr(), second.GetInterfacePtr());

    // A listed document shown again by a navigation gets its caret at the target.
    EXPECT_EQ(Go(a + "#//*[@id='alpha1']").GetInterfacePtr(), first.GetInterfacePtr());
    // A navigation adds an entry even when its document is listed already: three entries become
    // four.
    EXPECT_EQ(Count(), 4);
    EXPECT_NE(Narrow(PositionKey(doc)).find("fo:block[1]^"), std::string::npos)
        << Narrow(PositionKey(doc));
}

TEST_F(HistoryTest, BackAndForwardStopAtTheEndsOfTheList) {
    const std::string a = Form("alpha"), b = Form("beta");
    Go(a);
    Go(b);
    // The rows build on each other: each starts where the one before stopped, the first at entry
    // 1. Back five would reach -4 and stops at 0; a negative count does not turn into a move
    // forward; the largest LONG must end at 0 too.
    const struct {
        const char* name;
        bool back;
        LONG steps;
        LONG current;
    } moves[] = {
        {"back five", true, 5, 0},          {"back again", true, 1, 0},
        {"back none", true, 0, 0},          {"back negative", true, -4, 0},
        {"forward one", false, 1, 1},       {"forward past", false, 9, 1},
        {"back huge", true, 0x7FFFFFFF, 0},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.back ? history->GoBack(m.steps) : history->GoForward(m.steps), S_OK);
        documenttests::PumpMessages();
        EXPECT_EQ(Current(), m.current);
        EXPECT_EQ(Count(), 2);
        EXPECT_NE(Active(), nullptr);
    }
}

TEST_F(HistoryTest, NavigatingAfterGoingBackDropsTheLaterEntries) {
    const std::string a = Form("alpha"), b = Form("beta"), c = Form("gamma"), d = Form("delta");
    Go(a);
    Go(b);
    Go(c);
    // Moves from entry 2 to entry 1, so that the next navigation puts delta in gamma's place:
    // alpha, beta, delta.
    EXPECT_EQ(history->GoBack(1), S_OK);
    Go(d);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Current(), 2);
    const std::u16string last = Location(2);
    EXPECT_NE(Narrow(last).find("delta.fo#//*[@di]"), std::string::npos) << Narrow(last);
    // Nothing held the dropped entry's document but the history: it is gone.
    LONG open = 0;
    host_.Documents()->get_Count(&open);
    // Four forms were opened; a count of 4 here would mean that something still holds gamma.
    EXPECT_EQ(open, 3);
}

TEST_F(HistoryTest, TheHundredAndFirstNavigationDropsTheOldestEntry) {
    const std::string a = Form("alpha"), b = Form("beta");
    Go(a);
    // Adds 99 entries to the one for alpha, filling the list to 100. The targets alternate, beta2
    // for odd i and beta1 for even i, so no navigation repeats the one before it.
    for (int i = 1; i < 100; ++i)
        Go(b + "#//*[@id='beta" + std::to_string(1 + i % 2) + "']");
    EXPECT_EQ(Count(), 100);
    EXPECT_EQ(Current(), 99);
    LONG open = 0;
    host_.Documents()->get_Count(&open);
    EXPECT_EQ(open, 2);
    _XMLVrnDocumentPtr more = Go(b);
    ASSERT_TRUE(more);
    EXPECT_EQ(Count(), 100);
    // The entries moved down by one, so the new one is again at 99 and the old entry 1, a beta, is
    // now at 0.
    EXPECT_EQ(Current(), 99);
    EXPECT_EQ(Location(99), FullName(more) + u"#//*[@di]");
    // The oldest entry held the only reference to alpha: the document went with it.
    host_.Documents()->get_Count(&open);
    EXPECT_EQ(open, 1);
    _XMLVrnDocument* oldest = nullptr;
    EXPECT_EQ(history->get_ItemDocument(Index(0), &oldest), S_OK);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest, more.GetInterfacePtr());
    // The getter gave a reference to a raw pointer, so it is released by hand.
    oldest->Release();
}

TEST_F(HistoryTest, IndexesOutsideTheListAreRefused) {
    Go(Form("alpha"));
    // With one entry only 0 is valid. The list tries below it, just past it, far past it, and a
    // text that is no number.
    for (const _variant_t& index : {Index(-1), Index(1), Index(100), _variant_t(u"many")}) {
        // Starting from 1 shows that a refused call still sets its result to null.
        BSTR text = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(history->get_ItemLocation(index, &text), DISP_E_BADINDEX);
        EXPECT_EQ(text, nullptr);
        _XMLVrnDocument* document = reinterpret_cast<_XMLVrnDocument*>(1);
        EXPECT_EQ(history->get_ItemDocument(index, &document), DISP_E_BADINDEX);
        EXPECT_EQ(document, nullptr);
    }
    // A numeric text names an index like the number.
    BSTR text = nullptr;
    EXPECT_EQ(history->get_ItemLocation(_variant_t(u"0"), &text), S_OK);
    SysFreeString(text);
}

TEST_F(HistoryTest, ClearSavesAsItsModeSaysAndEmptiesTheList) {
    const PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook(AnswerSaveQuestion);
    // Mode 0 asks once for each of the two unsaved documents, unless button 3 or 4 settles both
    // with the first question. Modes 1 and 2 must not ask; their rows carry the button with the
    // opposite effect, so a wrongly asked question would also show in the saved flags.
    const struct {
        const char* name;
        LONG mode;
        WORD button; // the answer to every question
        int asked;
        bool alphaSaved, betaSaved;
    } cases[] = {
        {"mode 2 saves nothing", 2, 1000, 0, false, false},
        {"mode 1 saves everything", 1, 1001, 0, true, true},
        {"mode 0, save", 0, 1000, 2, true, true},
        {"mode 0, do not save", 0, 1001, 2, false, false},
        {"mode 0, save all", 0, 3, 1, true, true},
        {"mode 0, discard all", 0, 4, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These references keep the documents alive past Clear, so that Saved can still be asked
        // of them. Each round starts from the list the previous Clear emptied.
        _XMLVrnDocumentPtr alpha = Go(Form("alpha"));
        _XMLVrnDocumentPtr beta = Go(Form("beta"));
        for (_XMLVrnDocument* document : {alpha.GetInterfacePtr(), beta.GetInterfacePtr()})
            ASSERT_EQ(document->put_Saved(0), S_OK);
        SaveButton() = c.button;
        QuestionsAsked() = 0;
        EXPECT_EQ(history->Clear(c.mode), S_OK);
        EXPECT_EQ(QuestionsAsked(), c.asked);
        EXPECT_EQ(Saved(alpha), c.alphaSaved);
        EXPECT_EQ(Saved(beta), c.betaSaved);
        EXPECT_EQ(Count(), 0);
        EXPECT_EQ(Current(), 0);
        _XMLVrnView* view = reinterpret_cast<_XMLVrnView*>(1);
        EXPECT_EQ(history->get_View(&view), S_OK);
        EXPECT_EQ(view, nullptr);
    }
    // The hook belongs to the platform layer and not to this fixture, so the former one is put
    // back for later tests.
    PlatformSetDialogHook(previous);
}

TEST_F(HistoryTest, OptionsOfTheHistoryReachTheDocumentsItOpens) {
    // Option 27 at the history, option 28 for the next document only.
    EXPECT_EQ(history->put_Option(27, _variant_t(LONG(1)), 0), S_OK);
    EXPECT_EQ(history->put_Option(28, _variant_t(LONG(1)), 1), S_OK);
    // Both documents are held to the end, because the last check reads the options of one after
    // the history has gone.
    _XMLVrnDocumentPtr first = Go(Form("alpha"));
    _XMLVrnDocumentPtr second = Go(Form("beta"));
    _variant_t value;
    EXPECT_EQ(first->get_Option(27, &value), S_OK);
    EXPECT_EQ(value.lVal, 1);
    EXPECT_EQ(documenttests::DocOf(first)->Owner()->EffectiveOptions().Get(27), 1);
    EXPECT_EQ(documenttests::DocOf(first)->Owner()->EffectiveOptions().Get(28), 1);
    EXPECT_NE(documenttests::DocOf(second)->Owner()->EffectiveOptions().Get(28), 1);
    EXPECT_EQ(history->get_Option(27, &value), S_OK);
    EXPECT_EQ(value.lVal, 1);
    EXPECT_EQ(history->put_Option(99, _variant_t(LONG(1)), 0), E_INVALIDARG);
    // Documents outliving their history no longer read its options.
    history = nullptr;
    EXPECT_NE(documenttests::DocOf(first)->Owner()->EffectiveOptions().Get(27), 1);
}

TEST_F(HistoryTest, AFollowedLinkOfTheShownDocumentNavigatesTheHistory) {
    _XMLVrnDocumentPtr first = Go(Form("alpha"));
    const std::string b = Form("beta");
    DOC* doc = documenttests::DocOf(first);
    _bstr_t target(W(b + "#//*[@id='beta2']").c_str());
    // The link is followed through the document, not the history; the second entry shows that the
    // history carried it out.
    EXPECT_EQ(doc->Owner()->FollowLink(target, false), S_OK);
    documenttests::PumpMessages();
    EXPECT_EQ(Count(), 2);
    EXPECT_NE(Narrow(Location(1)).find("beta.fo#//*[@id='beta2']"), std::string::npos);
    EXPECT_NE(Active().GetInterfacePtr(), first.GetInterfacePtr());
    // An empty target leads nowhere.
    EXPECT_EQ(documenttests::DocOf(Active())->Owner()->FollowLink(_bstr_t(u""), false), S_FALSE);
    EXPECT_EQ(Count(), 2);
}
