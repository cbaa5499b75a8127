// Refreshing an enumeration from its update location. The location is read under the rule
// of template refreshes (core/forms/templates.h) and within the XML layer's limits. The
// fresh lists replace the stored ones as one undo step, counted only when they differ; the
// date of the refresh is kept outside the undo history, so that undoing a refresh does
// not bring the download straight back. A refused or failed refresh changes nothing.
#include "core/automation/enumeration.h"

#include "core/automation/formedits.h"
#include "core/automation/formnodes.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/forms/templates.h"
#include "core/foundation/debuglog.h"

namespace {

void LogRefusal(DOC* doc, IXMLDOMElement* enumeration, const std::u16string& why) {
    const std::u16string text =
        u"enumeration " + AttributeText(enumeration, u"name") + u" not refreshed: " + why;
    PostDebugText(text.c_str(), 0);
    if (doc->logFileName.length() != 0)
        AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), text.c_str());
}

// The fresh lists: the loaded document element, run through the form's template of that
// name first when the enumeration names one; null when anything fails.
IXMLDOMElementPtr LoadFreshLists(DOC* doc, IXMLDOMElement* enumeration,
                                 const std::u16string& location) {
    IXMLDOMDocument2Ptr loaded = NewDomFromSource(_variant_t(location.c_str()));
    IXMLDOMElementPtr root = loaded ? DocumentElement(loaded) : nullptr;
    if (!root) {
        LogRefusal(doc, enumeration, location + u" gave no document");
        return nullptr;
    }
    const std::u16string sheet = AttributeText(enumeration, u"updatexsl");
    if (sheet.empty()) return root;
    IXMLDOMDocument2Ptr converted = doc->TransformWithTemplate(_bstr_t(sheet.c_str()), loaded);
    IXMLDOMElementPtr result = converted ? DocumentElement(converted) : nullptr;
    if (!result) LogRefusal(doc, enumeration, u"the template " + sheet + u" gave no lists");
    return result;
}

} // namespace

bool RefreshEnumeration(DOC* doc, IXMLDOMElement* enumeration) {
    if (doc == nullptr || enumeration == nullptr) return false;
    const std::u16string updateUrl = AttributeText(enumeration, u"updateurl");
    if (updateUrl.empty()) return false;
    if (!DateDiffersFromToday(AttributeText(enumeration, u"up-dated")) && !doc->IsOption26Set())
        return false;
    // A document that takes no edits is not refreshed either.
    if (doc->IsStatusBit3or14()) return false;
    std::u16string location, why;
    if (!TemplateUpdateAllowed(doc, updateUrl, &location, &why)) {
        LogRefusal(doc, enumeration, why);
        return false;
    }
    IXMLDOMElementPtr fresh = LoadFreshLists(doc, enumeration, location);
    if (!fresh) return false;

    // The fresh element takes the place of the case list set, else of the list, else
    // joins the enumeration's content.
    IXMLDOMNodePtr replaced;
    for (const WCHAR* kind : {u"condlist", u"list"}) {
        for (IXMLDOMNodePtr at = FirstChildNode(enumeration); at && !replaced;
             at = NextSiblingNode(at))
            if (IsFormVocabularyElement(at, kind)) replaced = at;
        if (replaced) break;
    }
    const bool changed = !replaced || !SameContent(replaced, fresh);
    if (changed) {
        std::u16string content = u"<content>";
        for (IXMLDOMNodePtr at = FirstChildNode(enumeration); at; at = NextSiblingNode(at))
            content += SameNode(at, replaced) ? NodeXml(fresh) : NodeXml(at);
        if (!replaced) content += NodeXml(fresh);
        if (!RecordReplaceChildrenXml(doc, enumeration, content + u"</content>")) return false;
    }
    XmlCall(enumeration,
            enumeration->setAttribute(_bstr_t(u"up-dated"), _variant_t(TodayText().c_str())));
    return changed;
}
