// A form being filled on a real offscreen view, for the tests of the list, date, check-box,
// number, button and file field editors: the sample form or a small form of the test's
// own, the editor opened on a field, keys sent to the view or to the editor's control, the
// bad-key message and message boxes answered, and screenshots of the host window kept as
// test artefacts.
#pragma once

#include "core/document/domread.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/editorcontrol.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/formfilling.h"
#include "core/interaction/tests/viewkeys.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <cstdlib>
#include <string>
#include <vector>

namespace editors {

// What the modal answers saw: the bad-key messages' texts and the message boxes' texts.
struct ModalLog {
    std::vector<std::u16string> badKeys;
    std::vector<std::u16string> boxes;
};
inline ModalLog& Modals() {
    static ModalLog log;
    return log;
}

inline void CloseBadKey(HWND dialog) {
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, kBadKeyText, text, 256);
    Modals().badKeys.push_back(text);
    SendMessageW(dialog, WM_TIMER, kBadKeyTimer, 0); // the message's own timer ends it
}

inline int AnswerBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    Modals().boxes.push_back(text != nullptr ? text : u"");
    return IDOK;
}

// The user's locale for the length of a test.
class UserLocale {
public:
    explicit UserLocale(const char* name) { setenv("PENNET_USER_LOCALE", name, 1); }
    ~UserLocale() { unsetenv("PENNET_USER_LOCALE"); }
};

// A form of the test's own: the flow's content in one page sequence.
inline std::string FormWith(const std::string& flow, const std::string& lists = "") {
    return "<?xml version='1.0'?><?formVrn version='1'?>"
           "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'>" +
           lists +
           "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
           "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
           "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
           "<fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

class EditorTest : public win39::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Modals() = ModalLog();
        previousDialog_ = PlatformSetDialogHook(CloseBadKey);
        previousBox_ = PlatformSetMessageBoxHook(AnswerBox);
    }
    void TearDown() override {
        for (int key : {VK_CONTROL, VK_SHIFT})
            platform::user::SetKeyDown(key, false);
        PlatformSetDialogHook(previousDialog_);
        PlatformSetMessageBoxHook(previousBox_);
        FrameTest::TearDown();
    }
    // The form in a shown 900 x 700 host, in form filling.
    void Show() {
        ASSERT_TRUE(doc->IsFlag20Set());
        FrameInWidget(900, 700);
        ASSERT_NE(View(), nullptr);
        SetFocus(ViewHwnd());
        doc->SetFocusState(true);
        doc->ResetModeStack();
        ASSERT_NE(dynamic_cast<SELFORMFILL*>(doc->CurrentMode()), nullptr);
        win39::PumpWindows();
    }
    void OpenSample() {
        ASSERT_TRUE(LoadSample("market-stall-application.fo"));
        Show();
    }
    void OpenForm(const std::string& flow, const std::string& lists = "") {
        ASSERT_TRUE(LoadText(FormWith(flow, lists)));
        Show();
    }
    IXMLDOMNodePtr Node(const std::u16string& xpath) {
        return SelectSingle(doc->dom, xpath.c_str());
    }
    // The editor opened afresh on the field, as the expected kind.
    template <class Editor> Editor* Enter(const std::u16string& xpath) {
        DestroyFieldEditor(doc);
        IXMLDOMNodePtr field = Node(xpath);
        EXPECT_TRUE(field) << Narrow(xpath);
        if (!field) return nullptr;
        auto* editor = dynamic_cast<Editor*>(CreateFieldEditor(doc, field));
        EXPECT_NE(editor, nullptr) << Narrow(xpath);
        return editor;
    }
    FFHANDLER* Editor() { return FieldEditorOf(doc); }
    // The view's update asks the open editor to refresh: a control asked for opens.
    void Refresh() {
        if (FFHANDLER* editor = Editor()) editor->Refresh(0);
        win39::PumpWindows();
    }
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
        return viewkeys::Send(ViewHwnd(), msg, wParam, lParam);
    }
    void Key(int vk, bool shift = false, bool ctrl = false) {
        viewkeys::Key(ViewHwnd(), vk, shift, ctrl);
    }
    void Type(const std::u16string& text) { viewkeys::Type(ViewHwnd(), text); }
    // A notification of the editor's control as the view hears it.
    void Notify(WORD code) {
        Send(WM_COMMAND, MAKEWPARAM(kFieldEditorControlId, code),
             reinterpret_cast<LPARAM>(CurrentEditorControl()));
        win39::PumpWindows();
    }
    void NotifyHeader(UINT code) {
        NMSELCHANGE note{};
        note.nmhdr.hwndFrom = CurrentEditorControl();
        note.nmhdr.idFrom = kFieldEditorControlId;
        note.nmhdr.code = code;
        Send(WM_NOTIFY, kFieldEditorControlId, reinterpret_cast<LPARAM>(&note));
        win39::PumpWindows();
    }
    std::string Text(const std::u16string& xpath) { return Narrow(NodeText(Node(xpath))); }
    std::string Attribute(const std::u16string& xpath, const WCHAR* name) {
        return Narrow(AttributeText(Node(xpath), name));
    }
    void SetAttribute(const std::u16string& xpath, const WCHAR* name, const std::u16string& value) {
        IXMLDOMElementPtr element(Node(xpath));
        ASSERT_TRUE(element);
        element->setAttribute(_bstr_t(name), _variant_t(value.c_str()));
    }
    // The host window as it shows, kept as a PNG among the test artefacts
    // ($TARVEX_TEST_ARTEFACTS, else test-artefacts/ in the working folder).
    QImage Screenshot(const std::string& name) {
        win39::PumpWindows();
        const QImage image = hostWidget->grab().toImage();
        const char* folder = std::getenv("TARVEX_TEST_ARTEFACTS");
        const QString dir = QString::fromUtf8(folder != nullptr ? folder : "test-artefacts");
        QDir().mkpath(dir);
        image.save(dir + "/" + QString::fromStdString(name) + ".png");
        return image;
    }

private:
    PLATFORM_DIALOG_HOOK previousDialog_ = nullptr;
    PLATFORM_MESSAGEBOX_HOOK previousBox_ = nullptr;
};

// The number of distinct colours inside a rectangle of an image: a drawn control shows
// several, an empty background one.
inline int ColoursIn(const QImage& image, const RECT& r) {
    std::vector<QRgb> seen;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(image.height(), r.bottom); ++y)
        for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(image.width(), r.right); ++x) {
            const QRgb c = image.pixel(x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            if (seen.size() > 16) return int(seen.size());
        }
    return int(seen.size());
}

} // namespace editors
