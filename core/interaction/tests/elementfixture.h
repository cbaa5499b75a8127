// A real view of a small form for the element selection and drag-and-drop tests: the form,
// the host's XPath selection, keys sent to the view, the scripted popup menu, input box
// and drag, and the canonical form to compare with after undo.
#pragma once

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/layoutlinks.h"
#include "core/document/tests/canonicalxml.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/elementselection.h"
#include "core/interaction/modes.h"
#include "core/interaction/tests/editingview.h"
#include "core/interaction/textmode.h"
#include "core/layout/chelement.h"
#include "core/layout/drawing.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

#include <string>
#include <vector>

namespace elementtests {

using namespace win39;

// A page with four blocks (the second with an inline, the third holding a block of its
// own) and a one-cell table, no white space between the elements.
inline std::string SmallForm() {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>"
           "<fo:simple-page-master master-name='p' page-width='8in' page-height='10in' "
           "margin='1in'><fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
           "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
           "<fo:block id='a'>Alpha words</fo:block>"
           "<fo:block id='b'>Bravo <fo:inline id='i'>inner</fo:inline> text</fo:block>"
           "<fo:block id='c'><fo:block id='d'>Delta</fo:block></fo:block>"
           "<fo:block id='e'>Echo</fo:block>"
           "<fo:table><fo:table-body><fo:table-row><fo:table-cell id='cell'>"
           "<fo:block>Cell</fo:block></fo:table-cell></fo:table-row></fo:table-body></fo:table>"
           "</fo:flow></fo:page-sequence></fo:root>";
}

// What the scripted modal hooks answer: the popup menu's command, the input box's text
// (none: cancelled).
struct Scripted {
    UINT menuCommand = 0;
    int menus = 0;
    bool answerDialog = false;
    std::u16string dialogText;
    int dialogs = 0;
    int drags = 0;
};
inline Scripted& Script() {
    static Scripted script;
    return script;
}

inline UINT ScriptedMenu(HMENU, UINT, int, int, HWND) {
    ++Script().menus;
    return Script().menuCommand;
}

inline void ScriptedDialog(HWND dialog) {
    ++Script().dialogs;
    if (Script().answerDialog) {
        SetDlgItemTextW(dialog, 1010, Script().dialogText.c_str());
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

class ElementSelectionTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Script() = Scripted();
        previousMenu_ = PlatformSetPopupMenuHook(ScriptedMenu);
        previousDialog_ = PlatformSetDialogHook(ScriptedDialog);
        TEXTMODEHOOKS hooks;
        hooks.startTextDrag = [](SELOBJ*) { ++Script().drags; };
        savedHooks_ = SetTextModeHooks(hooks);
        liveBefore_ = SELOBJ::LiveModes();
    }
    void TearDown() override {
        for (int key : {VK_CONTROL, VK_SHIFT})
            platform::user::SetKeyDown(key, false);
        PlatformSetPopupMenuHook(previousMenu_);
        PlatformSetDialogHook(previousDialog_);
        SetTextModeHooks(savedHooks_);
        FrameTest::TearDown();
        EXPECT_EQ(SELOBJ::LiveModes(), liveBefore_) << "every mode is destroyed exactly once";
    }
    void Open(const std::string& form = SmallForm()) {
        owner.application.Put(18, 1); // edited, not filled in
        ASSERT_TRUE(LoadText(form));
        FrameInWidget(900, 700);
        ASSERT_NE(View(), nullptr);
        AttachDefaultMode(doc);
        Repaint();
        canonicalBefore_ = CanonicalFormXml(doc->dom);
    }
    void Repaint() {
        InvalidateRect(ViewHwnd(), nullptr, TRUE);
        UpdateWindow(ViewHwnd());
        PumpWindows();
    }
    // The host's selection by XPath (DOC::SelectElements).
    SELELEMENTS* Select(const WCHAR* xpath) {
        SelectElements(doc, xpath);
        Repaint();
        return Mode();
    }
    SELELEMENTS* Mode() { return dynamic_cast<SELELEMENTS*>(doc->CurrentMode()); }
    // The ids of the selected elements, in selection order.
    std::string Ids() {
        std::string ids;
        SELELEMENTS* mode = Mode();
        if (mode == nullptr) return "(no selection)";
        for (LONG i = 0; i < mode->Count(); ++i)
            ids += Narrow(AttributeText(mode->Item(i), u"id")) + (i + 1 < mode->Count() ? "," : "");
        return ids;
    }
    std::u16string Attribute(const WCHAR* xpath, const WCHAR* name) {
        IXMLDOMNodePtr node = SelectSingle(doc->dom, xpath);
        return node ? AttributeText(node, name) : u"(none)";
    }
    LRESULT Key(WPARAM key) { return SendMessageW(ViewHwnd(), WM_KEYDOWN, key, 0); }
    void ShiftKey(WPARAM key) {
        platform::user::SetKeyDown(VK_SHIFT, true);
        Key(key);
        platform::user::SetKeyDown(VK_SHIFT, false);
    }
    bool Selected(const WCHAR* xpath) {
        CHELEMENT* element = NodeLayoutElement(doc, SelectSingle(doc->dom, xpath));
        return element != nullptr && element->TestFlags(kItemSelected) != 0;
    }
    // One undo takes the form back to what it was when it was opened.
    void ExpectOneUndoBack() {
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(CanonicalFormXml(doc->dom), canonicalBefore_);
    }
    std::string Canonical() { return CanonicalFormXml(doc->dom); }
    std::vector<std::u16string> StatusTexts() {
        std::vector<std::u16string> texts;
        for (const auto& call : owner.Sink().CallsOf(kEventPositionChanging))
            if (call.args.size() == 2 && call.args[1].vt == VT_BSTR)
                texts.push_back(call.args[1].bstrVal);
        return texts;
    }

    std::string canonicalBefore_;

private:
    PLATFORM_POPUPMENU_HOOK previousMenu_ = nullptr;
    PLATFORM_DIALOG_HOOK previousDialog_ = nullptr;
    TEXTMODEHOOKS savedHooks_;
    int liveBefore_ = 0;
};

} // namespace elementtests
