// Changing a page master's margins and its page size: one record each, applied to the
// page master and to the form's page-master element, then the whole document is laid
// out again.
#include "core/document/pagesetup.h"

#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/undolayout.h"
#include "core/document/xmlerrors.h"

#include <algorithm>
#include <cstring>

namespace {

// Each change is a record holding old and new values in twips, and it acts on two places: the page
// master found by name in the document and the fo:simple-page-master element with the same name.
// Do saves the element's attribute texts before overwriting them, and Undo sets the numbers back
// in the page master but gives the element its saved texts. The two DOC methods at the end drop
// requests that change nothing, open an undo group and hand a new record to RecordUndo. Neither
// record keeps a pointer to the page master or the element; both are looked up by name on every Do
// and Undo.
constexpr int32_t kLandscape = 2;

// The form's fo:simple-page-master of that name (compared in code, never spliced into
// the query).
IXMLDOMElementPtr PageMasterElement(DOC* doc, const STRHANDLE& name) {
    // Null is an ordinary answer here, for a document without a DOM as for a name no element
    // carries, so callers test it before touching attributes.
    if (!doc->dom) return nullptr;
    // An empty handle is compared as an empty string, since its text pointer may be null.
    const std::u16string wanted = name.IsEmpty() || name.Text() == nullptr ? u"" : name.Text();
    // The first match in the selection wins when several elements share the name.
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:simple-page-master"))
        if (AttributeText(node, u"master-name") == wanted) return IXMLDOMElementPtr(node);
    return nullptr;
}

// The length is written as text made from twips, which need not match how the form spelled the
// same length before; that is why undo relies on kept texts and not on this function.
void SetLength(DOC* doc, IXMLDOMElement* element, const WCHAR* name, int32_t twips) {
    XmlCall(element, element->setAttribute(_bstr_t(name), _variant_t(LengthText(doc, twips).c_str())));
}

void MarkWholeDocument(DOC* doc) {
    UndoLayout().markRelayout(doc, MakePosition(u"all", 0, 1), 0, 2);
}

// Must run before the attributes are overwritten. The present flag tells a missing attribute from
// one that is there with an empty value, which the text alone would not show.
std::vector<KeptAttribute> Keep(IXMLDOMElement* element, std::initializer_list<const WCHAR*> names) {
    std::vector<KeptAttribute> kept;
    for (const WCHAR* name : names) {
        KeptAttribute attribute{name, {}, false};
        attribute.value = AttributeText(element, name, &attribute.present);
        kept.push_back(attribute);
    }
    return kept;
}

// An attribute that was absent is removed again instead of being set to an empty text. An empty
// list, as when Do found no element, changes nothing.
void Restore(IXMLDOMElement* element, const std::vector<KeptAttribute>& kept) {
    for (const KeptAttribute& attribute : kept) {
        if (attribute.present)
            XmlCall(element, element->setAttribute(_bstr_t(attribute.name.c_str()), _variant_t(attribute.value.c_str())));
        else
            XmlCall(element, element->removeAttribute(_bstr_t(attribute.name.c_str())));
    }
}

// An empty name is passed on as null, not as an empty string.
PAGEMASTER* MasterOf(DOC* doc, const STRHANDLE& name) {
    return doc->FindPageMaster(name.IsEmpty() ? nullptr : name.Text());
}

// The master's margins: left, top, right, bottom.
void SetMasterMargins(PAGEMASTER* master, const int32_t margins[4]) {
    master->marginLeft = margins[0];
    master->marginTop = margins[1];
    master->marginRight = margins[2];
    master->marginBottom = margins[3];
}

} // namespace

UndoSetMargins::UndoSetMargins(DOC* doc, const STRHANDLE& name, int32_t oldLeft, int32_t oldTop,
                               int32_t oldRight, int32_t oldBottom, int32_t newLeft, int32_t newTop,
                               int32_t newRight, int32_t newBottom)
    : UndoAction(doc), name(name), oldMargins{oldLeft, oldTop, oldRight, oldBottom},
      newMargins{newLeft, newTop, newRight, newBottom} {}

bool UndoSetMargins::Do(DOC* doc) {
    SetMasterMargins(MasterOf(doc, name), newMargins);
    IXMLDOMElementPtr element = PageMasterElement(doc, name);
    if (element) {
        // Taken afresh on every Do, so a redo saves the texts that stand at that moment.
        kept_ = Keep(element, {u"margin-left", u"margin-right", u"margin-top", u"margin-bottom"});
        SetLength(doc, element, u"margin-left", newMargins[0]);
        // The array runs left, top, right, bottom, so the right margin is index 2 and the top
        // margin index 1.
        SetLength(doc, element, u"margin-right", newMargins[2]);
        SetLength(doc, element, u"margin-top", newMargins[1]);
        SetLength(doc, element, u"margin-bottom", newMargins[3]);
    }
    MarkWholeDocument(doc);
    return element != nullptr;
}

