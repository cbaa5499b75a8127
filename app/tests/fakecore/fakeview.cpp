// The stand-in core's view (a child window of the host's window painting a page), its
// editing mode with the text and table faces, form fields and submissions.
#include "fakeobjects.h"

#include "platform/win32/module.h"

namespace {

// Registration and window creation must use the same name, so both take it from here.
constexpr const char16_t* kViewClass = u"PennetFakeCoreView";

// A grey frame around a white page with a dark border and the page's caption.
LRESULT CALLBACK ViewProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint must bracket the drawing: they validate the update region, without
    // which Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &paint);
    RECT all{};
    GetClientRect(hwnd, &all);
    HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128));
    HBRUSH page = CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH ink = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, frame);
    // Insets the page by 10 pixels on each side: a 200 by 100 window gets a sheet from (10, 10) to
    // (190, 90).
    RECT sheet{all.left + 10, all.top + 10, all.right - 10, all.bottom - 10};
    // A window 20 pixels or less in width or height has no room for a sheet and shows just the
    // frame colour.
    if (sheet.right > sheet.left && sheet.bottom > sheet.top) {
        FillRect(dc, &sheet, page);
        FrameRect(dc, &sheet, ink);
        // A rule 2 pixels high below the caption. In a window 200 wide it runs from x = 30 to 170
        // at y = 50; at a width of 60 or less it would be empty and is left out.
        RECT line{sheet.left + 20, sheet.top + 40, sheet.right - 20, sheet.top + 42};
        if (line.right > line.left) FillRect(dc, &line, ink);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutW(dc, sheet.left + 20, sheet.top + 15, u"Page 1", 6);
    }
    // The brushes are made anew for each paint, so they must be deleted each time or the process
    // would run out of GDI handles.
    DeleteObject(ink);
    DeleteObject(page);
    DeleteObject(frame);
    EndPaint(hwnd, &paint);
    return 0;
}

HWND MakeViewWindow(HWND parent) {
    // Registers the class once, on the first view. The result is remembered, so after a failed
    // registration each later call returns null as well.
    static const bool registered = [] {
        WNDCLASSW kind{};
        kind.lpfnWndProc = ViewProcedure;
        // The window procedure lives in this module, so the class is registered under its handle
        // and not that of the host program.
        kind.hInstance = PlatformCurrentModule();
        kind.lpszClassName = kViewClass;
        return RegisterClassW(&kind) != 0;
    }();
    if (!registered) return nullptr;
    RECT r{};
    // The child fills the parent's client area as it is now. It does not follow later changes of
    // the parent by itself; the host has to call Resize.
    GetClientRect(parent, &r);
    return CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, r.right - r.left,
                           r.bottom - r.top, parent, nullptr, PlatformCurrentModule(), nullptr);
}

class FakeTextMode final : public XMLVrnTextModeUnused {
public:
    FakeTextMode() : XMLVrnTextModeUnused("TextMode") {}
    HRESULT STDMETHODCALLTYPE Activate(LONG ignored) override { return Call("Activate", ignored); }
    HRESULT STDMETHODCALLTYPE InsertText(BSTR text) override { return Call("InsertText", text); }
    FAKE_GET(Active, LONG)
    FAKE_GET(SelectedText, BSTR)
};

class FakeTableSelection final : public XMLVrnTableSelectionUnused {
public:
    FakeTableSelection() : XMLVrnTableSelectionUnused("TableSelection") {}
    FAKE_GET(Active, LONG)
};

class FakeFormElement final : public XMLVrnFormElementUnused {
public:
    // The kind prefixes the names of the scripted values, so a Field and a Section answer from
    // separate entries such as Field.Name and Section.Name.
    explicit FakeFormElement(const char* kind) : XMLVrnFormElementUnused(kind) {}
    FAKE_GET(Name, BSTR)
    FAKE_GET(Priority, BSTR)
    FAKE_GET(ToolTip, BSTR)
};

// Each submission carries its id in its kind, which keeps the values of several submissions apart:
// id a gives the kind Submit(a).
class FakeSubmit final : public XMLVrnFormSubmitUnused {
public:
    explicit FakeSubmit(const std::string& id)
        : XMLVrnFormSubmitUnused(nullptr), name_("Submit(" + id + ")") {
        // The base is constructed before name_ exists, so it first gets null and the pointer is
        // set here. It points into name_, which must not be changed afterwards.
        kind_ = name_.c_str();
    }
    HRESULT STDMETHODCALLTYPE GetAttribute(BSTR name, VARIANT* value) override {
        return Get("Attribute", value, name);
    }
    FAKE_GET(Action, BSTR)
    FAKE_GET(CutNamespaces, VARIANT_BOOL)
    FAKE_GET(Id, BSTR)
    FAKE_GET(Method, BSTR)
    FAKE_GET(Replace, BSTR)
    FAKE_GET(Validate, VARIANT_BOOL)

private:
    std::string name_;
};

