// The list field editor: the combo box, its filling and filtering, and the chosen item.
#include "core/interaction/listeditor.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editfields.h"
#include "core/document/layoutlinks.h"
#include "core/document/undoaction.h"
#include "core/interaction/editorcontrol.h"
#include "core/interaction/fieldcontrols.h"
#include "core/layout/caret.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/windowclasses.h"

#include <algorithm>

namespace {

// Item texts are indexed by at most this many code units.
constexpr size_t kIndexedUnits = 1024;

// Applied to the index keys and to the typed text alike, which makes the filter ignore case.
std::u16string Lowered(std::u16string text) {
    if (!text.empty()) CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

std::u16string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One unit more than the length, for the terminator. The reported length may exceed the real
    // one, so the text is cut to what was actually copied.
    std::u16string text(size_t(std::max(0, length)) + 1, u'\0');
    const int got = GetWindowTextW(window, text.data(), int(text.size()));
    text.resize(size_t(std::max(0, got)));
    return text;
}

// An index without an entry gives the empty text, since both messages report failure with CB_ERR.
std::u16string EntryText(HWND combo, int index) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR || length < 0) return u"";
    std::u16string text(size_t(length) + 1, u'\0');
    const LRESULT got =
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    if (got == CB_ERR || got < 0) return u"";
    text.resize(size_t(got));
    return text;
}

// The data is the item's index in `items_`, which leads back to the item when filtering has
// changed the positions in the box. A negative result means nothing was added, and no data is set
// then.
int AddEntry(HWND combo, const std::u16string& text, LPARAM data) {
    const LRESULT index =
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index != CB_ERR && index >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(index), data);
    return int(index);
}

} // namespace

// Without a layout element the field's kind is not read and `dropDownList_` keeps its default.
LBHANDLER::LBHANDLER(DOC* doc, IXMLDOMNode* node) : FFHANDLER(doc, node, false) {
    if (NodeLayoutElement(doc, node) != nullptr)
        dropDownList_ = FieldCharValue(doc, node, kCharFieldKind) == kFieldIndexList;
}

LBHANDLER::~LBHANDLER() {
    DestroyControl();
}

// The document is tested first, so its field editor is asked for only while it is alive.
bool LBHANDLER::StillOpen() const {
    return DOC::IsAlive(doc_) && FieldEditorOf(doc_) == this;
}

// For an item with itemtext "Germany" and value "DE", true gives "Germany" and false gives "DE";
// without a value both give "Germany". An index out of range gives the empty text.
std::u16string LBHANDLER::ItemText(int n, bool useItemText) const {
    if (n < 0 || size_t(n) >= items_.size()) return u"";
    const std::u16string text = AttributeText(items_[size_t(n)], u"itemtext");
    if (useItemText) return text;
    const std::u16string value = AttributeText(items_[size_t(n)], u"value");
    return value.empty() ? text : value;
}

int LBHANDLER::OnKey(int code, LPARAM) {
    int result = 0;
    if (LeaveByKey(code, result) && result != 0) return result;
    switch (code) {
    case VCMD_DELETE:
    case VCMD_BACKSPACE:
    case VCMD_DELETEWORDRIGHT:
    case VCMD_DELETEWORDLEFT:
        // A drop-down list is emptied as a whole instead of losing single characters. Other fields
        // fall through to the common end.
        if (dropDownList_) {
            doc_->CleanElement(node_);
            return 1;
        }
        break;
    case VCMD_LINEBREAK:
        CloneSectionByKey();
        break;
    default:
        break;
    }
    // A key that gets this far only arms the editor; the combo box itself is opened by the next
    // Refresh.
    openOnRefresh_ = true;
    return 0;
}

int LBHANDLER::Refresh(LPARAM) {
    if (node_ && openOnRefresh_) CreateControl();
    return 0;
}