bool UndoSetMargins::Undo(DOC* doc) {
    SetMasterMargins(MasterOf(doc, name), oldMargins);
    // The element gets its former texts back, exactly as they were written.
    IXMLDOMElementPtr element = PageMasterElement(doc, name);
    if (element) Restore(element, kept_);
    MarkWholeDocument(doc);
    return element != nullptr;
}

UndoSetPageSize::UndoSetPageSize(DOC* doc, const STRHANDLE& name, int32_t oldWidth, int32_t oldHeight,
                                 int32_t newWidth, int32_t newHeight, int32_t oldOrientation,
                                 int32_t newOrientation)
    : UndoAction(doc), name(name), oldWidth(oldWidth), oldHeight(oldHeight), newWidth(newWidth),
      newHeight(newHeight), oldOrientation(oldOrientation), newOrientation(newOrientation) {}

bool UndoSetPageSize::Do(DOC* doc) {
    PAGEMASTER* master = MasterOf(doc, name);
    master->width = newWidth;
    master->height = newHeight;
    master->orientation = newOrientation;
    IXMLDOMElementPtr element = PageMasterElement(doc, name);
    if (!element) return false;
    // The orientation attribute is kept along with the sizes because the branch below may either
    // set or remove it.
    kept_ = Keep(element, {u"page-width", u"page-height", u"reference-orientation"});
    SetLength(doc, element, u"page-width", newWidth);
    SetLength(doc, element, u"page-height", newHeight);
    // Only the value 2 writes a rotation; for any other value the attribute is taken away, not set
    // to 0.
    if (newOrientation == kLandscape)
        XmlCall(element, element->setAttribute(_bstr_t(u"reference-orientation"), _variant_t(u"90")));
    else
        XmlCall(element, element->removeAttribute(_bstr_t(u"reference-orientation")));
    MarkWholeDocument(doc);
    return true;
}

bool UndoSetPageSize::Undo(DOC* doc) {
    PAGEMASTER* master = MasterOf(doc, name);
    master->width = oldWidth;
    master->height = oldHeight;
    master->orientation = oldOrientation;
    IXMLDOMElementPtr element = PageMasterElement(doc, name);
    if (!element) return false;
    Restore(element, kept_);
    MarkWholeDocument(doc);
    return true;
}

bool DOC::SetMargins(const MarginsRequest& request) {
    const int32_t asked[4] = {request.newLeft, request.newTop, request.newRight, request.newBottom};
    const int32_t before[4] = {request.oldLeft, request.oldTop, request.oldRight, request.oldBottom};
    // Old and new values are compared as the caller gave them, both before the body margins are
    // subtracted, and an unchanged request leaves no undo group behind.
    if (std::equal(asked, asked + 4, before)) return false;
    UndoGroupScope scope(this, "SetMarginUs", true);
    PAGEMASTER* master = FindPageMaster(request.name);
    // The new values include the body region's margins, which the page master keeps
    // apart; the old values are the master's own margins as they stand, so that undo
    // restores exactly what was there.
    const STRHANDLE name = master->name;
    // With a requested left margin of 1440 and a body left margin of 360, the record gets 1080 as
    // the master's new left margin.
    return RecordUndo(new UndoSetMargins(this, name, master->marginLeft, master->marginTop, master->marginRight,
                                         master->marginBottom, request.newLeft - master->bodyLeft,
                                         request.newTop - master->bodyTop, request.newRight - master->bodyRight,
                                         request.newBottom - master->bodyBottom));
}

bool DOC::SetPageSize(const WCHAR* name, int32_t oldWidth, int32_t oldHeight, int32_t newWidth, int32_t newHeight,
                      int32_t oldOrientation, int32_t newOrientation) {
    const bool portraitBefore = oldOrientation != kLandscape;
    const bool portraitAfter = newOrientation != kLandscape;
    // Orientation counts only as landscape or not: going from 0 to 1 at the same size is no change
    // and returns false, while going from 1 to 2 is recorded.
    if (oldWidth == newWidth && oldHeight == newHeight && portraitBefore == portraitAfter) return false;
    UndoGroupScope scope(this, "SetPageSizeUs", true);
    PAGEMASTER* master = FindPageMaster(name);
    // The record stores the name held by the master that was found, so later lookups do not depend
    // on the caller's pointer.
    const STRHANDLE masterName = master->name;
    return RecordUndo(new UndoSetPageSize(this, masterName, oldWidth, oldHeight, newWidth, newHeight,
                                          oldOrientation, newOrientation));
}