// The editing commands do no editing: they pass through the shared gate for logging, hooks and
// failures, and the queries answer from scripted values.
class FakeMode final : public _XMLVrnModeUnused {
public:
    FakeMode() : _XMLVrnModeUnused("Mode") {}

    FAKE_DO(CheckSpelling)
    FAKE_DO(ChooseLanguage)
    FAKE_DO(CloneSection)
    FAKE_DO(Copy)
    FAKE_DO(Paste)
    FAKE_DO(Cut)
    FAKE_DO(Delete)
    FAKE_DO(DeleteSection)
    FAKE_DO(LocateCaret)
    HRESULT STDMETHODCALLTYPE ApplyElementCommand(BSTR text, LONG code) override {
        return Call("ApplyElementCommand", text, code);
    }
    HRESULT STDMETHODCALLTYPE FindText(BSTR text, LONG from, LONG flags) override {
        const HRESULT hr = Call("FindText", text, from, flags);
        if (FAILED(hr)) return hr;
        LONG found = 1;
        FillOut(FakeState::Get().Find(Key("Found")), &found);
        // Not found is S_FALSE, which SUCCEEDED accepts as success; a caller must compare with
        // S_OK to know that there was a match.
        return found ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetAttributeValue(BSTR name, VARIANT* value) override {
        return Get("AttributeValue", value, name);
    }
    HRESULT STDMETHODCALLTYPE SetAttribute(BSTR name, VARIANT value) override {
        if (!name || !*name) {
            // A null or empty name is refused, but the attempt is still logged so a test can see
            // it. The gate's own result is dropped, so E_INVALIDARG is returned even when another
            // failure is scripted.
            Call("SetAttribute", name, value);
            return E_INVALIDARG;
        }
        // Stored under the AttributeValue name that GetAttributeValue asks for, so an attribute
        // set here can be read back.
        return Put("AttributeValue", value, name);
    }
    HRESULT STDMETHODCALLTYPE GetCaretPoint(LONG* x, LONG* y) override {
        if (!x || !y) return E_POINTER;
        const HRESULT hr = Call("GetCaretPoint");
        *x = *y = -1;
        FillOut(FakeState::Get().Find(Key("CaretX")), x);
        FillOut(FakeState::Get().Find(Key("CaretY")), y);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE JumpToTarget(BSTR id) override { return Call("JumpToTarget", id); }
    HRESULT STDMETHODCALLTYPE ReplaceAll(BSTR find, BSTR replace, LONG flags,
                                         LONG* count) override {
        return Get("ReplaceAll", count, find, replace, flags);
    }
    HRESULT STDMETHODCALLTYPE get_SelectionProperty(LONG code, VARIANT* value) override {
        return Get("SelectionProperty", value, code);
    }
    HRESULT STDMETHODCALLTYPE get_CurrentFormElement(XMLVrnFormElement** element) override {
        return Element("CurrentFormElement", "Field", element);
    }
    HRESULT STDMETHODCALLTYPE get_CurrentSection(XMLVrnFormElement** section) override {
        return Element("CurrentSection", "Section", section);
    }
    FAKE_GET(CanCloneSection, VARIANT_BOOL)
    FAKE_GET(CanDeleteSection, VARIANT_BOOL)
    FAKE_GET(CanCopy, LONG)
    FAKE_GET(CanPaste, LONG)
    FAKE_GET(CanCut, LONG)
    FAKE_GET(ElementIdList, BSTR)
    FAKE_GET(ElementPath, BSTR)

private:
    ~FakeMode() override {
        // Drops the references taken when the members were created; a client still holding a face
        // keeps that face alive.
        text_->Release();
        table_->Release();
    }
    // The text and table faces (objects of their own: the stand-in keeps no identity
    // rules the programs do not rely on).
    void* Other(REFIID riid) override {
        // Returns the member's pointer without adding a reference at this point.
        if (riid == XMLVrnTextMode::iid) return text_;
        if (riid == XMLVrnTableSelection::iid) return table_;
        return nullptr;
    }
    // A field exists while the test scripted its name.
    HRESULT Element(const char* operation, const char* kind, XMLVrnFormElement** element) {
        if (!element) return E_POINTER;
        *element = nullptr;
        // Builds the logged name from the property, for example get_CurrentFormElement, so both
        // element properties share this helper.
        const HRESULT hr = Call((std::string("get_") + operation).c_str());
        // Success with a null element means that the caret is in no such element. Scripting
        // Field.Name or Section.Name makes the matching one appear, as a new object on each call.
        if (SUCCEEDED(hr) && FakeState::Get().Has(std::string(kind) + ".Name"))
            *element = NewFakeFormElement(kind);
        return hr;
    }

    // Both faces are created with the mode and live at least as long, so Other can return them
    // without a null check.
    XMLVrnTextMode* text_ = new FakeTextMode;
    XMLVrnTableSelection* table_ = new FakeTableSelection;
};

class FakeView final : public _XMLVrnViewUnused {
public:
    // The window is null when it couldn't be created; the view object still works for logging and
    // values.
    explicit FakeView(HWND parent) : _XMLVrnViewUnused("View"), window_(MakeViewWindow(parent)) {}

    HRESULT STDMETHODCALLTYPE Resize(LONG flags, LONG cx, LONG cy) override {
        const HRESULT hr = Call("Resize", flags, cx, cy);
        // SWP_NOMOVE makes the two zeros for the position irrelevant, so the size alone changes.
        if (SUCCEEDED(hr)) SetWindowPos(window_, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetZoom(LONG mode, LONG kind, LONG percent) override {
        const HRESULT hr = Call("SetZoom", mode, kind, percent);
        // Other modes are logged and change nothing. SetZoom(1, 4, 150) stores ZoomMode 4 and
        // ZoomPercent 150, while SetZoom(1, 2, 150) stores ZoomMode 2 and leaves the percentage as
        // it was.
        if (SUCCEEDED(hr) && mode == 1) {
            VARIANT value = ToVariant(kind);
            FakeState::Get().SetValue(Key("ZoomMode"), value);
            if (kind == 4) {
                value = ToVariant(percent);
                FakeState::Get().SetValue(Key("ZoomPercent"), value);
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override {
        const HRESULT hr = Call("SetFocus");
        // The leading colons are needed: without them the name would mean this method, not the
        // Win32 function.
        if (SUCCEEDED(hr)) ::SetFocus(window_);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_HasFocus(VARIANT_BOOL* has) override {
        if (!has) return E_POINTER;
        const HRESULT hr = Call("get_HasFocus");
        *has = window_ && GetFocus() == window_ ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GoToPage(LONG page) override {
        const HRESULT hr = Call("GoToPage", page);
        VARIANT value = ToVariant(page);
        // Stored as given, with no check against the page count, so CurrentPage then reads back
        // exactly this number.
        if (SUCCEEDED(hr)) FakeState::Get().SetValue(Key("CurrentPage"), value);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Mode(_XMLVrnMode** mode) override {
        if (!mode) return E_POINTER;
        *mode = nullptr;
        const HRESULT hr = Call("get_Mode");
        if (SUCCEEDED(hr)) {
            // The mode is created on the first request and kept, so later requests get the same
            // object. The view holds one reference and each caller gets another.
            if (!mode_) mode_ = new FakeMode;
            *mode = mode_;
            mode_->AddRef();
        }
        return hr;
    }
    FAKE_GET(CurrentPage, LONG)
    FAKE_GET(ZoomMode, LONG)
    FAKE_GET(ZoomPercent, LONG)

private:
    ~FakeView() override {
        // A client may still hold the mode, in which case it outlives the view.
        if (mode_) mode_->Release();
        // DestroyWindow works just on the thread that created the window, so the last release of a
        // view belongs on that thread.
        if (window_) DestroyWindow(window_);
    }
    HWND window_;
    _XMLVrnMode* mode_ = nullptr;
};

} // namespace

// The class is local to this file, so other files create views through this function; the caller
// owns the reference returned.
_XMLVrnView* NewFakeView(HWND parent) {
    return new FakeView(parent);
}

XMLVrnFormSubmit* NewFakeSubmit(const std::string& id) {
    return new FakeSubmit(id);
}

// The element keeps the pointer to the kind, not a copy of the text, so callers should pass a
// literal or other text that outlives it.
XMLVrnFormElement* NewFakeFormElement(const char* kind) {
    return new FakeFormElement(kind);
}
