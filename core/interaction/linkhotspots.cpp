#include "core/interaction/linkhotspots.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/foundation/urlpaths.h"
#include "core/foundation/utilities.h"
#include "core/interaction/formhotspots.h"
#include "core/interaction/hotspots.h"
#include "core/layout/viewwindow.h"
#include "core/view/caret.h"
#include "core/view/commands.h"
#include "core/view/openlink.h"

namespace {

using K = HotSpotKind;

// Context queries naming a link's attributes for the document's vocabulary.
constexpr int kExternalTargetQuery = 5;
constexpr int kInternalTargetQuery = 6;
constexpr int kIdQuery = 7;

// The form's own path (or URL), as its document's full name gives it.
std::u16string DocumentPath(DOC* doc) {
    const VARIANT& path = doc->filePath;
    return path.vt == VT_BSTR && path.bstrVal != nullptr ? BstrText(path.bstrVal) : u"";
}

bool IsFo(DOC* doc) {
    return doc->ContextQuery(kExternalTargetQuery, nullptr) == u"external-destination";
}

std::u16string Attribute(IXMLDOMNode* node, const std::u16string& name) {
    return node != nullptr ? AttributeText(node, name.c_str()) : std::u16string();
}

// The URL relative external targets are resolved against: the URL the link's document was
// read from, else the form's path.
std::string LinkBase(IXMLDOMNode* link, DOC* doc) {
    std::u16string base;
    IXMLDOMDocumentPtr owner;
    if (link != nullptr && SUCCEEDED(link->get_ownerDocument(&owner)) && owner) {
        BSTR url = nullptr;
        if (SUCCEEDED(owner->get_url(&url)) && url != nullptr) base = BstrText(url);
        SysFreeString(url);
    }
    if (base.empty()) base = DocumentPath(doc);
    return Utf8Of(base);
}

// A document a history shows follows every link through its window.
bool ShownByHistory(DOC* doc) {
    DOCOWNER* owner = doc->Owner();
    IDispatch* history = owner != nullptr ? owner->AutomationObject(u"history") : nullptr;
    if (history == nullptr) return false;
    history->Release();
    return true;
}

// An include link: the linked document goes in at the caret, taking the link's place when
// the link asks to be replaced; one undo step.
void IncludeLinked(const ACTIVERECT& spot, DOC* doc) {
    IXMLDOMNodePtr link = HotSpotElementNode(spot);
    if (!link) return;
    const std::u16string target = LinkTarget(link, doc, true);
    UndoGroupScope group(doc, "InsertDocumentUS", true);
    if (Attribute(link, u"formVrninclude") == u"replacelink") {
        doc->DeleteNode(link);
        if (!DOC::IsAlive(doc)) return;
    }
    const PositionRecord place = doc->ActivePos().ToRecord(PositionRecord::kInside);
    doc->InsertDocument(_variant_t(target.c_str()), place);
}

} // namespace

bool MoveCaretToElement(DOC* doc, const std::u16string& xpath) {
    if (doc == nullptr || !doc->dom || xpath.empty()) return false;
    IXMLDOMNodePtr target;
    try {
        target = SelectSingle(doc->dom, xpath.c_str());
    } catch (const _com_error&) {
        return false;
    }
    if (!target) return false;
    const STRHANDLE path = GetNodeXPath(target);
    if (path.Text() == nullptr) return false;
    const PositionRecord record = MakePosition(path.Text(), 0, PositionRecord::kInside);
    return MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false);
}

bool LinkIsInternal(IXMLDOMNode* link, DOC* doc) {
    if (link == nullptr || doc == nullptr) return false;
    bool present = false;
    AttributeText(link, doc->ContextQuery(kInternalTargetQuery, nullptr).c_str(), &present);
    return present;
}

std::u16string LinkTarget(IXMLDOMNode* link, DOC* doc, bool absolute) {
    if (link == nullptr || doc == nullptr) return {};
    const std::u16string internal =
        Attribute(link, doc->ContextQuery(kInternalTargetQuery, nullptr));
    if (!internal.empty()) {
        // The id is quoted as an XPath literal: any text names an id, none changes the query.
        const std::u16string xpath = doc->ContextQuery(kIdQuery, internal.c_str());
        return absolute ? DocumentPath(doc) + u"#" + xpath : xpath;
    }
    const std::u16string external =
        Attribute(link, doc->ContextQuery(kExternalTargetQuery, nullptr));
    // A target with a scheme (or a drive) is absolute already, whatever its scheme.
    if (!absolute || external.empty() || !IsRelativePath(Utf8Of(external).c_str())) return external;
    const std::string base = LinkBase(link, doc);
    if (base.empty()) return external;
    const std::string resolved = ResolveUrl(Utf8Of(external).c_str(), base.c_str());
    return resolved.empty() ? external : Utf16Of(resolved);
}

namespace LinkHotSpot {

bool Handles(HotSpotKind kind) {
    return kind == K::Link || kind == K::IncludeLink;
}

std::u16string Text(const ACTIVERECT& spot, DOC* doc) {
    if (doc == nullptr || !spot.IsLive(doc)) return {};
    IXMLDOMNodePtr link = HotSpotElementNode(spot);
    if (!link) return {};
    bool hasTip = false;
    std::u16string text;
    if (!IsFo(doc)) text = AttributeText(link, u"endterm", &hasTip);
    if (!hasTip) text = LinkTarget(link, doc, true);
    if (text.empty()) return {};
    return HotSpot::HostText(spot, doc, text);
}

void Action(const ACTIVERECT& spot, DOC* doc, POINT) {
    if (doc == nullptr || !spot.IsLive(doc)) return;
    if (spot.kind == K::IncludeLink) {
        IncludeLinked(spot, doc);
        return;
    }
    IXMLDOMNodePtr link = HotSpotElementNode(spot);
    if (!link) return;
    if (LinkIsInternal(link, doc) && !ShownByHistory(doc)) {
        if (MoveCaretToElement(doc, LinkTarget(link, doc, false))) RefreshCaret(doc, true);
        return;
    }
    // The window follows the link once this click is done; the record it gets owns the
    // target text.
    PostOpenLink(doc, LinkTarget(link, doc, true));
}

void HoverChanged(const ACTIVERECT& spot, ViewWindow* view, bool entering) {
    DOC* doc = view != nullptr ? view->document : nullptr;
    if (doc == nullptr) return;
    Event(spot, doc, entering ? kEventMouseArrived : kEventMouseLeave);
    // The run is drawn again in the pointer's state.
    if (view->hwnd != nullptr && spot.IsLive(doc)) InvalidateRect(view->hwnd, &spot.rect, FALSE);
}

bool Event(const ACTIVERECT& spot, DOC* doc, int code) {
    if (doc == nullptr || !spot.IsLive(doc)) return false;
    const std::u16string target = LinkTarget(HotSpotElementNode(spot), doc, false);
    EVENTARGS args;
    return doc->FireEventArgs(code, args.FromTypedText(HotSpot::KindId(spot), target.c_str()));
}

} // namespace LinkHotSpot
