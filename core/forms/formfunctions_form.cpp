// The form functions that read and change the form: attributes and element content,
// fragments of other XML, clearing fields, refreshing laid-out elements, list items,
// repeating sections, the field editor and the form's style sheets.
#include "core/forms/formfunctionset.h"

#include "core/data/datachanges.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/saving.h"
#include "core/document/selections.h"
#include "core/document/separatedom.h"
#include "core/document/undoaction.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/forms/listitems.h"
#include "core/forms/xslfunctions.h"
#include "core/foundation/utilities.h"
#include "core/interaction/fieldeditor.h"
#include "core/layout/chelement.h"
#include "platform/msxml/limits.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

IXMLDOMNodePtr FirstSelected(IXMLDOMNode* context, std::u16string_view xpath) {
    // A view need not end in a null character, which the C string passed on needs, hence the copy.
    const std::u16string path(xpath);
    return SelectSingle(context, path.c_str());
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// Runs `clear` for every form field below base (the whole form for null), as one undo step
// labelled by the key, with the progress events between the fields; the host's "stop" ends
// the walk.
void ForEachFieldBelow(DOC* doc, IXMLDOMNode* base, const char* undoKey,
                       bool (DOC::*clear)(IXMLDOMNode*)) {
    // Lives until the function returns, so the clears of the loop below fall into one undo step,
    // also when the host stops it early.
    UndoGroupScope group(doc, undoKey, true);
    IXMLDOMNodePtr root(base);
    if (!root) root = DocumentElement(doc->dom);
    // The fields are gathered before the first one is cleared, so the walk does not run over a
    // tree that is changing and the total for the progress events is known. The smart pointers
    // keep a node alive even if an earlier clear detaches it.
    std::vector<IXMLDOMNodePtr> fields;
    // The walk leaves its root out, so for the whole form the document element is added here. A
    // base given by the caller is not cleared itself, even if it is a field.
    if (root && base == nullptr && IsFormFieldElement(root)) fields.push_back(root);
    VisitDescendantElements(root, [&](IXMLDOMNode* node) {
        if (IsFormFieldElement(node)) fields.emplace_back(node);
        return true;
    });
    const DWORD total = static_cast<DWORD>(fields.size());
    for (DWORD i = 0; i < total; ++i) {
        (doc->*clear)(fields[i]);
        // Asked after the field has been cleared: a stop at field 3 of 10 leaves three cleared and
        // seven untouched.
        if (!doc->FireProgress(i + 1, total)) break;
    }
    // Sent after a stop too, but not when there were no fields.
    if (total > 0) doc->FireProgressDone();
}

// The current mode becomes an element selection of the nodes the XPath selects from the
// context node (the previous mode stays beneath it), attached to the document's view.
void SelectForSection(DOC* doc, IXMLDOMNode* context, std::u16string_view xpath) {
    IXMLDOMNodeListPtr nodes;
    const std::u16string path(xpath);
    if (context == nullptr ||
        !XmlCall(context, context->selectNodes(_bstr_t(path.c_str()), &nodes)))
        return;
    // The old mode gives up the view before the new selection takes it over at the end.
    if (SELOBJ* current = doc->CurrentMode()) current->AttachView(doc->viewWindow, false);
    auto* selection = new SELELEMENTS(doc, doc->CurrentMode(), nodes);
    doc->SetCurrentMode(selection);
    selection->AttachView(doc->viewWindow, true);
}

} // namespace

