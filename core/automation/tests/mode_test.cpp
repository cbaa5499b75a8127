// The view's mode object: the aggregate and its five faces (what QueryInterface answers,
// how long they live), and the _XMLVrnMode queries over every kind of mode, called by name
// as a script host calls them.
#include "core/document/selections.h"
#include "core/automation/tests/modeobjectfixture.h"
#include "core/document/nodeaddress.h"
#include "core/forms/sections.h"
#include "core/interaction/modes.h"

#include <array>

using modetests::SampleForm;

namespace {

const IID* const kFaces[] = {&_XMLVrnMode::iid, &XMLVrnTextMode::iid, &_XMLVrnElementSelection::iid,
                             &XMLVrnFrameSelection::iid, &XMLVrnTableSelection::iid};

// A mode whose element path has a given number of steps.
class PathMode : public SELOBJ {
public:
    PathMode(DOC* doc, int steps) : SELOBJ(doc), steps_(steps) {}
    bool ElementPath(ElementPathSteps& steps) override {
        for (int i = 0; i < steps_ && i < kElementPathSteps; ++i)
            steps[i] = ElementPathStep{u"e" + std::u16string(1, char16_t(u'a' + i % 26)), i};
        return steps_ > 0;
    }

private:
    int steps_;
};

} // namespace

