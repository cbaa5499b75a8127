// The form-filling tests' fixture: the sample market-stall form filled on a real view by
// keys and clicks sent to the view's window, the host's events recorded, the bad-key
// message answered through the dialog hook (its own timer ends it).
#pragma once

#include "core/automation/events.h"
#include "core/document/nodeaddress.h"
#include "core/document/domread.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/formfilling.h"
#include "core/interaction/formhotspots.h"
#include "core/interaction/tests/viewkeys.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace formtest {

using namespace win39;

const WCHAR* const kNames[] = {u"formVrn",       u"formVrnlist",      u"formVrnchkbx",
                               u"formVrnradio",  u"formVrnindexlist", u"formVrndate",
                               u"formVrnnumber", u"formVrntime",      u"formVrnbinfile"};

inline std::string NameOf(IXMLDOMNode* field) {
    for (const WCHAR* attribute : kNames) {
        const std::u16string name = AttributeText(field, attribute);
        if (!name.empty()) return Narrow(name);
    }
    return "";
}

// What the bad-key message showed; the hook lets the message's own timer end it.
struct BadKeyLog {
    std::vector<std::u16string> texts;
    bool closedItself = false;
    QImage picture; // the message as it showed (asked for with keepPicture)
    bool keepPicture = false;
};
inline BadKeyLog& BadKeys() {
    static BadKeyLog log;
    return log;
}

inline void AnswerBadKey(HWND dialog) {
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, kBadKeyText, text, 256);
    BadKeys().texts.push_back(text);
    // The message as it shows, its controls included.
    if (BadKeys().keepPicture) {
        PumpWindows(); // its paint messages
        if (QWidget* widget = WidgetFromHwnd(dialog)) BadKeys().picture = widget->grab().toImage();
    }
    // The clock reaches the message's timer at once: the dialog ends itself.
    SendMessageW(dialog, WM_TIMER, kBadKeyTimer, 0);
    BadKeys().closedItself = !IsWindowVisible(dialog) || !IsWindow(dialog);
}

class FormFillingTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        BadKeys() = BadKeyLog();
        previousHook_ = PlatformSetDialogHook(AnswerBadKey);
    }
    void TearDown() override {
        for (int key : {VK_CONTROL, VK_SHIFT})
            platform::user::SetKeyDown(key, false);
        PlatformSetDialogHook(previousHook_);
        FrameTest::TearDown();
    }
    void Open() {
        ASSERT_TRUE(LoadSample("market-stall-application.fo"));
        ASSERT_TRUE(doc->IsFlag20Set());
        FrameInWidget(900, 700);
        ASSERT_NE(View(), nullptr);
        SetFocus(ViewHwnd());
        doc->SetFocusState(true);
        doc->ResetModeStack();
        ASSERT_NE(dynamic_cast<SELFORMFILL*>(doc->CurrentMode()), nullptr);
        PumpWindows();
    }
    void Repaint() {
        InvalidateRect(ViewHwnd(), nullptr, TRUE);
        UpdateWindow(ViewHwnd());
        PumpWindows();
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
        return viewkeys::Send(ViewHwnd(), msg, wParam, lParam);
    }
    void Char(WCHAR c) { Send(WM_CHAR, c); }
    void Type(const std::u16string& text) { viewkeys::Type(ViewHwnd(), text); }
    void Key(int vk, bool shift = false, bool ctrl = false) {
        viewkeys::Key(ViewHwnd(), vk, shift, ctrl);
    }
    std::string Current() {
        FFHANDLER* editor = FieldEditorOf(doc);
        return editor != nullptr ? NameOf(editor->Node()) : "";
    }
    // The nth field of that name, of any kind (1-based).
    IXMLDOMNodePtr AnyField(const std::string& name, int nth = 1) {
        std::string test;
        for (const WCHAR* attribute : kNames)
            test += (test.empty() ? "@" : " or @") + Narrow(attribute) + "='" + name + "'";
        const std::string path = "(//*[" + test + "])[" + std::to_string(nth) + "]";
        return SelectSingle(doc->dom, std::u16string(path.begin(), path.end()).c_str());
    }
    // The centre of the first hot spot of the kind that stands for something inside the
    // node (its own element or a descendant), in the view's client pixels; false when the
    // last paint registered none.
    bool SpotCentre(HotSpotKind kind, IXMLDOMNode* node, POINT& out) {
        for (const ACTIVERECT& spot : View()->hotSpots.spots) {
            if (spot.kind != kind || !spot.IsLive(doc)) continue;
            if (node != nullptr) {
                IXMLDOMNodePtr element = HotSpotElementNode(spot);
                if (!element || (!SameNode(element, node) && !IsDescendantOf(element, node)))
                    continue;
            }
            out = POINT{(spot.rect.left + spot.rect.right) / 2,
                        (spot.rect.top + spot.rect.bottom) / 2};
            return true;
        }
        return false;
    }
    void ClickAt(POINT p, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
        const int button = down == WM_LBUTTONDOWN ? VK_LBUTTON : VK_RBUTTON;
        platform::user::SetKeyDown(button, true);
        Send(down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, MAKELPARAM(p.x, p.y));
        Send(up, 0, MAKELPARAM(p.x, p.y));
        platform::user::SetKeyDown(button, false);
        PumpWindows();
    }
    // The nth field of that name (1-based).
    IXMLDOMNodePtr Field(const std::string& name, int nth = 1) {
        const std::string path = "(//*[@formVrn='" + name + "'])[" + std::to_string(nth) + "]";
        return SelectSingle(doc->dom, std::u16string(path.begin(), path.end()).c_str());
    }
    std::string TextOf(const std::string& name) { return Narrow(NodeText(Field(name))); }
    void SetAttribute(const std::string& field, const WCHAR* name, const std::u16string& value) {
        IXMLDOMElementPtr element(Field(field));
        ASSERT_TRUE(element);
        element->setAttribute(_bstr_t(name), _variant_t(value.c_str()));
    }
    // Opens the field's editor afresh (the editor reads its rules when it opens).
    void Enter(const std::string& name) {
        DestroyFieldEditor(doc);
        ASSERT_NE(CreateFieldEditor(doc, Field(name)), nullptr);
        ASSERT_EQ(Current(), name);
    }
    // The arguments of every call of an event, one text per call.
    std::vector<std::string> Heard(DISPID id) {
        std::vector<std::string> out;
        for (const RecordingSink::Call& call : owner.Sink().CallsOf(id)) {
            std::string text;
            for (const _variant_t& argument : call.args)
                text += (text.empty() ? "" : ", ") + DescribeArgument(argument);
            out.push_back(text);
        }
        return out;
    }

private:
    PLATFORM_DIALOG_HOOK previousHook_ = nullptr;
};

} // namespace formtest