IXMLDOMDocument2Ptr LoadFragmentSource(DOC* doc, const std::u16string& source) {
    const bool text = !source.empty() && source.front() == u'<';
    const bool network =
        StartsWithNoCase(source, u"http://") || StartsWithNoCase(source, u"https://");
    std::u16string location = source;
    if (!text && !network) {
        // A local file only in the form's own folder or below, as its style sheets read.
        const std::u16string folder = doc != nullptr ? FormFolder(doc) : std::u16string();
        if (folder.empty() || source.empty()) return nullptr;
        const bool absolute = source.front() == u'/' || StartsWithNoCase(source, u"file:");
        // Joined without adding a separator, so the folder text has to end with one: "/forms/a/"
        // and "parts/x.xml" give "/forms/a/parts/x.xml".
        if (!absolute) location = folder + source;
        // Tested after the joining, so relative and absolute names pass through the same check.
        if (!XmlLocationInsideFolder(Utf8Of(folder), Utf8Of(location))) return nullptr;
    }
    IXMLDOMDocument2Ptr dom = NewDomFromSource(_variant_t(location.c_str()));
    // Callers rely on this: LoadXMLFragment uses the document element without testing it.
    if (!dom || !DocumentElement(dom)) return nullptr;
    return dom;
}

namespace formfn {

void GetAttribute(FORMCALL& call) {
    const std::u16string& name = call.Required(0);
    IXMLDOMNodePtr node =
        call.Has(1) ? FirstSelected(call.Context(), call.Optional(1)) : call.Context();
    // The conversion asks the node for its element interface, so a text or attribute node ends up
    // null just like a path that selected nothing, and both raise the same failure.
    IXMLDOMElementPtr element(node);
    if (!element) throw FormFunctionFailure{"bad xpath parameter"};
    call.SetValue(AttributeText(element, name.c_str()));
}

void SetAttribute(FORMCALL& call) {
    const std::u16string& name = call.Required(0);
    const std::u16string& value = call.Required(1);
    const std::u16string path = call.Has(2) ? std::u16string(call.Optional(2)) : u".";
    // The whole list is taken before any change. With a path such as item[@state='a'] and the new
    // state "b", setting the first item does not drop the others from the loop.
    const std::vector<IXMLDOMNodePtr> nodes = SelectAll(call.Context(), path.c_str());
    if (nodes.empty()) return;
    DOC* doc = call.Document();
    const DWORD total = static_cast<DWORD>(nodes.size());
    for (DWORD i = 0; i < total && doc != nullptr; ++i) {
        // Nodes that are not elements are skipped but still count in the progress.
        if (IXMLDOMElementPtr element = nodes[i])
            doc->SetAttribute(element, name.c_str(), _variant_t(value.c_str()));
        if (!doc->FireProgress(i + 1, total)) break;
    }
    if (doc != nullptr) doc->FireProgressDone();
    // Reached also when the host stopped the loop, so the value does not tell how many elements
    // were set.
    call.SetValue(value);
}

void ReplaceElementContent(FORMCALL& call) {
    const std::u16string xml(call.Optional(0));
    IXMLDOMNodePtr target = call.Context();
    // An empty second argument means the same as none: the context node is the target.
    if (!call.Optional(1).empty()) target = FirstSelected(call.Context(), call.Optional(1));
    if (!target || call.Document() == nullptr) return;
    call.Document()->ReplaceElementContent(target, xml.c_str());
    call.SetValue(xml);
}

void LoadXMLFragment(FORMCALL& call) {
    IXMLDOMDocument2Ptr dom = LoadFragmentSource(call.Document(), call.Required(0));
    if (!dom) return;
    IXMLDOMNodePtr root = DocumentElement(dom);
    // The path starts at the root element, not at the document: in <a><b/></a>, "b" finds the
    // child and "a/b" finds nothing. The call's own context node plays no part.
    IXMLDOMNodePtr node = call.Optional(1).empty() ? root : FirstSelected(root, call.Optional(1));
    if (node) call.SetValue(NodeXml(node));
}

void CleanFields(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr) return;
    IXMLDOMNodePtr base =
        call.Has(0) ? FirstSelected(call.Context(), call.Optional(0)) : call.Context();
    ForEachFieldBelow(doc, base, "CelanFieldsUS", &DOC::ClearFormFields);
}

void CleanForm(FORMCALL& call) {
    // The leading :: is needed; without it the name would mean this very function, which takes a
    // FORMCALL.
    if (call.Document() != nullptr) ::CleanForm(call.Document());
}

void Recalc(FORMCALL& call) {
    if (call.Document() != nullptr) call.Document()->RecalcExternal();
}

