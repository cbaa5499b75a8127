// The find and replace dialog on a real frame offscreen: its buttons' notifications reach
// the frame, which finds, replaces the selection, replaces everything and tells when
// nothing more is found.
#include "core/document/domread.h"
#include "core/document/tests/xmlfixture.h"
#include "core/foundation/uitext.h"
#include "core/view/docbuff.h"
#include "core/view/find.h"
#include "core/view/tests/messageboxlog.h"
#include "core/view/tests/win39fixture.h"

#include <cstring>

namespace {

using namespace win39;

// Clicks the buttons of the system's find and replace dialogs over a real frame and reads the
// outcome from the selection, the form's fields and the recorded message boxes. Open fills the
// shared FINDREPLACEW block and creates the dialog, Press clicks a button and pumps the messages,
// and the frame acts on the notification. The dialog handle, the options and the last searched
// text outlive a test's document, so TearDown clears them.
class FindDialogOnFrame : public FrameTest {
protected:
    void TearDown() override {
        // Goes before the base TearDown, while the owner window still exists. Cancel may have
        // closed the dialog already.
        if (IsWindow(dialog)) DestroyWindow(dialog);
        FindDialogWindow() = nullptr;
        SetSearchOptions(0);
        LastSearchedText().clear();
        FrameTest::TearDown();
    }
    // Opens the dialog over the frame with the texts.
    void Open(bool replace, const std::u16string& find, const std::u16string& with = u"") {
        FINDREPLACEW& block = FindReplaceBlock();
        // Both buffers are zeroed over their full length because std::copy writes no terminator;
        // the texts must be shorter than the buffers.
        std::memset(block.lpstrFindWhat, 0, block.wFindWhatLen * sizeof(WCHAR));
        std::memset(block.lpstrReplaceWith, 0, block.wReplaceWithLen * sizeof(WCHAR));
        std::copy(find.begin(), find.end(), block.lpstrFindWhat);
        std::copy(with.begin(), with.end(), block.lpstrReplaceWith);
        // The common dialogs send their notifications to the owner, so this must be the document's
        // window.
        block.hwndOwner = doc->window;
        block.Flags = FR_DOWN;
        dialog = replace ? ReplaceTextW(&block) : FindTextW(&block);
        ASSERT_NE(dialog, nullptr);
        FindDialogWindow() = dialog;
    }
    void Press(int id) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        PumpWindows();
    }
    std::u16string Selected() {
        if (!doc->HasTextSelection()) return u"";
        return RangeText(doc, doc->ActivePos().cursor, doc->OtherPos().cursor);
    }
    std::u16string FieldText(const char* name) {
        doc->SyncTextToDom();
        return NodeText(Select(doc->dom, u"//*[@formVrn='" + Wide(name) + u"']"));
    }
    HWND dialog = nullptr;
};

TEST_F(FindDialogOnFrame, FindNextWalksTheMatchesThenSaysNothingMoreIsFound) {
    ASSERT_TRUE(LoadSample("market-stall-application.fo"));
    FrameInWidget(900, 700);
    Open(false, u"velmaris");
    MessageBoxLog boxes;
    int found = 0;
    // The limit of 20 ends the loop should the search wrap round and never report the end.
    while (boxes.texts.empty() && found < 20) {
        Press(IDOK);
        if (boxes.texts.empty()) {
            EXPECT_EQ(Selected(), u"Velmaris");
            ++found;
        }
    }
    EXPECT_GE(found, 2);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], GetUIString("LM_textNotFound"));
    EXPECT_EQ(boxes.owners[0], dialog);
    EXPECT_TRUE(boxes.types[0] & MB_TASKMODAL);
    EXPECT_EQ(Selected(), u"Velmaris") << "the last match stays selected";
}

TEST_F(FindDialogOnFrame, ReplaceChangesAMatchingSelectionAndReplaceAllTheRestInOneStep) {
    ASSERT_TRUE(LoadSample("market-stall-application.fo"));
    FrameInWidget(900, 700);
    Open(true, u"Velmaris", u"dorf");
    MessageBoxLog boxes;
    Press(PLATFORM_FIND_REPLACE); // nothing selected: only finds
    EXPECT_EQ(Selected(), u"Velmaris");
    EXPECT_EQ(FieldText("town"), u"Velmaris");
    Press(PLATFORM_FIND_REPLACE);
    EXPECT_EQ(FieldText("town"), u"dorf") << "the selection's text was the find text";
    EXPECT_EQ(Selected(), u"Velmaris") << "and the next match is selected";
    const DWORD changes = doc->ChangeCount();
    Press(PLATFORM_FIND_REPLACEALL);
    // Replace-all carries over the capital of the match, so "dorf" becomes "Dorf" here, while the
    // single replacement above put "dorf" in as typed.
    EXPECT_EQ(FieldText("place"), u"Dorf");
    ASSERT_FALSE(boxes.texts.empty());
    // Searching backward from position 0 can match only at 0, so this tests that the message
    // starts with the label.
    EXPECT_EQ(boxes.texts.back().rfind(GetUIString("LHCS_RPLACE_COUNT"), 0), 0u);
    EXPECT_GT(doc->ChangeCount(), changes);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(FieldText("place"), u"Velmaris") << "replace-all is one undo step";
    EXPECT_EQ(FieldText("town"), u"dorf");
    Press(IDCANCEL);
    EXPECT_EQ(FindDialogWindow(), nullptr);
}

} // namespace