TEST(ModeAggregate, AnswersOnlyItsFiveFacesAndLivesAsLongAsItsCount) {
    const int before = ModeI::LiveObjects();
    ModeI* aggregate = ModeI::Create(nullptr, nullptr);
    ASSERT_NE(aggregate, nullptr);
    aggregate->AddRef();
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(aggregate->QueryInterface(IID_IUnknown, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(aggregate->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    std::array<IUnknown*, 5> faces{};
    for (size_t i = 0; i < faces.size(); ++i) {
        ASSERT_EQ(aggregate->QueryInterface(*kFaces[i], reinterpret_cast<void**>(&faces[i])), S_OK);
        // Each face reaches each of its siblings, and itself as its own IUnknown.
        for (const IID* sibling : kFaces) {
            IUnknown* other = nullptr;
            ASSERT_EQ(faces[i]->QueryInterface(*sibling, reinterpret_cast<void**>(&other)), S_OK);
            other->Release();
        }
        IUnknown* self = nullptr;
        ASSERT_EQ(faces[i]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
        EXPECT_EQ(self, faces[i]);
        self->Release();
    }
    aggregate->Release();
    // The faces' references keep the aggregate; the last one ends it with its faces.
    EXPECT_EQ(ModeI::LiveObjects(), before + 1);
    for (IUnknown* face : faces)
        face->Release();
    EXPECT_EQ(ModeI::LiveObjects(), before);
}

TEST_F(ModeTest, TheViewHoldsOneModeObjectUntilItGoes) {
    const int before = ModeI::LiveObjects();
    Show(SampleForm());
    EXPECT_EQ(ModeI::LiveObjects(), before + 1);
    _XMLVrnMode* again = nullptr;
    ASSERT_EQ(view->get_Mode(&again), S_OK);
    EXPECT_EQ(again, mode.GetInterfacePtr());
    again->Release();
    // The faces got through any face are those the aggregate gave.
    IDispatch* text = Face<XMLVrnTextMode>();
    _XMLVrnMode* back = nullptr;
    ASSERT_EQ(text->QueryInterface(_XMLVrnMode::iid, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, mode.GetInterfacePtr());
    back->Release();

    // Scripts reach the mode object by name.
    IDispatch* named = Doc()->Owner()->AutomationObject(u"mode");
    EXPECT_EQ(named, static_cast<IDispatch*>(mode.GetInterfacePtr()));
    if (named != nullptr) named->Release();

    // The host lets go of the mode: the view keeps it.
    mode = nullptr;
    EXPECT_EQ(ModeI::LiveObjects(), before + 1);
    // A mode the host still holds outlives the view and answers without it.
    ASSERT_EQ(view->get_Mode(&again), S_OK);
    mode = _XMLVrnModePtr(again, false);
    view = nullptr;
    EXPECT_EQ(ModeI::LiveObjects(), before + 1);
    LONG can = 7;
    EXPECT_EQ(mode->get_CanCopy(&can), S_OK);
    mode = nullptr;
    EXPECT_EQ(ModeI::LiveObjects(), before);
}

TEST_F(ModeTest, AViewWithoutADocumentModeHandsOutNone) {
    Show(SampleForm());
    DestroyModeStack(Doc());
    _XMLVrnMode* none = reinterpret_cast<_XMLVrnMode*>(1);
    ASSERT_EQ(view->get_Mode(&none), S_OK);
    EXPECT_EQ(none, nullptr);
    Doc()->ResetModeStack();
}

// ----- the queries over every kind of mode

struct ModeKind {
    const char* name;
    // Puts the shown sample form into the mode.
    void (*enter)(ModeTest& test, DOC* doc);
    LONG textActive, elementActive, frameActive, tableActive;
    LONG canCopy, canCut, canDelete, canInsertParagraph, canSetAsFormField;
    LONG elementCount, commandState;
    // The selected element's attribute names for hosts (the table selection and the plain
    // mode of a read-only document select the document element).
    const char16_t* attributes;
    const char16_t* currentXPathNode; // the node the current XPath names; null: empty
    bool caretPoint;                  // GetCaretPoint gives the caret's screen point
};

void PrintTo(const ModeKind& kind, std::ostream* out) {
    *out << kind.name;
}

class ModeKindTest : public ModeTest, public ::testing::WithParamInterface<ModeKind> {
public:
    static void EnterText(ModeTest& test, DOC*) {
        static_cast<ModeKindTest&>(test).CaretInto(u"//*[@id='first']");
    }
    static void FormFilling(ModeTest& test, DOC*) {
        auto& self = static_cast<ModeKindTest&>(test);
        ASSERT_EQ(self.document->put_FormFillMode(VARIANT_TRUE), S_OK);
        self.CaretInto(u"//*[@formVrn='name']");
    }
    static void Element(ModeTest&, DOC* doc) { SelectElements(doc, u"//*[@id='second']"); }
    static void Frame(ModeTest&, DOC* doc) { SetFrameSelection(doc, u"//*[@id='second']"); }
    static void Table(ModeTest& test, DOC*) {
        auto& self = static_cast<ModeKindTest&>(test);
        self.CaretInto(u"//fo:table-row[2]/fo:table-cell[1]/fo:block");
        ASSERT_EQ(self.Call(self.Face<XMLVrnTableSelection>(), u"Activate", {_variant_t()}), S_OK);
    }
    static void ReadOnly(ModeTest& test, DOC*) {
        auto& self = static_cast<ModeKindTest&>(test);
        ASSERT_EQ(self.document->put_ReadOnly(VARIANT_TRUE), S_OK);
        // The document's mode for its new state.
        self.Doc()->ResetModeStack();
    }
};

TEST_P(ModeKindTest, EveryFaceAnswersForTheCurrentMode) {
    const ModeKind& kind = GetParam();
    Show(SampleForm());
    kind.enter(*this, Doc());
    modetests::Pump();
    IDispatch* m = mode.GetInterfacePtr();
    EXPECT_EQ(Number(Face<XMLVrnTextMode>(), u"Active"), kind.textActive);
    EXPECT_EQ(Number(Face<_XMLVrnElementSelection>(), u"Active"), kind.elementActive);
    EXPECT_EQ(Number(Face<XMLVrnFrameSelection>(), u"Active"), kind.frameActive);
    EXPECT_EQ(Number(Face<XMLVrnTableSelection>(), u"Active"), kind.tableActive);
    EXPECT_EQ(Number(m, u"CanCopy"), kind.canCopy);
    EXPECT_EQ(Number(m, u"CanCut"), kind.canCut);
    EXPECT_EQ(Number(m, u"CanDelete"), kind.canDelete);
    EXPECT_EQ(Number(m, u"CanSetAsFormField"), kind.canSetAsFormField);
    // What no kind of mode changes here.
    EXPECT_EQ(Text(m, u"ElementIdList"), u"first|second|third");
    EXPECT_EQ(Text(m, u"MatchingCssRules"), u"");
    EXPECT_EQ(Text(m, u"SchemaElementInfo"), u"");
    EXPECT_EQ(Number(m, u"IsBarcodeSelected"), 0);
    EXPECT_EQ(Number(m, u"CanCloneSection"), 0);
    EXPECT_EQ(Number(m, u"CurrentPageIndex"), 0);
    EXPECT_EQ(Number(m, u"CanInsertParagraph"), kind.canInsertParagraph);
    EXPECT_EQ(Number(m, u"CanInsertBulletedList"), 1);
    EXPECT_EQ(Number(m, u"CanInsertDateField"), 1);
    EXPECT_EQ(Number(Face<_XMLVrnElementSelection>(), u"Count"), kind.elementCount);
    std::u16string names;
    const LONG count = Number(m, u"AttributeCount");
    for (LONG i = 0; i < count; ++i)
        names += (i == 0 ? u"" : u" ") + Text(m, u"GetAttributeName", {_variant_t(i)});
    EXPECT_EQ(names, kind.attributes);
    EXPECT_EQ(Number(Face<XMLVrnTextMode>(), u"CommandState"), kind.commandState);

    const std::u16string xpath = Text(m, u"CurrentXPath");
    if (kind.currentXPathNode == nullptr) {
        EXPECT_EQ(xpath, u"");
    } else {
        IXMLDOMNodePtr expected = SelectSingle(Doc()->dom, kind.currentXPathNode);
        IXMLDOMNodePtr named = xpath.empty() ? nullptr : SelectSingle(Doc()->dom, xpath.c_str());
        EXPECT_TRUE(expected && named && SameNode(expected, named)) << Narrow(xpath);
    }

    LONG x = 0, y = 0;
    _variant_t outX, outY;
    outX.vt = VT_BYREF | VT_I4;
    outX.plVal = &x;
    outY.vt = VT_BYREF | VT_I4;
    outY.plVal = &y;
    ASSERT_EQ(Call(m, u"GetCaretPoint", {outX, outY}), S_OK);
    outX.vt = outY.vt = VT_EMPTY; // the test's own longs
    if (kind.caretPoint) {
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
    } else {
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModeKindTest,
    // Active: text, element, frame, table faces; can copy, cut, delete, insert a paragraph,
    // set as form field; element count; command state; attributes; node of the XPath;
    // caret point.
    ::testing::Values(ModeKind{"Text", &ModeKindTest::EnterText, 1, 0, 0, 0, 1, 0, 0, 1, -1, 0, 0,
                               u"id", u"//*[@id='first']", true},
                      ModeKind{"FormFilling", &ModeKindTest::FormFilling, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, u"formVrn activated", u"//*[@formVrn='name']", true},
                      ModeKind{"Element", &ModeKindTest::Element, 0, 1, 0, 0, 1, 1, 1, 1, -1, 1, 0,
                               u"id x y", u"//*[@id='second']", false},
                      ModeKind{"Frame", &ModeKindTest::Frame, 0, 1, 1, 0, 1, 1, 1, 1, -1, 1, 0,
                               u"id x y", u"//*[@id='second']", false},
                      ModeKind{"Table", &ModeKindTest::Table, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0,
                               LONG(SELTABLE::kSingleCellMask), u"",
                               u"//fo:table-row[2]/fo:table-cell[1]", false},
                      ModeKind{"ReadOnly", &ModeKindTest::ReadOnly, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                               u"xmlns:fo xml:space", nullptr, false}),
    [](const ::testing::TestParamInfo<ModeKind>& info) { return std::string(info.param.name); });

// ----- the queries' own rules

TEST_F(ModeTest, TheElementPathListsUpToFiftyOneSteps) {
    Show(SampleForm());
    const struct { int steps, listed; } cases[] = {{0, 0}, {1, 1}, {51, 51}, {52, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        DestroyModeStack(Doc());
        PushMode(Doc(), new PathMode(Doc(), c.steps));
        std::u16string expected;
        for (int i = 0; i < c.listed; ++i) {
            const std::string index = std::to_string(i);
            expected += u"e" + std::u16string(1, char16_t(u'a' + i % 26)) + u"[" +
                        std::u16string(index.begin(), index.end()) + u"]";
        }
        EXPECT_EQ(Text(mode, u"ElementPath"), expected);
    }
    Doc()->ResetModeStack();
}

TEST_F(ModeTest, WorkingAttributesAreNeitherListedNorTakenOff) {
    Show(SampleForm());
    SelectElements(Doc(), u"//*[@id='second']");
    // The core keeps its own working attributes di and vti beside the form's x and y.
    IXMLDOMElementPtr element = SelectSingle(Doc()->dom, u"//*[@id='second']");
    ASSERT_TRUE(element);
    element->setAttribute(_bstr_t(u"vti"), _variant_t(u"4"));
    const auto before = NodeAttributes(element);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(Number(mode, u"AttributeCount"), 3);
    EXPECT_EQ(Text(mode, u"GetAttributeName", {_variant_t(LONG(0))}), u"id");
    EXPECT_EQ(Text(mode, u"GetAttributeName", {_variant_t(LONG(1))}), u"x");
    EXPECT_EQ(Text(mode, u"GetAttributeName", {_variant_t(LONG(2))}), u"y");
    EXPECT_EQ(Text(mode, u"GetAttributeName", {_variant_t(LONG(3))}), u"");
    EXPECT_EQ(Text(mode, u"GetAttributeName", {_variant_t(LONG(-1))}), u"");
    EXPECT_EQ(NodeAttributes(element), before);
    // Values are read as they stand; an absent attribute is a null string.
    _variant_t value;
    ASSERT_EQ(Call(mode, u"GetAttributeValue", {_variant_t(u"vti")}, &value), S_OK);
    EXPECT_EQ(documenttests::VariantText(value), u"4");
    ASSERT_EQ(Call(mode, u"GetAttributeValue", {_variant_t(u"absent")}, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(value.bstrVal, nullptr);
    // Null out pointers are refused with error info.
    EXPECT_EQ(mode->get_AttributeCount(nullptr), E_INVALIDARG);
    EXPECT_EQ(mode->GetAttributeName(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(mode->get_CurrentXPath(nullptr), E_INVALIDARG);
    EXPECT_EQ(mode->get_SchemaElementInfo(nullptr), E_INVALIDARG);
    EXPECT_EQ(mode->get_MatchingCssRules(nullptr), E_INVALIDARG);
    EXPECT_EQ(mode->GetAttributeValue(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(ModeTest, IdsRulesAndSchemaNamesOfTheForm) {
    Show(SampleForm());
    CaretInto(u"//*[@id='first']");
    EXPECT_EQ(Text(mode, u"ElementIdList"), u"first|second|third");
    // An XSL-FO form carries its formats itself: no style-sheet rules.
    EXPECT_EQ(Text(mode, u"MatchingCssRules"), u"");
    // No schema is known for the XSL-FO namespace here.
    EXPECT_EQ(Text(mode, u"SchemaElementInfo"), u"");
    EXPECT_EQ(mode->get_ElementIdList(nullptr), S_OK);
}

TEST_F(ModeTest, InsertCapabilitiesFollowTheCaretInAFormField) {
    Show(SampleForm());
    const char16_t* const followers[] = {
        u"CanInsertParagraph", u"CanInsertHeading",      u"CanJumpToTarget", u"CanInsertBold",
        u"CanInsertItalic",    u"CanInsertInternalLink", u"CanEditBarcode"};
    const char16_t* const always[] = {u"CanInsertBulletedList", u"CanInsertNumberedList",
                                      u"CanInsertListItem",     u"CanInsertSection",
                                      u"CanSetElementId",       u"CanClearElementId",
                                      u"CanInsertTitle",        u"CanInsertCheckBox",
                                      u"CanInsertListField",    u"CanInsertDateField"};
    for (const bool inField : {false, true}) {
        SCOPED_TRACE(inField ? "in a field" : "in text");
        CaretInto(inField ? u"//*[@formVrn='name']" : u"//*[@id='first']", 2);
        for (const char16_t* name : followers)
            EXPECT_EQ(Number(mode, name), inField ? 0 : 1) << Narrow(name);
        for (const char16_t* name : always)
            EXPECT_EQ(Number(mode, name), 1) << Narrow(name);
    }
}

TEST_F(ModeTest, FormElementsAndSectionsAtTheSelection) {
    Show(SampleForm());
    CaretInto(u"//*[@formVrn='name']", 1);
    _variant_t element = Get(mode, u"CurrentFormElement");
    ASSERT_EQ(element.vt, VT_DISPATCH);
    ASSERT_NE(element.pdispVal, nullptr);
    EXPECT_EQ(Text(element.pdispVal, u"Name"), u"name");
    // Each call makes a new object.
    _variant_t again = Get(mode, u"CurrentFormElement");
    EXPECT_NE(again.pdispVal, element.pdispVal);
    // No repeating section around the field.
    _variant_t section = Get(mode, u"CurrentSection");
    EXPECT_TRUE(section.vt == VT_DISPATCH && section.pdispVal == nullptr);
    // Sections are cloned and deleted only while a form is filled in.
    EXPECT_EQ(Number(mode, u"CanCloneSection"), 0);
    EXPECT_EQ(Number(mode, u"CanDeleteSection"), 0);
    EXPECT_EQ(mode->get_CurrentFormElement(nullptr), S_OK);
}

TEST_F(ModeTest, SelectionPropertiesOfTheSelectedElement) {
    Show(SampleForm());
    CaretInto(u"//*[@id='first']", 2);
    const _variant_t bold = Get(mode, u"SelectionProperty", {_variant_t(LONG(1))});
    EXPECT_EQ(bold.vt, VT_I4);
    EXPECT_EQ(bold.lVal, 0);
    const _variant_t family = Get(mode, u"SelectionProperty", {_variant_t(LONG(8))});
    EXPECT_EQ(family.vt, VT_BSTR);
    const _variant_t block = Get(mode, u"SelectionProperty", {_variant_t(LONG(18))});
    EXPECT_EQ(block.vt, VT_I4);
    // Codes above 100 leave the answer as it was.
    VARIANT untouched;
    untouched.vt = VT_I4;
    untouched.lVal = 4242;
    EXPECT_EQ(mode->get_SelectionProperty(101, &untouched), S_OK);
    EXPECT_EQ(untouched.vt, VT_I4);
    EXPECT_EQ(untouched.lVal, 4242);
}

TEST_F(ModeTest, TrueIsMinusOneForBarcodesAndFormFieldTargets) {
    Show(Expand("<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master "
                "master-name='p' page-width='210mm' page-height='297mm' margin='1in'>"
                "<fo:region-body/></fo:simple-page-master></fo:layout-master-set>"
                "<fo:page-sequence master-reference='p'><fo:flow flow-name='xsl-region-body'>"
                "<fo:block id='text'>Plain <fo:inline formVrn='f'>field</fo:inline></fo:block>"
                "<fo:block><fo:instream-foreign-object>"
                "<fm:barcode xmlns:fm='{fm}'>12345</fm:barcode></fo:instream-foreign-object>"
                "</fo:block></fo:flow></fo:page-sequence></fo:root>"));
    CaretInto(u"//*[@id='text']", 1);
    EXPECT_EQ(Number(mode, u"IsBarcodeSelected"), 0);
    // A block may become a repeating section; a field may not.
    EXPECT_EQ(Number(mode, u"CanSetAsFormField"), -1);
    CaretInto(u"//*[@formVrn='f']", 1);
    EXPECT_EQ(Number(mode, u"CanSetAsFormField"), 0);
    SelectElements(Doc(), u"//fo:instream-foreign-object");
    EXPECT_EQ(Number(mode, u"IsBarcodeSelected"), -1);
    EXPECT_EQ(mode->get_CanSetAsFormField(nullptr), S_OK);
}

TEST_F(ModeTest, ThePageIndexOfTheCaret) {
    Show(modetests::FourPages());
    CaretInto(u"(//fo:block)[3]", 1);
    EXPECT_EQ(Number(mode, u"CurrentPageIndex"), 2);
    SelectElements(Doc(), u"(//fo:block)[3]");
    EXPECT_EQ(Number(mode, u"CurrentPageIndex"), 0);
}

TEST_F(ModeTest, SectionsAreClonedAndDeletedOnlyWhileTheFormIsFilledIn) {
    Show(Wide(std::string(SAMPLE_FORMS_DIR) + "/market-stall-application.fo"));
    ASSERT_TRUE(Doc()->IsFlag20Set());
    CaretInto(u"(//*[@formVrn='helpername'])[1]", 1);
    // The helper section has two copies and no limits.
    EXPECT_EQ(Number(mode, u"CanCloneSection"), 1);
    EXPECT_EQ(Number(mode, u"CanDeleteSection"), 1);
    _variant_t section = Get(mode, u"CurrentSection");
    ASSERT_EQ(section.vt, VT_DISPATCH);
    ASSERT_NE(section.pdispVal, nullptr);
    EXPECT_EQ(Text(section.pdispVal, u"Name"), u"helper");
    // Not while a section is being cloned, nor in a read-only form.
    Doc()->SetStatusBits(kStatusSectionEditing, true);
    EXPECT_EQ(Number(mode, u"CanCloneSection"), 0);
    Doc()->SetStatusBits(kStatusSectionEditing, false);
    ASSERT_EQ(document->put_ReadOnly(VARIANT_TRUE), S_OK);
    EXPECT_EQ(Number(mode, u"CanCloneSection"), 0);
    EXPECT_EQ(Number(mode, u"CanDeleteSection"), 0);
}

TEST_F(ModeTest, WithoutAViewWindowTheCurrentXPathIsLeftAlone) {
    Show(SampleForm(), false);
    BSTR untouched = reinterpret_cast<BSTR>(0x1234);
    EXPECT_EQ(mode->get_CurrentXPath(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1234));
    LONG x = 0, y = 0;
    EXPECT_EQ(mode->GetCaretPoint(&x, &y), S_OK);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(mode->GetCaretPoint(nullptr, nullptr), S_OK);
}

TEST_F(ModeTest, SchemaNamesAndStyleRulesOfAnotherVocabulary) {
    BSTR message = nullptr;
    ASSERT_EQ(host_.Application()->RegisterSchema(
                  _variant_t(
                      u"<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' "
                      u"targetNamespace='urn:mode:c' xmlns='urn:mode:c' "
                      u"elementFormDefault='qualified'><xs:element name='order'>"
                      u"<xs:complexType><xs:choice maxOccurs='unbounded'><xs:element name='count'/>"
                      u"<xs:element name='price'/></xs:choice></xs:complexType>"
                      u"</xs:element></xs:schema>"),
                  &message),
              S_OK);
    SysFreeString(message);
    Show(u"<order xmlns='urn:mode:c'><count>3</count><price>4</price></order>");
    SelectElements(Doc(), u"/*");
    // Each name the declaration allows, each followed by "|".
    EXPECT_EQ(Text(mode, u"SchemaElementInfo"), u"count|price|");
    // Without a rule of a style sheet, the element's own name.
    EXPECT_EQ(Text(mode, u"MatchingCssRules"), u"order");
}

// Every operation of every face, called by name with awkward arguments (markup in texts,
// -1 for numbers, nothing for objects) in each kind of mode: each answers, none fails the
// process. Dialogs that open on the way are cancelled.
TEST_P(ModeKindTest, EveryOperationOfEveryFaceAnswersAwkwardArguments) {
    Show(SampleForm());
    GetParam().enter(*this, Doc());
    modetests::Pump();
    const PLATFORM_DIALOG_HOOK previous =
        PlatformSetDialogHook([](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    for (const IID* iid : kFaces) {
        IDispatch* face = nullptr;
        ASSERT_EQ(mode->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
        ITypeInfo* info = nullptr;
        ASSERT_EQ(face->GetTypeInfo(0, 0, &info), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        for (UINT k = 0; k < attr->cFuncs; ++k) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(info->GetFuncDesc(k, &f), S_OK);
            std::vector<_variant_t> args;
            std::vector<LONG> outs(size_t(f->cParams), 0);
            for (SHORT p = 0; p < f->cParams; ++p) {
                const ELEMDESC& param = f->lprgelemdescParam[p];
                if (param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) continue;
                _variant_t arg;
                switch (param.tdesc.vt) {
                case VT_BSTR:
                    arg = _variant_t(u"<a b='&amp;'>\"it's\"</a>");
                    break;
                case VT_BOOL:
                    arg = _variant_t(true);
                    break;
                case VT_VARIANT:
                    break;
                case VT_I4:
                    arg = _variant_t(LONG(-1));
                    break;
                case VT_PTR:
                    // An out number of its own (GetCaretPoint).
                    arg.vt = VT_BYREF | VT_I4;
                    arg.plVal = &outs[size_t(p)];
                    break;
                default:
                    arg.vt = VT_DISPATCH;
                    arg.pdispVal = nullptr;
                    break;
                }
                args.push_back(arg);
            }
            BSTR name = nullptr;
            UINT count = 0;
            info->GetNames(f->memid, &name, 1, &count);
            const WORD kind = f->invkind == INVOKE_PROPERTYGET   ? DISPATCH_PROPERTYGET
                              : f->invkind == INVOKE_PROPERTYPUT ? DISPATCH_PROPERTYPUT
                                                                 : DISPATCH_METHOD;
            _variant_t result;
            // The caret locator's circles take a second to shrink; they are not what this
            // walk looks at.
            if (std::u16string(name) != u"LocateCaret")
                latebound::CallByName(face, name, kind, args, &result);
            for (_variant_t& arg : args)
                if (arg.vt == (VT_BYREF | VT_I4)) arg.vt = VT_EMPTY;
            SysFreeString(name);
            info->ReleaseFuncDesc(f);
            modetests::Pump();
            ASSERT_TRUE(DOC::IsAlive(Doc()));
        }
        info->ReleaseTypeAttr(attr);
        info->Release();
        face->Release();
    }
    PlatformSetDialogHook(previous);
}

TEST_F(ModeTest, ElementCommandsGoToTheCurrentMode) {
    Show(SampleForm());
    CaretInto(u"//fo:table-row[1]/fo:table-cell[1]/fo:block", 1);
    ASSERT_EQ(Call(Face<XMLVrnTableSelection>(), u"Activate", {_variant_t()}), S_OK);
    // 32 empties the selected cells.
    ASSERT_EQ(Call(mode, u"ApplyElementCommand", {_variant_t(u""), _variant_t(LONG(32))}), S_OK);
    EXPECT_EQ(NodeText(SelectSingle(Doc()->dom, u"//fo:table-row[1]/fo:table-cell[1]")), u"");
    EXPECT_EQ(NodeText(SelectSingle(Doc()->dom, u"//fo:table-row[1]/fo:table-cell[2]")), u"B1");
    // 4 renames the selected elements.
    SelectElements(Doc(), u"//*[@id='first']");
    ASSERT_EQ(Call(mode, u"ApplyElementCommand", {_variant_t(u"fo:inline"), _variant_t(LONG(4))}),
              S_OK);
    EXPECT_EQ(NodeText(SelectSingle(Doc()->dom, u"//fo:flow/fo:inline")), u"Hello world");
    // Copy goes to the mode as well.
    EXPECT_EQ(Call(mode, u"Copy"), S_OK);
}