void RefreshElements(FORMCALL& call) {
    DOC* doc = call.Document();
    if (call.Count() == 0 || doc == nullptr) return;
    // A single argument is the path. With two or more, the second is the path and the first is not
    // read.
    const std::u16string path(call.Count() == 1 ? call.Optional(0) : call.Optional(1));
    // Only "." as the second argument starts from the context node and so refreshes that node;
    // other paths are selected from the document.
    IXMLDOMNodePtr from =
        call.Count() >= 2 && call.Optional(1) == u"." ? call.Context() : IXMLDOMNodePtr(doc->dom);
    bool marked = false;
    for (const IXMLDOMNodePtr& node : SelectAll(from, path.c_str())) {
        CHELEMENT* box = NodeLayoutElement(doc, node);
        // A node without a layout element has nothing to refresh and is passed over.
        if (box == nullptr) continue;
        box->DropContent(doc);
        PositionRecord place;
        place.Name(node);
        place.kind = PositionRecord::kBefore;
        doc->MarkRelayout(place, 1, 2);
        marked = true;
    }
    // The loop only sets marks, so one relayout serves them all, and none runs if no node was laid
    // out.
    if (marked) doc->RelayoutFromMarks();
}

void GetListItemData(FORMCALL& call) {
    if (call.Count() < 2) return;
    IXMLDOMNodePtr node = FirstSelected(call.Context(), call.Optional(0));
    // A path that selects nothing gives the empty text, while a call with fewer than two arguments
    // keeps the function's name as its value.
    call.SetValue(node ? FindControlListItem(call.Document(), node, call.Required(1))
                       : std::u16string());
}

void InsertSection(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr || call.Optional(0).empty()) return;
    // CanCloneSection and CloneFormSection take no node, so the section has to be made the current
    // selection first.
    SelectForSection(doc, call.Context(), call.Optional(0));
    // The flag is the reverse of the argument: "true" passes false, and anything else, a missing
    // argument included, passes true.
    if (doc->CanCloneSection()) doc->CloneFormSection(call.Optional(1) != u"true");
}

void RemoveSection(FORMCALL& call) {
    DOC* doc = call.Document();
    if (doc == nullptr || call.Optional(0).empty()) return;
    // Same order as in InsertSection: select first, then ask whether the selection can be removed,
    // then delete.
    SelectForSection(doc, call.Context(), call.Optional(0));
    if (doc->CanRemoveSection()) doc->DeleteFormSection();
}

void ActivateField(FORMCALL& call) {
    DOC* doc = call.Document();
    if (call.Count() == 0 || doc == nullptr) return;
    // The second argument says where the first one's path starts: "." for the context node,
    // another text for the node it selects from the document, nothing for the document element.
    const std::u16string reference(call.Optional(1));
    IXMLDOMNodePtr base;
    if (reference == u".")
        base = call.Context();
    else if (!reference.empty()) {
        base = FirstSelected(doc->dom, reference);
        if (!base) throw FormExpressionNodeError{u"bad reference node: ", reference};
    } else {
        base = DocumentElement(doc->dom);
    }
    IXMLDOMNodePtr field = FirstSelected(base, call.Optional(0));
    if (!field)
        throw FormExpressionNodeError{u"canot select desired node: ",
                                      std::u16string(call.Optional(0))};
    // Comes after both lookups, so a call that raises a node error leaves the open field editor as
    // it was.
    DestroyFieldEditor(doc);
    CreateFieldEditor(doc, field);
}

void Transform(FORMCALL& call) {
    const std::u16string& name = call.Required(0);
    // Name and input are both demanded before the transformation starts; the last two arguments
    // may be missing and are then passed as empty texts.
    const std::u16string& input = call.Required(1);
    call.SetValue(RunXsltWithParams(call.Document(), call.Context(), name, input, call.Optional(2),
                                    call.Optional(3)));
}

void XpathExpr(FORMCALL& call) {
    const std::u16string& expression = call.Required(0);
    call.SetValue(CallXslFunction(call.Document(), call.Context(), expression, call.Optional(1)));
}

} // namespace formfn
