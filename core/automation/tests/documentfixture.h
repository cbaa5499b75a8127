// The automation tests' documents: the application made in this process, its documents
// collection, a private folder, and the message boxes a load shows (recorded, never
// shown).
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/tests/xmlfixture.h"
#include "platform/win32.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Helpers and a GoogleTest fixture for opening documents through the automation interface and
// checking what comes back. The fixture's setup empties the shared list of box texts, installs a
// message box hook that fills it and makes a temporary folder; teardown puts the earlier hook back
// and deletes the folder. A test typically writes a file, opens it by path, then reads properties
// through the returned smart pointer or reaches the underlying form. A separate helper runs a
// callback in the middle of a layout by way of a posted window message.
_COM_SMARTPTR_TYPEDEF(_XMLVrnDocument, _XMLVrnDocument::iid);

namespace documenttests {

// Runs the queued window messages and the widget layer's events.
inline void PumpMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    QApplication::processEvents();
}

inline std::vector<std::u16string>& ShownTexts() {
    static std::vector<std::u16string> texts;
    return texts;
}

// Answers IDOK at once, so the code that raised the box carries on without a user. A null text is
// recorded as an empty string, which keeps one entry per box.
inline int RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    ShownTexts().push_back(text ? text : u"");
    return IDOK;
}

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::u16string VariantText(const VARIANT& value) {
    return value.vt == VT_BSTR && value.bstrVal ? BstrText(value.bstrVal) : u"(not text)";
}

// The form the automation document holds.
inline DOC* DocOf(_XMLVrnDocument* document) {
    // The downcast is unchecked, so the pointer must really come from a _DocumentI.
    return document ? static_cast<_DocumentI*>(document)->Doc() : nullptr;
}

// The text of the thread's error info (empty when there is none).
inline std::u16string ErrorInfoText() {
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the object and clears it for the thread, so a second call in a row
    // returns empty text.
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return u"";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::u16string out = text ? BstrText(text) : u"";
    SysFreeString(text);
    return out;
}

inline std::function<void()>& DuringLayoutAction() {
    static std::function<void()> action;
    return action;
}

inline LRESULT CALLBACK LayoutMessageProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_USER + 77) {
        // An empty std::function would throw when called, hence the test first.
        if (DuringLayoutAction()) DuringLayoutAction()();
        return 0;
    }
    return DefWindowProcW(hwnd, message, w, l);
}

// Lays the document out from the start; a message the layout's pump handles runs action.
inline void RunLayoutWith(DOC* doc, std::function<void()> action) {
    // A window class name can be registered only once per process, so the static keeps the result
    // for later calls.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpszClassName = u"DocumentLayoutMessage";
        wc.lpfnWndProc = LayoutMessageProc;
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND window = CreateWindowExW(0, u"DocumentLayoutMessage", u"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DuringLayoutAction() = std::move(action);
    // Posted, not sent: the message waits in the queue until something pumps it during
    // StartFormat.
    PostMessageW(window, WM_USER + 77, 0, 0);
    doc->StartFormat();
    // Drops the action so that nothing it captured by reference can be used after the caller's
    // scope ends.
    DuringLayoutAction() = nullptr;
    DestroyWindow(window);
}

} // namespace documenttests

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        documenttests::ShownTexts().clear();
        previousHook_ = PlatformSetMessageBoxHook(documenttests::RecordBox);
        std::string pattern = (std::filesystem::temp_directory_path() / "docroad-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ASSERT_NE(host_.Documents(), nullptr);
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(previousHook_);
        // The error_code overload keeps a failed delete from throwing out of teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A document of the collection opened from the source (null when Open failed).
    _XMLVrnDocumentPtr Open(const _variant_t& source) {
        _XMLVrnDocument* document = nullptr;
        EXPECT_EQ(host_.Documents()->Open(source, &document), S_OK);
        // False means no AddRef: the pointer takes over the reference that Open returned.
        return _XMLVrnDocumentPtr(document, false);
    }
    _XMLVrnDocumentPtr OpenPath(const std::filesystem::path& path) {
        return Open(_variant_t(Wide(path.string()).c_str()));
    }
    static std::u16string FullName(_XMLVrnDocument* document) {
        _variant_t name;
        EXPECT_EQ(document->get_FullName(&name), S_OK);
        return documenttests::VariantText(name);
    }
    static bool Saved(_XMLVrnDocument* document) {
        VARIANT_BOOL saved = 0;
        EXPECT_EQ(document->get_Saved(&saved), S_OK);
        return saved == 1;
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = folder_ / name;
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }

    DocumentHost host_;
    std::filesystem::path folder_;

private:
    PLATFORM_MESSAGEBOX_HOOK previousHook_ = nullptr;
};
