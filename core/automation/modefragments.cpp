// The mode object's inserts at the caret: lists, paragraphs, headings, sections, titles,
// bold and italic runs and internal links, the form fields of a form designer, barcodes
// and tables. Every fragment is filled through the document's element templates, each
// argument escaped for its place, and is checked to parse before anything moves, so a
// fragment that does not parse leaves the document and the caret as they were.
#include "core/automation/modecommands.h"

#include "core/document/doc.h"
#include "core/document/editservices.h"
#include "core/document/edittext.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/forms/formelement.h"
#include "core/layout/chelement.h"
#include "core/view/commands.h"

#include <string>
#include <vector>

namespace {

// Where the caret goes before a fragment is inserted.
enum class Before {
    Stay,     // no move
    BlockEnd, // the end of the current block
    Context0, // just after the element of a context query (DOC::ContextQuery kind)
};

// The element templates the commands take.
constexpr int kBulletedList = 0;
constexpr int kNumberedList = 1;
constexpr int kListItem = 2;
constexpr int kParagraph = 3;
constexpr int kHeading = 4;
constexpr int kInternalLink = 7;
constexpr int kBold = 9;
constexpr int kItalic = 10;
constexpr int kTitle = 11;
constexpr int kListField = 17;
constexpr int kIndexedListField = 18;
constexpr int kDateField = 19;
constexpr int kRadioButton = 20;
constexpr int kNumberField = 21;
constexpr int kBarcode = 23;

std::u16string BstrValue(BSTR text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// The layout element's DOM node at the active end (its item's owner).
IXMLDOMNodePtr CaretElement(DOC* doc) {
    auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
    CHAROVERIDE* owner = item != nullptr ? item->OwnerElement() : nullptr;
    if (owner != nullptr) return owner->Node();
    const PositionRecord record = doc->ActivePos().record;
    return doc->ActivePos().HasRecord() ? IXMLDOMNodePtr(SelectRecordElement(doc, record))
                                        : nullptr;
}

// The caret stands in a form field: the element at the active end carries a field
// attribute.
bool CaretInFormField(DOC* doc) {
    return IsFormFieldElement(CaretElement(doc));
}

// Inserts a filled fragment at the caret after moving it out of its context: every earlier
// sel mark goes, the fragment goes in as one undo step, and the caret lands at the start
// inside the element the fragment marks sel="caret".
HRESULT InsertFragment(DOC* doc, const std::u16string& fragment, Before move, int contextKind = 0) {
    if (doc == nullptr || !doc->dom) return E_UNEXPECTED;
    try {
        // Checked first: a fragment that does not parse changes nothing at all.
        if (fragment.empty() || fragment.front() != u'<' || !ParseFragment(doc, fragment.c_str()))
            return E_INVALIDARG;
        if (move == Before::BlockEnd) {
            MoveCaret(doc, VCMD_BLOCKEND, 0, 0, false);
        } else if (move == Before::Context0) {
            const std::u16string query = doc->ContextQuery(contextKind, nullptr);
            if (!query.empty()) {
                PositionRecord after = MakePosition(query.c_str(), 0, PositionRecord::kAfter);
                MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&after), 1, false);
            }
        }
        doc->ClearSelectionMarks();
        const PositionRecord caret = MakePosition(u"//*[@sel='caret']", 0, PositionRecord::kInside);
        doc->InsertElement(fragment.c_str(), caret);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT InsertTemplate(DOC* doc, int number, const std::vector<std::u16string>& values,
                       Before move = Before::Stay, int contextKind = 0) {
    if (doc == nullptr) return E_UNEXPECTED;
    return InsertFragment(doc, doc->FillElementTemplate(number, values), move, contextKind);
}

} // namespace

namespace modecommands {

HRESULT InsertBulletedList(DOC* doc, HWND) {
    return InsertTemplate(doc, kBulletedList, {}, Before::Context0, 0);
}

HRESULT InsertNumberedList(DOC* doc, HWND) {
    return InsertTemplate(doc, kNumberedList, {}, Before::Context0, 0);
}

HRESULT InsertListItem(DOC* doc, HWND) {
    return InsertTemplate(doc, kListItem, {}, Before::Context0, 2);
}

HRESULT InsertParagraph(DOC* doc, HWND) {
    return InsertTemplate(doc, kParagraph, {}, Before::BlockEnd);
}

HRESULT InsertHeading(DOC* doc, HWND) {
    return InsertTemplate(doc, kHeading, {}, Before::Context0, 1);
}

HRESULT InsertSection(DOC* doc, HWND) {
    // Context kind 3 names no element: the section goes in at the caret.
    return InsertTemplate(doc, kHeading, {}, Before::Context0, 3);
}

HRESULT InsertTitle(DOC* doc, HWND) {
    return InsertTemplate(doc, kTitle, {}, Before::Context0, 4);
}

HRESULT InsertBold(DOC* doc, HWND) {
    return InsertTemplate(doc, kBold, {});
}

HRESULT InsertItalic(DOC* doc, HWND) {
    return InsertTemplate(doc, kItalic, {});
}

HRESULT InsertInternalLink(DOC* doc, HWND, BSTR target, BSTR text) {
    if (doc == nullptr) return E_UNEXPECTED;
    if (CaretInFormField(doc)) return E_ACCESSDENIED;
    return InsertTemplate(doc, kInternalLink, {BstrValue(target), BstrValue(text)});
}

HRESULT InsertCheckBox(DOC* doc, HWND, BSTR name, BSTR on, BSTR off) {
    if (doc == nullptr) return E_UNEXPECTED;
    // Not a template: the check box draws a white square (9633).
    const std::u16string fragment =
        u"<fo:character xmlns:fo='http://www.w3.org/1999/XSL/Format' formVrnchkbx='" +
        EscapeXmlText(BstrValue(name), true) + u"' formVrnon='" +
        EscapeXmlText(BstrValue(on), true) + u"' formVrnoff='" +
        EscapeXmlText(BstrValue(off), true) + u"' sel='caret' character='9633'/>";
    return InsertFragment(doc, fragment, Before::Stay);
}

HRESULT InsertListField(DOC* doc, HWND, BSTR name, VARIANT_BOOL indexed) {
    const bool isIndexed = (WORD(indexed) & 0xFFFF) != 0;
    return InsertTemplate(doc, isIndexed ? kIndexedListField : kListField, {BstrValue(name)});
}

HRESULT InsertDateField(DOC* doc, HWND, BSTR name) {
    return InsertTemplate(doc, kDateField, {BstrValue(name)});
}

HRESULT InsertRadioButton(DOC* doc, HWND, BSTR group, BSTR on) {
    return InsertTemplate(doc, kRadioButton, {BstrValue(group), BstrValue(on)});
}

HRESULT InsertNumberField(DOC* doc, HWND, BSTR name, BSTR format) {
    return InsertTemplate(doc, kNumberField, {BstrValue(name), BstrValue(format)});
}

HRESULT InsertBarcode(DOC* doc, HWND, BSTR text) {
    return InsertTemplate(doc, kBarcode, {BstrValue(text)});
}

HRESULT InsertTable(DOC* doc, HWND, LONG rows, LONG columns) {
    if (doc == nullptr) return E_UNEXPECTED;
    if (CaretInFormField(doc)) return E_ACCESSDENIED;
    if (EditServices().acceptsText != nullptr && EditServices().acceptsText(doc, doc->ActivePos()))
        doc->InsertTable(int(columns), int(rows));
    return S_OK;
}

} // namespace modecommands
