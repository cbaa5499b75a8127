// The switch of a check box or radio button that the user activates: a lone check box
// toggles; a radio button, or a check box that belongs to a group, becomes checked and the
// other members of its group are cleared. The whole change is one undo step.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/forms/formelement.h"
#include "core/layout/chelement.h"
#include "core/layout/fielditems.h"

namespace {

// Sets the glyph, then the state, each as a recorded set-attribute action; a member that
// shows both already is left alone (the records would change nothing).
void WriteMember(DOC* doc, IXMLDOMNode* node, const std::u16string& glyph, bool checked) {
    IXMLDOMElementPtr element(node);
    if (!element) return;
    const std::u16string state = checked ? u"checked" : u"";
    if (AttributeText(element, u"character") == glyph &&
        AttributeText(element, u"formVrnstate") == state)
        return;
    doc->SetAttribute(element, u"character", _variant_t(glyph.c_str()));
    doc->SetAttribute(element, u"formVrnstate", _variant_t(state.c_str()));
}

} // namespace

void DOC::SetCheckState(CHCHARACTER* item) {
    if (item == nullptr || item->OwnerElement() == nullptr) return;
    IXMLDOMNodePtr node = item->OwnerElement()->Node();
    const bool checkBox = item->IsCheckBox(this);
    const bool radio = !checkBox && item->IsRadio(this);
    if (!node || (!checkBox && !radio)) return;
    UndoGroupScope scope(this, "setCheckState", true);
    const std::u16string group = AttributeText(node, u"formVrngroup");
    if (checkBox && group.empty()) {
        const bool wasChecked = item->IsChecked();
        WriteMember(this, node, item->GetGlyph(!wasChecked, this), !wasChecked);
        return;
    }
    const WCHAR* nameAttribute = radio ? u"formVrnradio" : u"formVrnchkbx";
    const std::u16string name = AttributeText(node, nameAttribute);
    if (name.empty()) return;
    // Every member shows the glyphs of the activated character's own kind.
    const std::u16string off = item->GetGlyph(false, this);
    const std::u16string on = item->GetGlyph(true, this);
    IXMLDOMNodePtr section = FindRepeatSection(node);
    IXMLDOMNodePtr root = section ? section : IXMLDOMNodePtr(DocumentElement(dom));
    // Group and name are compared in code: whatever quotes they hold, they select their
    // members only.
    VisitElementsWithAttribute(root, group.empty() ? nameAttribute : u"formVrngroup",
                               group.empty() ? name : group, nullptr, [&](IXMLDOMNode* member) {
                                   if (!SameNode(member, node))
                                       WriteMember(this, member, off, false);
                               });
    WriteMember(this, node, on, true);
}