// Returns 1 once the combo box is filled and has the focus, 0 when none was opened. The order
// matters: the filter attribute decides the window style, and the items must be in before one can
// be selected.
int LBHANDLER::CreateControl() {
    ClearForNewControl(control_);
    if (IsReadOnly()) return 0;
    // Disarmed only after the read-only test, so later refreshes do not build the box again until
    // another key arms it.
    openOnRefresh_ = false;
    if (control_ != nullptr) DestroyControl();
    if (NodeLayoutElement(doc_, node_) == nullptr) return 0;
    if (AttributeText(node_, u"formVrnffilter") == u"true")
        prefixIndex_ = std::make_unique<PrefixTree>();
    FieldControlPlace place;
    if (!PlaceFieldControl(doc_, node_, place)) return 0;
    RECT rect = place.rect;
    AdjustWindowRectEx(&rect, WS_CHILD, FALSE, WS_EX_CLIENTEDGE);
    if (dropDownList_) displayCode_ = !AttributeText(node_, u"formVrndisplaycode").empty();
    // The filter comes first: a filtered field always gets an edit part with the list open below
    // it, even when it is a drop-down list. Only an unfiltered drop-down list allows no typing.
    const DWORD kind = prefixIndex_ ? CBS_SIMPLE : dropDownList_ ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
    HWND view = DocumentViewHwnd(doc_);
    control_ = CreateWindowExW(
        0, u"Combobox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_AUTOHSCROLL | kind, rect.left,
        rect.top, rect.right - rect.left, place.lineHeight * 10, view,
        reinterpret_cast<HMENU>(INT_PTR(kFieldEditorControlId)), nullptr, nullptr);
    if (control_ == nullptr) return 0;
    CurrentEditorControl() = control_;
    // A CBS_DROPDOWNLIST box has no edit child, so there is nothing to subclass in it.
    if (prefixIndex_ || kind == CBS_DROPDOWN)
        if (HWND edit = GetWindow(control_, GW_CHILD)) SubclassFieldEdit(edit);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(control_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    const std::u16string current = FieldText();
    // An empty field starts with the shortened list. One that already has text starts with the
    // full list, unless the loop below finds its entry first.
    limited_ = current.empty();
    typed_ = current;

    // The items: the index receives every one, the combo box at most the first entries of a
    // limited filtered list.
    items_.clear();
    for (const IXMLDOMNodePtr& item : doc_->GetListItems(node_))
        if (NodeName(item) == u"fm:listitem") items_.push_back(item);
    HDC dc = GetDC(view);
    // Measured in the font the combo box uses, or the automatic width would not fit. The old font
    // goes back before the context is released.
    HGDIOBJ oldFont = SelectObject(dc, font);
    LONG widest = 0;
    int selection = -1;
    bool adding = true;
    for (size_t n = 0; n < items_.size(); ++n) {
        const std::u16string text = AttributeText(items_[n], u"itemtext");
        // Items without text are left out of the box but still counted, so n stays a valid index
        // into `items_`.
        if (text.empty()) continue;
        if (place.automaticWidth) {
            SIZE size{};
            if (GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size))
                widest = std::max(widest, size.cx);
        }
        const int index = adding ? AddEntry(control_, text, LPARAM(n)) : -1;
        if (prefixIndex_) prefixIndex_->Insert(Lowered(text.substr(0, kIndexedUnits))) = int32_t(n);
        // The field holds either the item's text or, when codes are displayed, its value, so the
        // current entry is looked up by whichever was written.
        if (dropDownList_ && !displayCode_ && text == current && index >= 0) {
            selection = index;
            limited_ = true;
        }
        if (dropDownList_ && index >= 0 && displayCode_ && ItemText(int(n), false) == current)
            selection = index;
        // The box is unsorted, so the index is the number of entries before this one. Were
        // `kShownItems` 20, index 19 would be the twentieth entry; the "more" entry follows it and
        // adding stops, while the index still receives the remaining items.
        if (prefixIndex_ && limited_ && adding && index >= kShownItems - 1) {
            AddEntry(control_, kMoreItemsText, 0);
            adding = false;
        }
    }
    SelectObject(dc, oldFont);
    ReleaseDC(view, dc);
    if (place.automaticWidth && widest > 0)
        SetWindowPos(control_, nullptr, 0, 0, widest + 20, place.lineHeight * 10,
                     SWP_NOMOVE | SWP_NOZORDER);
    // A selection of -1 leaves the drop-down list with nothing chosen.
    if (dropDownList_)
        SendMessageW(control_, CB_SETCURSEL, WPARAM(selection), 0);
    else
        SetWindowTextW(control_, current.c_str());
    SubclassFieldEdit(control_);
    CaretHooks().destroyCaret(doc_);
    SetFocus(control_);
    doc_->UpdateView(doc_->viewWindow, true, false);
    return 1;
}

