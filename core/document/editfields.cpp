// Putting form fields back to their defaults, field kind by field kind, through the
// ordinary commands inside one undo group.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editfields.h"
#include "core/document/editservices.h"
#include "core/document/edittext.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/neighbours.h"
#include "platform/msxml/fastread.h"

namespace {

// Puts a form field back to its default value. ClearFormFields finds the kind with FormFieldKind,
// evaluates the default expression while the field is still untouched, and then branches: some
// kinds get new text, check boxes and radio buttons a new state and glyph, lists the text of their
// default item, and a field with nothing to show is emptied. Changes to attributes and content go
// through DOC or undo records, so the undo index tells at the end whether anything happened and
// whether a caret record is due.
constexpr int kCodeDefault = 287;
// The value of the character format that carries the form-field kind.
constexpr int kFormatFieldKind = 10;

struct FieldAttribute {
    const WCHAR* name;
    int kind;
};
// Must hold the same names as the query in FormFieldKind: a name missing there is not found, and
// one missing here gives kFieldNone. Names are compared whole, so formVrn does not match
// formVrnlist and the order of the rows does not matter.
const FieldAttribute kFieldAttributes[] = {
    {u"formVrnchkbx", kFieldCheckBox},     {u"formVrn", kFieldText},
    {u"formVrnlist", kFieldList},          {u"formVrnindexlist", kFieldIndexList},
    {u"formVrnradio", kFieldRadio},        {u"formVrndate", kFieldDate},
    {u"formVrnnumber", kFieldNumber},      {u"formVrntime", kFieldTime},
    {u"formVrnbinfile", kFieldBinaryFile},
};

bool SetText(DOC* doc, IXMLDOMNode* node, const WCHAR* name, const std::u16string& value) {
    // The conversion asks the node for its element interface; for a text node or null it yields
    // null and the answer is false.
    IXMLDOMElementPtr element(node);
    return element && doc->SetAttribute(element, name, _variant_t(value.c_str()));
}

// The value goes in as text: markup characters in it are characters, never tags.
void ReplaceWithText(DOC* doc, IXMLDOMNode* node, const std::u16string& value) {
    doc->ReplaceElementContent(node, EscapeXmlText(value, false).c_str());
}

// The field's path, found once for the records that name the field (its cleaning and the
// caret after it), with the field kept beside it: clearing a field changes what is inside
// it, not where it stands, so the records find it again by a check instead of a query.
class FieldName {
public:
    FieldName(DOC* doc, IXMLDOMNode* node) : doc_(doc), node_(node) {}
    const STRHANDLE& Path() {
        Find();
        return path_;
    }
    const KeptNode& Kept() {
        Find();
        return kept_;
    }

private:
    void Find() {
        // An empty path means not looked up yet. The search waits for the first use, so a check
        // box already at its default costs no path query.
        if (!path_.IsEmpty()) return;
        path_ = GetNodeXPath(node_);
        // The revision is that of the tree at the moment of the lookup, which may already include
        // changes made to the field's attributes.
        kept_.Keep(path_, node_, XmlTreeRevision(doc_->dom));
    }

    DOC* doc_;
    // Not counted as a reference: the caller keeps the node alive for as long as this object is in
    // use.
    IXMLDOMNode* node_;
    STRHANDLE path_;
    KeptNode kept_;
};

void Clean(DOC* doc, FieldName& field) {
    doc->RecordUndo(new UndoCleanElement(doc, field.Path(), field.Kept()));
}

} // namespace

int FormFieldKind(DOC* doc, IXMLDOMNode* node) {
    if (node == nullptr) return kFieldNone;
    // A character format from the layout decides alone, even when it says 0; the attributes are
    // read when there is no layout element or it gives no format.
    if (CHELEMENT* element = NodeLayoutElement(doc, node)) {
        CharProps format;
        if (element->CharFormat(format, doc)) return int(format.Get(kFormatFieldKind));
    }
    IXMLDOMNodePtr first = SelectSingle(
        node, u"@formVrn|@formVrnlist|@formVrnchkbx|@formVrnradio|@formVrnindexlist|@formVrndate|"
              u"@formVrnnumber|@formVrntime|@formVrnbinfile");
    if (!first) return kFieldNone;
    const std::u16string name = NodeName(first);
    for (const FieldAttribute& field : kFieldAttributes)
        if (name == field.name) return field.kind;
    return kFieldNone;
}

