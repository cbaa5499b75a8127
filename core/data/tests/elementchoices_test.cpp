// The element choices the modes offer, on generated documents: from a cached schema (the
// sequence, choice and occurrence rules, at most 50 names), from a form's own schema, from
// the fixed XSL-FO rules without one, and in form filling.
#include "core/data/elementchoices.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/data/tests/schemafixture.h"
#include "platform/testing/case_name.h"

using namespace schematests;

namespace {

// Checks which element names are offered at a place in a document, in which order and with which
// command codes. One table of cases runs against a schema registered under this namespace, a
// second against the fixed rules that apply when no schema is known. Small formatters flatten the
// filled slot arrays into one string, so a single comparison covers names, codes and order. The
// tables work on bare DOM documents with a null form, while the last two tests load a real form,
// because its own schema tree and its field bindings belong to the document. Tests that need the
// registered schema must call CacheChoiceSchema first.
const std::string kNs = "urn:test:choices";

// Builds one schema with two roots. In "doc" the sequence wants one title, then one or two para,
// then an optional note and an optional box whose a and b may repeat without limit. "big" is a
// choice of 60 names, i0 to i59, ten more than a list may hold. The expected strings below depend
// on these counts, so changing an occurrence here changes them too.
std::string ChoiceSchema(const std::string& ns) {
    std::string many;
    // Has to run past 50, or the limit test would no longer see a list being cut off.
    for (int i = 0; i < 60; ++i)
        many += "<xs:element name='i" + std::to_string(i) + "' type='xs:string'/>";
    return Xsd("<xs:element name='doc'><xs:complexType><xs:sequence>"
               "<xs:element name='title' type='xs:string'/>"
               "<xs:element name='para' type='xs:string' maxOccurs='2'/>"
               "<xs:element name='note' type='xs:string' minOccurs='0'/>"
               "<xs:element name='box' minOccurs='0'><xs:complexType>"
               "<xs:choice maxOccurs='unbounded'><xs:element name='a' type='xs:string'/>"
               "<xs:element name='b' type='xs:string'/></xs:choice></xs:complexType>"
               "</xs:element></xs:sequence></xs:complexType></xs:element>"
               "<xs:element name='big'><xs:complexType><xs:choice maxOccurs='unbounded'>" +
                   many + "</xs:choice></xs:complexType></xs:element>",
               ns);
}

// Each test that needs the schema calls this itself, so it also works when run alone or in another
// order.
void CacheChoiceSchema() {
    // A non-empty element list means that an earlier test in this process has registered the
    // namespace already, so the schema is built and registered only once.
    if (!SchemaElementList(Wide(kNs).c_str()).empty()) return;
    IXMLDOMSchemaCollectionPtr collection;
    AddSchemaToCollection(collection, TextVariant(ChoiceSchema(kNs)));
    RegisterSchema(SchemaIn(collection, kNs), Wide(kNs).c_str());
}

// The names up to the empty end, joined by blanks.
std::string Names(const ElementNameSlots& names) {
    // Reading stops at the first empty slot, as a user of the list would do. Names left behind
    // that slot do not show up here and need a check of their own.
    std::string text;
    for (const std::u16string& name : names) {
        if (name.empty()) break;
        text += (text.empty() ? "" : " ") + Narrow(name);
    }
    return text;
}

// The choices up to the empty end as "code name" joined by commas.
std::string Choices(const ElementPathSteps& steps) {
    // Keeps the code beside each name, because the same name can be offered twice with different
    // codes, as in "8 fo:block, 2 fo:block".
    std::string text;
    for (const ElementPathStep& step : steps) {
        if (step.name.empty()) break;
        text += (text.empty() ? "" : ", ") + std::to_string(step.index) + " " + Narrow(step.name);
    }
    return text;
}

// One place in a small document and the names expected there. With outside true the question is
// what may stand beside the element, with false what may stand within it.
struct SchemaCase {
    const char* name;
    const char* document; // {ns} stands for the schema's namespace
    const char* element;  // XPath (prefix x bound to the namespace)
    bool outside;
    const char* names;
};
PRINT_CASE_BY_NAME(SchemaCase)

const SchemaCase kSchemaCases[] = {
    {"ASequenceMemberWithRoomOffersItself", "<doc xmlns='{ns}'><title/><para/></doc>",
     "/x:doc/x:para", true, "para"},
    {"AFullSequenceMemberOffersTheNextMember", "<doc xmlns='{ns}'><title/><para/><para/></doc>",
     "/x:doc/x:para[2]", true, "note"},
    {"PrefixedChildrenAreCountedByTheirLocalName", "<y:doc xmlns:y='{ns}'><y:title/></y:doc>",
     "/x:doc/x:title", true, "para"},
    {"InsideTheElementItsRequiredFirstMember", "<doc xmlns='{ns}'><title/></doc>", "/x:doc", false,
     "title"},
    {"AChoiceMemberIsLeftToEveryChildOfItsParent", "<doc xmlns='{ns}'><box><a/></box></doc>",
     "//x:a", true, "a b"},
    {"InsideAChoiceEveryChildWithRoom", "<doc xmlns='{ns}'><box/></doc>", "//x:box", false, "a b"},
    {"AnUndeclaredContextOffersNothing", "<doc xmlns='{ns}'><odd><title/></odd></doc>", "//x:title",
     true, ""},
};

// Gives the schema table a suite of its own; no shared set-up is needed, since the cache is filled
// in the test body.
class SchemaChoiceCases : public ::testing::TestWithParam<SchemaCase> {};

// Asks the same question by two routes, once with the namespace taken from the element and once
// with it passed in, and expects equal answers. For "/x:doc/x:para" with one para present, the
// limit of two leaves room, so para is offered again; with two present it is full and the answer
// moves on to note.
TEST_P(SchemaChoiceCases, FollowTheCachedSchema) {
    CacheChoiceSchema();
    const SchemaCase& c = GetParam();
    std::string text = c.document;
    // Replaces the first placeholder only, so a case's document must contain {ns} exactly once.
    // Without one, find returns npos and replace throws.
    text.replace(text.find("{ns}"), 4, kNs);
    // The prefix x exists just for the XPath. The document itself may use a default namespace or
    // another prefix such as y, and the paths still match.
    IXMLDOMDocument2Ptr dom = LoadDoc(text, (u"xmlns:x='" + Wide(kNs) + u"'").c_str());
    IXMLDOMNodePtr element = Select(dom, Wide(c.element));
    ASSERT_TRUE(element) << c.element;
    ElementNameSlots names;
    const int count = SchemaElementChoices(nullptr, element, c.outside, names);
    EXPECT_EQ(Names(names), c.names);
    // Counts over the whole array instead of stopping at the first empty slot, so a stale name
    // behind the end makes the two numbers differ.
    EXPECT_EQ(count, int(std::count_if(names.begin(), names.end(),
                                       [](const std::u16string& n) { return !n.empty(); })));
    // A fresh array, so that the second call cannot pass on names the first one left.
    ElementNameSlots same;
    EXPECT_EQ(AllowedElementNames(nullptr, element, c.outside, same, Wide(kNs).c_str()), count);
    EXPECT_EQ(Names(same), c.names);
}

INSTANTIATE_TEST_SUITE_P(Places, SchemaChoiceCases, ::testing::ValuesIn(kSchemaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the upper bound and the end mark together. Of the 60 declared names the first 50 come
// back, in slots 0 to 49, and slot 50 stays empty. The caret list then needs one slot more for the
// element itself and another for its end, so the step array must have room for at least 52
// entries.
TEST(ElementChoicesTest, AtMostFiftyNamesThenTheElementsOwnCommandAndTheEnd) {
    CacheChoiceSchema();
    IXMLDOMDocument2Ptr dom = LoadDoc("<big xmlns='" + kNs + "'/>");
    IXMLDOMNodePtr big = DocumentElement(dom);
    ElementNameSlots names;
    EXPECT_EQ(SchemaElementChoices(nullptr, big, false, names), 50);
    EXPECT_EQ(Narrow(names[49]), "i49");
    EXPECT_EQ(Narrow(names[50]), "");
    EXPECT_EQ(SchemaElementQuery(nullptr, Wide(kNs).c_str(), big, names), 50);

    ElementPathSteps steps;
    // Plants a name just where the end mark belongs. The filled list uses slots 0 to 50, so slot
    // 51 reads empty afterwards only if the call clears it.
    steps[51].name = u"left over";
    EXPECT_TRUE(CaretElementChoices(nullptr, big, false, steps));
    EXPECT_EQ(steps[0].index, kInsertAtCaret);
    EXPECT_EQ(Narrow(steps[49].name), "i49");
    EXPECT_EQ(steps[50].index, kElementAtCaret);
    EXPECT_EQ(Narrow(steps[50].name), "big");
    EXPECT_EQ(Narrow(steps[51].name), "") << "the list always ends";
    // Namespaces without a tree give no names.
    IXMLDOMDocument2Ptr other = LoadDoc("<big xmlns='urn:test:uncached'/>");
    // The array still holds the 50 names of the query before, so the empty first slot shows that a
    // call without results resets the list as well.
    EXPECT_EQ(SchemaElementChoices(nullptr, DocumentElement(other), false, names), 0);
    EXPECT_EQ(Narrow(names[0]), "");
}

// Compares the three modes on the same element. Names from the schema come without a prefix, while
// the element's own entry keeps the name written in the document, x:doc, and follows them.
TEST(ElementChoicesTest, EachModeWithASchema) {
    CacheChoiceSchema();
    IXMLDOMDocument2Ptr dom = LoadDoc("<x:doc xmlns:x='" + kNs + "'><x:title/></x:doc>");
    IXMLDOMNodePtr root = DocumentElement(dom);
    ElementPathSteps steps;
    EXPECT_TRUE(SelectionElementChoices(nullptr, root, false, steps));
    EXPECT_EQ(Choices(steps), "2 title, 8 x:doc");
    EXPECT_TRUE(CaretElementChoices(nullptr, root, false, steps));
    EXPECT_EQ(Choices(steps), "1 title, 176 x:doc");
    EXPECT_TRUE(SelectedElementChoices(nullptr, root, false, steps));
    EXPECT_EQ(Choices(steps), "4 title, 8 x:doc");
    // The step array still holds the last mode's entries here. A null element must give false and
    // also empty the list, so that old choices cannot be offered again.
    for (auto fill : {SelectionElementChoices, CaretElementChoices, SelectedElementChoices}) {
        EXPECT_FALSE(fill(nullptr, nullptr, false, steps));
        EXPECT_EQ(Choices(steps), "");
    }
}

// One row of the fixed rules: a mode, an element and the full expected list. An empty list also
// means that the mode must return false.
struct FoCase {
    const char* name;
    bool (*fill)(DOC*, IXMLDOMNode*, bool, ElementPathSteps&);
    const char* element; // XPath in the generated form
    // A std::string and not a plain pointer, because several rows append the shared list kSeven to
    // their first entry.
    std::string choices;
};
PRINT_CASE_BY_NAME(FoCase)

const char* const kForm =
    "<fo:root xmlns:fo='{fo}' xmlns:o='urn:test:other'><fo:page-sequence><fo:flow>"
    "<fo:block>t<fo:inline>i</fo:inline><fo:character character='x'/>"
    "<fo:inline formVrn='f'>v</fo:inline><fo:inline formVrndate='d'>1.1.2000</fo:inline>"
    "<fo:character formVrnchkbx='c' character='x'/><fo:character formVrnradio='r' "
    "character='x'/></fo:block><fo:block-container/>"
    "<fo:list-block><fo:list-item><fo:list-item-label/><fo:list-item-body/></fo:list-item>"
    "</fo:list-block><fo:table><fo:table-column/><fo:table-body><fo:table-row><fo:table-cell/>"
    "</fo:table-row></fo:table-body></fo:table><o:thing/></fo:flow></fo:page-sequence>"
    "</fo:root>";

// The seven insertions expected alike for a block, a table cell and a list item label. It must
// stay above kFoCases, since objects in one source file are initialised in the order of their
// definition and the table copies this text.
const std::string kSeven = "1 fo:table, 1 fo:list-block, 1 fo:block, 1 fo:character, "
                           "1 fo:inline, 1 fo:leader, 1 fo:external-graphic";

// Where a path matches several elements, the row means the first in document order. "//fo:inline"
// is therefore the plain inline holding "i", and the form fields need an attribute test to be
// reached.
const FoCase kFoCases[] = {
    {"SelectedTable", SelectedElementChoices, "//fo:table", "160 fo:table"},
    {"SelectedListItem", SelectedElementChoices, "//fo:list-item", "160 fo:list-item"},
    {"SelectedFlow", SelectedElementChoices, "//fo:flow", "160 fo:flow"},
    {"SelectedBlock", SelectedElementChoices, "//fo:block", "168 fo:block"},
    {"SelectedInline", SelectedElementChoices, "//fo:inline", "168 fo:inline"},
    {"SelectedPageSequence", SelectedElementChoices, "//fo:page-sequence", ""},
    {"SelectedOtherVocabulary", SelectedElementChoices, "//o:thing", "160 o:thing"},
    {"SelectionInBlock", SelectionElementChoices, "//fo:block",
     "8 fo:block, 2 fo:block, 2 fo:inline"},
    {"SelectionInBlockContainer", SelectionElementChoices, "//fo:block-container",
     "8 fo:block-container, 2 fo:block, 2 fo:inline"},
    {"SelectionInInline", SelectionElementChoices, "//fo:inline", "2 fo:inline"},
    {"SelectionInTableCell", SelectionElementChoices, "//fo:table-cell", "2 fo:block, 2 fo:inline"},
    {"SelectionInListItemBody", SelectionElementChoices, "//fo:list-item-body",
     "2 fo:block, 2 fo:inline"},
    {"SelectionInTable", SelectionElementChoices, "//fo:table", ""},
    {"SelectionInOtherVocabulary", SelectionElementChoices, "//o:thing", ""},
    {"CaretInListBlock", CaretElementChoices, "//fo:list-block",
     "160 fo:list-block, 1 fo:list-item"},
    {"CaretInListItem", CaretElementChoices, "//fo:list-item",
     "160 fo:list-item, 1 fo:list-item-label, 1 fo:list-item-body"},
    {"CaretInListItemLabel", CaretElementChoices, "//fo:list-item-label",
     "176 fo:list-item-label, " + kSeven},
    {"CaretInBlock", CaretElementChoices, "//fo:block", "176 fo:block, " + kSeven},
    {"CaretInTableCell", CaretElementChoices, "//fo:table-cell", "160 fo:table-cell, " + kSeven},
    {"CaretInTableColumn", CaretElementChoices, "//fo:table-column", "160 fo:table-column"},
    {"CaretInTableRow", CaretElementChoices, "//fo:table-row", "160 fo:table-row"},
    {"CaretInInline", CaretElementChoices, "//fo:inline",
     "176 fo:inline, 1 fo:character, 1 fo:inline"},
    {"CaretInCharacter", CaretElementChoices, "//fo:character", ""},
    {"CaretInFlow", CaretElementChoices, "//fo:flow", "1 fo:table, 1 fo:list-block, 1 fo:block"},
    {"CaretInTableBody", CaretElementChoices, "//fo:table-body", "176 fo:table-body"},
    {"CaretInTextField", CaretElementChoices, "//fo:inline[@formVrn]", "32 fo:inline"},
    {"CaretInDateField", CaretElementChoices, "//fo:inline[@formVrndate]", "32 fo:inline"},
    {"CaretInCheckBox", CaretElementChoices, "//fo:character[@formVrnchkbx]", ""},
    {"CaretInRadioButton", CaretElementChoices, "//fo:character[@formVrnradio]", ""},
    {"CaretInOtherVocabulary", CaretElementChoices, "//o:thing", "188 o:thing"},
};

// Separate from the schema suite because its parameter type differs and no schema may be involved.
class FoChoiceCases : public ::testing::TestWithParam<FoCase> {};

// Always asks for the inside of the element and passes no document, so neither a form's schema nor
// its bindings can influence the answer.
TEST_P(FoChoiceCases, FollowTheFixedRulesWithoutASchema) {
    const FoCase& c = GetParam();
    IXMLDOMDocument2Ptr dom = LoadDoc(
        kForm,
        (u"xmlns:fo='" + std::u16string(kFoNamespace) + u"' xmlns:o='urn:test:other'").c_str());
    IXMLDOMNodePtr element = Select(dom, Wide(c.element));
    ASSERT_TRUE(element) << c.element;
    ElementPathSteps steps;
    // Ties the result to the list: true exactly when at least one choice is expected.
    EXPECT_EQ(c.fill(nullptr, element, false, steps), !c.choices.empty());
    EXPECT_EQ(Choices(steps), c.choices);
}

INSTANTIATE_TEST_SUITE_P(Elements, FoChoiceCases, ::testing::ValuesIn(kFoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- with a form

TEST_F(DataModelTest, AFormWithoutANamespaceOffersWhatItsOwnSchemaAllows) {
    // Two para elements fill the sequence member, so once the schema is known only the next
    // member, note, can follow the second one.
    ASSERT_TRUE(LoadModel("<doc><title/><para/><para/></doc>"));
    ElementPathSteps steps;
    IXMLDOMNodePtr para = Node("/doc/para[2]");
    // Without its schema, another vocabulary's fixed answers.
    EXPECT_TRUE(CaretElementChoices(doc, para, true, steps));
    // The same code 188 that o:thing gets in the table above, so elements without a namespace are
    // treated like a foreign vocabulary until a schema is there.
    EXPECT_EQ(Choices(steps), "188 para");
    schemaTree* tree = nullptr;
    IXMLDOMSchemaCollectionPtr collection;
    AddSchemaToCollection(collection, TextVariant(ChoiceSchema("")));
    BuildSchemaTree(SchemaIn(collection, ""), tree);
    // Hands the raw tree to the document, which owns it from here on. It must not be deleted in
    // the test.
    doc->ownSchemaTree.reset(tree);
    EXPECT_TRUE(CaretElementChoices(doc, para, true, steps));
    EXPECT_EQ(Choices(steps), "1 note, 176 para");
    // The place a position record names: outside the element before or after it.
    const struct {
        int32_t kind;
        bool outside;
    } kinds[] = {{PositionRecord::kAfter, true},
                 {PositionRecord::kInside, false},
                 {PositionRecord::kBefore, true},
                 {PositionRecord::kInsideFromEnd, false}};
    for (auto [kind, outside] : kinds) {
        PositionRecord record;
        record.Name(para);
        record.kind = kind;
        // Starts as the opposite of the expected value, so the comparison fails if the call leaves
        // the flag untouched.
        bool found = !outside;
        IXMLDOMNodePtr element = ChoiceElementOfRecord(doc, record, &found);
        EXPECT_TRUE(SameNode(element, para)) << kind;
        EXPECT_EQ(found, outside) << kind;
    }
    // Set to true beforehand for the same reason: a record that names no node must give no element
    // and also reset the flag to false.
    bool outside = true;
    EXPECT_FALSE(ChoiceElementOfRecord(doc, PositionRecord{}, &outside));
    EXPECT_FALSE(outside);
}

// Contrasts a form without a data model, where a field is offered as it is, with a model form,
// where the binding decides.
TEST_F(DataModelTest, FormFillingOffersTheOpenFieldUnlessItIsReadOnly) {
    ElementPathSteps steps;
    ASSERT_TRUE(LoadModel(FormText("<fo:block><fo:inline formVrn='a'>x</fo:inline></fo:block>")));
    // No open field gives false and an empty list.
    EXPECT_FALSE(FormFillChoices(doc, nullptr, steps));
    EXPECT_EQ(Choices(steps), "");
    FormElementPtr plain = Control("//fo:inline");
    EXPECT_TRUE(FormFillChoices(doc, plain.get(), steps));
    EXPECT_EQ(Choices(steps), "96 aa");

    ASSERT_TRUE(LoadModel(ModelForm("<data><a>1</a><b>2</b></data>",
                                    "<fm:bind Id='a' nodeset='/data/a'/>"
                                    "<fm:bind Id='b' nodeset='/data/b' readonly='true()'/>",
                                    "<fo:block><fo:inline formVrn='a'>1</fo:inline>"
                                    "<fo:inline formVrn='b'>2</fo:inline>"
                                    "<fo:inline formVrn='loose'>3</fo:inline></fo:block>")));
    // Field a is bound and writable and is offered. Field b is bound but read-only, and "loose"
    // has no binding at all; both get nothing, although an unbound field was offered in the form
    // without a model.
    const struct {
        const char* field;
        const char* choices;
    } cases[] = {{"a", "96 aa"}, {"b", ""}, {"loose", ""}};
    for (const auto& c : cases) {
        FormElementPtr field =
            Control(("//fo:inline[@formVrn='" + std::string(c.field) + "']").c_str());
        ASSERT_TRUE(field) << c.field;
        // The conversion to std::string makes this compare the text and not two pointers.
        EXPECT_EQ(FormFillChoices(doc, field.get(), steps), std::string(c.choices) != "")
            << c.field;
        EXPECT_EQ(Choices(steps), c.choices) << c.field;
    }
}

} // namespace