// False tells the walk in Refilter that the shortened list is full and closed by its "more" entry.
bool LBHANDLER::AddFilteredItem(int n) {
    const int index = AddEntry(control_, ItemText(n, true), LPARAM(n));
    if (index >= kShownItems - 1 && limited_) {
        AddEntry(control_, kMoreItemsText, 0);
        return false;
    }
    return true;
}

void LBHANDLER::Refilter() {
    if (control_ == nullptr || !prefixIndex_) return;
    const std::u16string text = WindowText(control_);
    typed_ = text;
    DWORD start = 0, end = 0;
    SendMessageW(control_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    // Resetting the box also clears its edit part, so the typed text and its selection are read
    // before and put back after. Without that the user would lose the text at each keystroke.
    SendMessageW(control_, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(control_, text.c_str());
    SendMessageW(control_, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
    prefixIndex_->ForEachWithPrefix(Lowered(text), [this](PrefixTree::Node& key) {
        return AddFilteredItem(key.value) ? 0 : 2;
    });
}

// The result is where to go next: 1 to the following field, -1 to the preceding one, 0 to stay.
int LBHANDLER::ControlKey(HWND, ViewWindow*, int code) {
    auto commitAndMove = [this](int direction) {
        // ApplyControlValue ends by running the click handler, so the editor is checked again
        // before it commits.
        return StillOpen() && Commit(true) ? direction : 0;
    };
    switch (code) {
    case CBN_SELCHANGE:
    case CBN_SELENDOK:
        ApplyControlValue(0);
        return 0;
    case CBN_DBLCLK:
        ApplyControlValue(0);
        return commitAndMove(1);
    case CBN_EDITCHANGE:
        if (prefixIndex_)
            Refilter();
        else
            limited_ = true;
        return 0;
    case CBN_EDITUPDATE:
        limited_ = true;
        return 0;
    case kFieldControlNext: {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        ApplyControlValue(dropDownList_ ? 0 : 1);
        return commitAndMove(back ? -1 : 1);
    }
    case kFieldControlCancel:
        DestroyControl();
        return 0;
    case kFieldControlHelp:
        if (control_ != nullptr) SetFocus(control_);
        return 0;
    case 0x305:
    case 0x306:
        ApplyControlValue(1);
        return commitAndMove(code == 0x305 ? -1 : 1);
    default:
        return 0;
    }
}

// Writes the chosen or typed text into the field as one undo step. Returns 0 when nothing was
// written: no control, or the "more" entry was picked.
int LBHANDLER::ApplyControlValue(LPARAM) {
    if (control_ == nullptr) return 0;
    UndoGroupScope scope(doc_, "ReplaceTextUs", true);
    std::u16string text = WindowText(control_);
    int selection = int(SendMessageW(control_, CB_GETCURSEL, 0, 0));
    // In a filtered drop-down list, typed text without a chosen entry stands for the first entry
    // left by the filter.
    if (dropDownList_ && prefixIndex_ && selection < 0 && !text.empty()) selection = 0;
    if (selection >= 0) {
        text = EntryText(control_, selection);
        if (text == kMoreItemsText && limited_ && prefixIndex_) {
            // The rest of the list, and nothing written; choosing the entry put "..." into
            // the edit part, the filter is what was typed.
            limited_ = false;
            // The typed text must be back in the window first, because Refilter takes its prefix
            // from there.
            SetWindowTextW(control_, typed_.c_str());
            Refilter();
            return 0;
        }
        // The item's value goes to `formVrnstate` in any case, while the visible text depends on
        // `displayCode_`: for "Germany" with value "DE" the state is "DE" and the field shows "DE"
        // or "Germany".
        if (dropDownList_) {
            const int n = int(SendMessageW(control_, CB_GETITEMDATA, WPARAM(selection), 0));
            const std::u16string value = ItemText(n, false);
            if (IXMLDOMElementPtr element = IXMLDOMElementPtr(node_))
                doc_->SetAttribute(element, u"formVrnstate", _variant_t(value.c_str()));
            if (displayCode_) text = value;
        }
    }
    // The old content goes before the new text is put in, and the click handler runs last so that
    // it finds both text and state up to date.
    doc_->CleanElement(node_);
    doc_->ReplaceElementText(node_, text.c_str());
    RunClickHandler(doc_, node_);
    return 1;
}

void LBHANDLER::DestroyControl() {
    CloseControlWindow(control_);
}