std::u16string FieldGlyph(IXMLDOMNode* element, bool radio, bool checked) {
    // An empty own glyph counts as none, so an element may override one state and keep the
    // standard glyph for the other.
    const std::u16string own = AttributeText(element, checked ? u"characteron" : u"characteroff");
    if (!own.empty()) return own;
    if (radio) return checked ? u"9673" : u"9675";
    return checked ? u"8864" : u"9633";
}

bool DOC::ClearFormFields(IXMLDOMNode* node) {
    UndoGroupScope scope(this, "CleanElementsUs", true);
    // With a data model in form-filling mode the service does the whole job and its answer is
    // returned. This comes before the null check, so node may be null on this path.
    const EDITSERVICES& services = EditServices();
    if (HasDataModel() && services.isFormFillingMode(this))
        return services.insertRepeatedData(CurrentMode());
    if (node == nullptr) return false;
    // Compared with the index at the end to learn whether a step was recorded.
    const LONG start = UndoIndex();
    FieldName field(this, node);
    const int kind = FormFieldKind(this, node);
    const std::u16string value = EvaluateAttributeExpression(this, node, kCodeDefault);
    bool asBinary = false;
    switch (kind) {
    case kFieldNumber:
        // A number field without a default gets 00.0 as its text and is not left empty.
        ReplaceWithText(this, node, value.empty() ? u"00.0" : value);
        break;
    case kFieldDate:
    case kFieldTime:
        // The default goes into the value attribute, even when empty, and the shown content is
        // then cleaned.
        SetText(this, node, kind == kFieldDate ? u"formVrndatevalue" : u"formVrntimevalue", value);
        Clean(this, field);
        break;
    case kFieldCheckBox:
    case kFieldRadio: {
        const bool radio = kind == kFieldRadio;
        const bool byDefault = value == u"checked";
        const bool current = AttributeText(node, u"formVrnstate") == u"checked";
        // Any state other than "checked" counts as unchecked. A field already at its default is
        // left alone, which keeps the undo index where it was.
        if (current != byDefault) {
            SetText(this, node, u"character", FieldGlyph(node, radio, byDefault));
            SetText(this, node, u"formVrnstate", byDefault ? u"checked" : u"");
        }
        break;
    }
    case kFieldList:
    case kFieldIndexList: {
        const std::u16string displayCode = AttributeText(node, u"formVrndisplaycode");
        // The state is emptied first; for a plain list it stays so, while an index list gets the
        // default item's value below.
        SetText(this, node, u"formVrnstate", u"");
        bool applied = false;
        // The loop does not stop at the first default item: with defaults on the first and third
        // items, the third one's text is what remains.
        for (const IXMLDOMNodePtr& item : services.fillList(this, node)) {
            if (NodeName(item) != u"fm:listitem" || AttributeText(item, u"formVrndefault").empty())
                continue;
            applied = true;
            if (kind == kFieldIndexList) {
                const std::u16string itemValue = AttributeText(item, u"value");
                SetText(this, node, u"formVrnstate", itemValue);
                // With no display code the field shows the item's text, otherwise its value. An
                // item with value 3 and text March shows March or 3.
                ReplaceWithText(this, node,
                                displayCode.empty() ? AttributeText(item, u"itemtext") : itemValue);
            } else {
                ReplaceWithText(this, node, AttributeText(item, u"itemtext"));
            }
        }
        // A list without a default item is emptied the same way as a binary file field.
        asBinary = !applied;
        break;
    }
    case kFieldBinaryFile:
        asBinary = true;
        break;
    // Text fields and nodes that are no field at all both come here.
    default:
        if (!value.empty())
            ReplaceWithText(this, node, value);
        else
            Clean(this, field);
    }
    if (asBinary) {
        SetText(this, node, u"formVrnbindata", u"");
        Clean(this, field);
    }
    // The caret goes to the field's start when the field changed (a field at its default
    // leaves no step).
    if (UndoIndex() != start) {
        PositionRecord caret = MakePosition(field.Path().Text(), 0, 1);
        // The kept node lets the record find the field without running the path query again.
        caret.element = field.Kept();
        RecordUndo(new UndoSetPos(this, caret));
    }
    SetStateFlags(kDocEdited);
    return true;
}
