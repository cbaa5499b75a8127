// Repeating sections in forms without a data model: the limits and the queries, copies
// inserted (of the enclosing section when the inner one is full) with their fields reset
// and the caret in the right field, copies removed, every section reduced to its first
// copy, elements made sections, each as one undo step; hostile limits, names and nesting.
#include "core/forms/sections.h"
#include "core/forms/tests/sectionsfixture.h"
#include "core/foundation/uitext.h"

#include <optional>
#include <string>

namespace {

// A person section (a name with a default and an age with the tab stop) between two plain
// blocks; `attributes` go on the section.
std::string PersonForm(const std::string& attributes, int copies = 1) {
    // Copy i holds the name Ann followed by i and the age 3 followed by i, so two copies read
    // Ann1, 31 and Ann2, 32. The attributes are pasted into the tag as they stand, so the caller
    // must pass well-formed ones.
    std::string flow = "<fo:block>Persons</fo:block>";
    for (int i = 1; i <= copies; ++i)
        flow += "<fo:block formVrnrepe='person' " + attributes +
                ">Name: <fo:inline formVrn='name' formVrndefault='nobody'>Ann" + std::to_string(i) +
                "</fo:inline> Age: <fo:inline formVrnnumber='age' formVrntabstop='1'>3" +
                std::to_string(i) + "</fo:inline></fo:block>";
    flow += "<fo:block>After: <fo:inline formVrn='after'>z</fo:inline></fo:block>";
    return FormText(flow);
}

// Rows r inside two copies of a section s, each copy holding `rows` rows.
std::string NestedForm(const std::string& rowAttributes, int rows) {
    // Each value names its place: 2.3 is the third row of the second group. The groups allow five
    // copies, so with two present there is room for another when the rows are full.
    std::string flow;
    for (int s = 1; s <= 2; ++s) {
        flow += "<fo:block formVrnrepe='s' formVrnmaxoccurs='5'>Group " + std::to_string(s);
        for (int r = 1; r <= rows; ++r)
            flow += "<fo:block formVrnrepe='r' " + rowAttributes + ">Row <fo:inline formVrn='v'>" +
                    std::to_string(s) + "." + std::to_string(r) + "</fo:inline></fo:block>";
        flow += "</fo:block>";
    }
    return FormText(flow);
}

std::string UiText(const char* key) {
    const WCHAR* text = GetUIString(key);
    return text != nullptr ? Narrow(text) : std::string();
}

} // namespace

// ----- limits and queries

struct LimitCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores only.
    const char* name;
    const char* minimum; // nullptr: no attribute
    const char* maximum;
    int copies;
    bool canClone, canRemove;
};

// A missing minimum works like 1: two copies may lose one, a single copy may not go. A minimum of
// 0 or -1 lets the last copy go, and a maximum of -1 is already reached by one copy. Text that is
// not a number, or a number beyond 32 bits, differs from an empty limit: both queries answer no.
const LimitCase kLimitCases[] = {
    {"NoLimits", nullptr, nullptr, 1, true, false},
    {"TwoCopiesWithoutMinimumLoseOne", nullptr, nullptr, 2, true, true},
    {"FullAtTheMaximum", nullptr, "3", 3, false, true},
    {"BelowTheMaximum", nullptr, "3", 2, true, true},
    {"EmptyLimitsAreNoLimits", "", "", 1, true, false},
    {"MinimumZeroLetsTheLastCopyGo", "0", nullptr, 1, true, true},
    {"MinimumTwoKeepsTwo", "2", nullptr, 2, true, false},
    {"SpacesAroundANumber", " 2 ", " 4 ", 3, true, true},
    {"TextIsNoLimit", "abc", "abc", 2, false, false},
    {"NegativeMaximumIsFull", "-1", "-1", 1, false, true},
    {"PowerNotationIsNoNumber", "10^12", "10^12", 2, false, false},
    {"BeyondThirtyTwoBits", "1000000000000", "1000000000000", 2, false, false},
};

class SectionLimitsTest : public SectionsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SectionLimitsTest, QueriesFollowTheLimits) {
    const LimitCase& c = GetParam();
    // A null limit leaves the attribute out, while an empty text writes it without a value. The
    // table expects the same answers for both, so the two forms have to stay distinct here.
    std::string attributes;
    if (c.minimum != nullptr) attributes += std::string("formVrnminoccurs='") + c.minimum + "' ";
    if (c.maximum != nullptr) attributes += std::string("formVrnmaxoccurs='") + c.maximum + "'";
    ASSERT_TRUE(Load(PersonForm(attributes, c.copies)));
    CaretIn("//*[@formVrn='name']");
    EXPECT_TRUE(doc->InRepeatingSection());
    EXPECT_EQ(doc->CountSectionCopies(Node("//*[@formVrnrepe]")), c.copies);
    EXPECT_EQ(doc->CanCloneSection(), c.canClone);
    EXPECT_EQ(doc->CanRemoveSection(), c.canRemove);
    // Without an enclosing section the insert does what the query says.
    const std::string before = Canonical();
    EXPECT_EQ(doc->CloneFormSection(true), c.canClone);
    EXPECT_EQ(Count("//*[@formVrnrepe]"), size_t(c.copies + (c.canClone ? 1 : 0)));
    if (!c.canClone) {
        EXPECT_EQ(Canonical(), before);
    }
    EXPECT_FALSE(doc->Status() & kStatusSectionEditing) << "the guard is cleared on every way out";
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionLimitsTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectionsTest, QueriesOutsideEverySectionAnswerNo) {
    ASSERT_TRUE(Load(PersonForm("")));
    CaretIn("//*[@formVrn='after']");
    EXPECT_FALSE(doc->InRepeatingSection());
    EXPECT_FALSE(doc->CanCloneSection());
    EXPECT_FALSE(doc->CanRemoveSection());
    EXPECT_EQ(doc->SelectCurrentSection(false), u"");
    EXPECT_EQ(doc->CountSectionCopies(Node("//*[@formVrn='after']")), 0);
    const std::string before = Canonical();
    EXPECT_FALSE(doc->CloneFormSection(true)) << "nothing was inserted";
    EXPECT_FALSE(doc->DeleteFormSection()) << "nothing was removed";
    EXPECT_EQ(Canonical(), before);
    EXPECT_FALSE(doc->CanUndo());
}

TEST_F(SectionsTest, TheSelectedSectionItselfCanBeRemovedAndSelected) {
    ASSERT_TRUE(Load(PersonForm("", 2)));
    SelectElementsOf("(//*[@formVrnrepe='person'])[2]");
    EXPECT_TRUE(doc->CanRemoveSection());
    const std::u16string xpath = doc->SelectCurrentSection(true);
    EXPECT_TRUE(SameNode(SelectSingle(doc->dom, xpath.c_str()), Node("(//*[@formVrnrepe])[2]")));
}

// ----- inserting

TEST_F(SectionsTest, ACopyFollowsItsSectionWithResetFieldsAndTheCaretInTheTabStop) {
    ASSERT_TRUE(Load(PersonForm("formVrnmaxoccurs='3'")));
    // The caret starts in the name, yet must end in the age of the copy: the tab stop decides, not
    // the field the person was in.
    CaretIn("//*[@formVrn='name']");
    const std::string before = Canonical();
    ASSERT_TRUE(doc->CloneFormSection(true));
    EXPECT_EQ(Count("//*[@formVrnrepe='person']"), 2u);
    EXPECT_EQ(Texts("//*[@formVrn='name']"), "Ann1|nobody") << "the name takes its default";
    EXPECT_NE(Text("(//*[@formVrnnumber='age'])[2]"), "31") << "the number is cleared";
    EXPECT_EQ(Attr("(//*[@formVrnnumber='age'])[2]", u"activated"), "true");
    EXPECT_EQ(Count("//*[@activated]"), 1u);
    // Besides the activated mark, the caret position itself is turned into a record and back into
    // its element, so the test notices when mark and caret disagree.
    const PositionRecord caret = UndoLayout().recordOf(doc, doc->ActivePos());
    EXPECT_TRUE(SameNode(SelectRecordElement(doc, caret), Node("(//*[@formVrnnumber='age'])[2]")));
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), UiText("CloneFormSectionundostring"));
    ExpectOneUndoStep(before);
}

TEST_F(SectionsTest, WithoutResetTheCopyKeepsItsValuesAndTheCaretGoesToTheFirstField) {
    ASSERT_TRUE(Load(FormText("<fo:block formVrnrepe='p'>A <fo:inline formVrn='a'>x</fo:inline> B "
                              "<fo:inline formVrn='b'>y</fo:inline></fo:block>")));
    // No field has a tab stop, so the copy's first field, a, is chosen although the caret was in
    // b.
    CaretIn("//*[@formVrn='b']");
    ASSERT_TRUE(doc->CloneFormSection(false));
    EXPECT_EQ(Texts("//*[@formVrn]"), "x|y|x|y");
    EXPECT_EQ(Attr("(//*[@formVrn='a'])[2]", u"activated"), "true");
}

TEST_F(SectionsTest, AnInsertExpressionKeepsTheCopiedValues) {
    // The reset is asked for and the field has the default d, but the insert expression on the
    // section keeps the copied text; with a reset the second value would be d.
    ASSERT_TRUE(
        Load(FormText("<fo:block formVrnrepe='p' formVrnoninsert='{StrCat(1, 2)}'>A "
                      "<fo:inline formVrn='a' formVrndefault='d'>kept</fo:inline></fo:block>")));
    CaretIn("//*[@formVrn='a']");
    ASSERT_TRUE(doc->CloneFormSection(true));
    EXPECT_EQ(Texts("//*[@formVrn='a']"), "kept|kept");
}

TEST_F(SectionsTest, AFullInnerSectionCopiesTheEnclosingOneAndAFullFormCopiesNothing) {
    ASSERT_TRUE(Load(NestedForm("formVrnmaxoccurs='2'", 2)));
    CaretIn("(//*[@formVrn='v'])[1]");
    // This query looks at the innermost section alone, where the rows are full at two of two.
    // CloneFormSection goes further out and copies the group, which has two of five, so no here
    // and true below do not conflict.
    EXPECT_FALSE(doc->CanCloneSection());
    const std::string before = Canonical();
    ASSERT_TRUE(doc->CloneFormSection(true));
    EXPECT_EQ(Count("//*[@formVrnrepe='s']"), 3u);
    EXPECT_EQ(Count("(//*[@formVrnrepe='s'])[2]/*[@formVrnrepe='r']"), 2u)
        << "the copy of the group holds its rows";
    EXPECT_EQ(Count("(//*[@formVrnrepe='s'])[1]/*[@formVrnrepe='r']"), 2u);
    ExpectOneUndoStep(before);

    // Every group full too: nothing is inserted, and the guard does not stay.
    ASSERT_TRUE(Load(NestedForm("formVrnmaxoccurs='2'", 2)));
    // Two groups with a maximum of 2 leave no room on the outer level either, so the search
    // outwards ends without a section to copy.
    for (IXMLDOMNodePtr group : SelectAll(doc->dom, u"//*[@formVrnrepe='s']"))
        IXMLDOMElementPtr(group)->setAttribute(_bstr_t(u"formVrnmaxoccurs"), _variant_t(u"2"));
    CaretIn("(//*[@formVrn='v'])[1]");
    const std::string full = Canonical();
    EXPECT_FALSE(doc->CloneFormSection(true));
    EXPECT_EQ(Canonical(), full);
    // An empty maximum is no limit, so the group can be copied again; a guard left set by the
    // refused call would make this insert fail too.
    IXMLDOMElementPtr(Node("(//*[@formVrnrepe='s'])[1]"))
        ->setAttribute(_bstr_t(u"formVrnmaxoccurs"), _variant_t(u""));
    EXPECT_TRUE(doc->CloneFormSection(true)) << "a later insert still works";
}

TEST_F(SectionsTest, RowsAreCountedAndNumberedPerEnclosingCopy) {
    ASSERT_TRUE(Load(NestedForm("", 3)));
    for (int group = 1; group <= 2; ++group)
        for (int row = 1; row <= 3; ++row) {
            const std::string xpath = "(//*[@formVrnrepe='s'])[" + std::to_string(group) +
                                      "]/*[@formVrnrepe='r'][" + std::to_string(row) + "]";
            // The count is taken within the row's own group: 3, not the 6 rows of the whole form.
            EXPECT_EQ(doc->CountSectionCopies(Node(xpath.c_str())), 3);
            FormElementPtr control = Control(xpath.c_str());
            ASSERT_TRUE(control);
            EXPECT_EQ(static_cast<FORMREPE*>(control.get())->CopyIndex(), row) << xpath;
        }
    // The fifth value in document order is 2.2, after the three of group 1. The new row lands
    // between 2.2 and 2.3, and its field has no default, so it is reset to an empty text, seen as
    // the doubled bar below. Group 1 keeps 3 rows and group 2 now has 4.
    CaretIn("(//*[@formVrn='v'])[5]");
    ASSERT_TRUE(doc->CloneFormSection(true));
    EXPECT_EQ(doc->CountSectionCopies(Node("(//*[@formVrnrepe='r'])[1]")), 3);
    EXPECT_EQ(doc->CountSectionCopies(Node("(//*[@formVrnrepe='r'])[5]")), 4);
    EXPECT_EQ(Texts("//*[@formVrn='v']"), "1.1|1.2|1.3|2.1|2.2||2.3");
}

// A section name used both in the form itself and inside another section: the copies
// inside the other section belong to it and neither count nor number among the form's
// own copies, with and without numbers kept for a change.
TEST_F(SectionsTest, CopiesInsideAnotherSectionBelongToIt) {
    const std::string row = "<fo:block formVrnrepe='r'>Row <fo:inline formVrn='v'>x</fo:inline>"
                            "</fo:block>";
    ASSERT_TRUE(Load(FormText(row + "<fo:block formVrnrepe='s'>Group" + row + row +
                              "</fo:block><fo:block>" + row + "</fo:block>")));
    // In document order rows 1 and 4 belong to the form and rows 2 and 3 to section s. Row 4 sits
    // in a plain block, which is not a section and so does not take it from the form: its number
    // is 2 although three rows precede it.
    const char* const outer[] = {"(//*[@formVrnrepe='r'])[1]", "(//*[@formVrnrepe='r'])[4]"};
    const char* const inner[] = {"(//*[@formVrnrepe='r'])[2]", "(//*[@formVrnrepe='r'])[3]"};
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "numbers kept" : "numbers counted");
        // The scope object exists only in the second round and lives until that round ends, so all
        // the queries in it run under kept numbers.
        std::optional<CopyNumberingScope> numbering;
        if (kept) numbering.emplace();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(doc->CountSectionCopies(Node(outer[i])), 2) << outer[i];
            EXPECT_EQ(doc->CountSectionCopies(Node(inner[i])), 2) << inner[i];
            FormElementPtr own = Control(outer[i]), held = Control(inner[i]);
            ASSERT_TRUE(own && held);
            EXPECT_EQ(static_cast<FORMREPE*>(own.get())->CopyIndex(), i + 1) << outer[i];
            EXPECT_EQ(static_cast<FORMREPE*>(held.get())->CopyIndex(), i + 1) << inner[i];
        }
    }
}

TEST_F(SectionsTest, TheGuardRefusesAnInsertAndARemoval) {
    ASSERT_TRUE(Load(PersonForm("", 2)));
    CaretIn("//*[@formVrn='name']");
    const std::string before = Canonical();
    // Setting the bit by hand puts the document in the state of a change under way, so both calls
    // must turn back before touching anything.
    doc->SetStatusBits(kStatusSectionEditing, true);
    EXPECT_FALSE(doc->CloneFormSection(true));
    EXPECT_FALSE(doc->DeleteFormSection());
    EXPECT_EQ(Canonical(), before);
    EXPECT_TRUE(doc->Status() & kStatusSectionEditing) << "a refused call leaves the guard alone";
}

// ----- removing

TEST_F(SectionsTest, RemovingACopyPutsTheCaretIntoTheNextFieldAsOneStep) {
    ASSERT_TRUE(Load(PersonForm("", 3)));
    CaretIn("(//*[@formVrn='name'])[2]");
    const std::string before = Canonical();
    ASSERT_TRUE(doc->DeleteFormSection());
    EXPECT_EQ(Texts("//*[@formVrn='name']"), "Ann1|Ann3");
    // The next sibling is the third copy: the field after it and outside it.
    EXPECT_EQ(Attr("//*[@formVrn='after']", u"activated"), "true");
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), UiText("DeleteFormSectionundostring"));
    ExpectOneUndoStep(before);
}

TEST_F(SectionsTest, RemovingTheLastElementOfItsParentGoesBackToTheFieldBefore) {
    ASSERT_TRUE(
        Load(FormText("<fo:block><fo:inline formVrn='before'>b</fo:inline></fo:block>"
                      "<fo:block><fo:block formVrnrepe='p'><fo:inline formVrn='a'>1</fo:inline>"
                      "</fo:block><fo:block formVrnrepe='p'><fo:inline formVrn='a'>2</fo:inline>"
                      "</fo:block></fo:block>")));
    // The removed copy has no next sibling, so the search runs backwards and stops at the nearest
    // field, the a of the first copy, and not at the field named before.
    SelectElementsOf("(//*[@formVrnrepe='p'])[2]");
    ASSERT_TRUE(doc->DeleteFormSection());
    EXPECT_EQ(Texts("//*[@formVrn='a']"), "1");
    EXPECT_EQ(Attr("//*[@formVrn='a']", u"activated"), "true");
    // The removal left the first copy's field active, so this call acts on that section. Its only
    // copy goes although CanRemoveSection answers no for a single copy without a minimum.
    EXPECT_TRUE(doc->MoveToFormField()) << "the other name removes the remaining copy";
    EXPECT_EQ(Count("//*[@formVrnrepe]"), 0u);
}

// ----- collapsing

TEST_F(SectionsTest, CollapsingLeavesTheFirstCopyOfEveryName) {
    ASSERT_TRUE(Load(
        FormText("<fo:block formVrnrepe='r'>r1</fo:block><fo:block formVrnrepe='r'>r2</fo:block>"
                 "<fo:block formVrnrepe='r'>r3</fo:block><fo:block formVrnrepe='s'>s1</fo:block>"
                 "<fo:block formVrnrepe='s'>s2</fo:block>")));
    const std::string before = Canonical();
    doc->CollapseRepeatingSections();
    EXPECT_EQ(Texts("//*[@formVrnrepe]"), "r1|s1");
    // The marks serve the collapse while it works and must not stay in the document, where they
    // would be saved with it.
    EXPECT_EQ(Count("//*[@tobedeleted]"), 0u);
    ExpectOneUndoStep(before);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Count("//*[@tobedeleted]"), 0u) << "undo brings back no marks";
}

TEST_F(SectionsTest, CollapsingNestedCopiesRemovesWhatLiesInRemovedCopies) {
    ASSERT_TRUE(Load(NestedForm("", 3)));
    doc->CollapseRepeatingSections();
    // Of six rows one is left: group 2 goes with its three, and group 1 keeps its first. A
    // repeated row can thus lie inside a group that is itself removed.
    EXPECT_EQ(Texts("//*[@formVrn='v']"), "1.1");
    EXPECT_TRUE(doc->CanUndo());
}

// ----- making sections

struct TargetCase {
    const char* name;
    const char* selected;
    const char* target; // nullptr: none
};

// A cell stands for its row and a body for its table, while a field and a column give no target.
// The second block of the flow is already the section named old, so the same element takes the new
// name and limits.
const TargetCase kTargetCases[] = {
    {"ABlockItself", "//fo:block[@id='plain']", "//fo:block[@id='plain']"},
    {"ACellMakesItsRow", "//fo:table-cell", "//fo:table-row"},
    {"ABodyMakesItsTable", "//fo:table-body", "//fo:table"},
    {"AFieldNever", "//*[@formVrn='f']", nullptr},
    {"ASectionGetsNewLimits", "//fo:flow/fo:block[2]", "//fo:flow/fo:block[2]"},
    {"AColumnIsNoTarget", "//fo:table-column", nullptr},
};

class SectionTargetTest : public SectionsTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(SectionTargetTest, SetAsFormFieldMarksTheTarget) {
    const TargetCase& c = GetParam();
    ASSERT_TRUE(Load(FormText(
        "<fo:block id='plain'>Text <fo:inline formVrn='f'>v</fo:inline></fo:block>"
        "<fo:block formVrnrepe='old'>o</fo:block>"
        "<fo:table><fo:table-column column-width='50mm'/><fo:table-body><fo:table-row>"
        "<fo:table-cell><fo:block>c</fo:block></fo:table-cell></fo:table-row></fo:table-body>"
        "</fo:table>")));
    SelectElementsOf(c.selected);
    IXMLDOMNodePtr target = doc->FormFieldTarget();
    if (c.target == nullptr) {
        EXPECT_FALSE(target);
        EXPECT_FALSE(doc->SetAsFormField(u"n", u"1", u"4"));
        EXPECT_FALSE(doc->CanUndo());
        return;
    }
    EXPECT_TRUE(SameNode(target, Node(c.target)));
    const std::string before = Canonical();
    ASSERT_TRUE(doc->SetAsFormField(u"it's \"n\"", u"1", u"4"));
    EXPECT_EQ(Attr(c.target, u"formVrnrepe"), "it's \"n\"");
    EXPECT_EQ(Attr(c.target, u"formVrnminoccurs"), "1");
    EXPECT_EQ(Attr(c.target, u"formVrnmaxoccurs"), "4");
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), UiText("setAsFormFieldUs"));
    ExpectOneUndoStep(before);
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionTargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- hostile names and nesting

TEST_F(SectionsTest, NamesWithQuotesAndAThousandCharactersAreCopiesOfTheirOwnName) {
    // An XPath 1.0 literal has no escapes and cannot hold both kinds of quote, so a name like this
    // cannot simply be pasted into a path to find its copies.
    const std::string quoted = "it's \"x\"]" + std::string(1000, 'n');
    // Only the double quote needs escaping, because the attribute below is delimited by double
    // quotes; the apostrophe may stay as it is.
    const std::string escaped = [&] {
        std::string out;
        for (char c : quoted)
            out += c == '"' ? std::string("&quot;") : std::string(1, c);
        return out;
    }();
    // The second section's name is the first 20 characters of the escaped text, which cover both
    // escaped quotes whole, the bracket and one n. It is a prefix of the first name, so a count
    // that compared only the beginnings would find 2 copies instead of 1.
    ASSERT_TRUE(Load(FormText("<fo:block formVrnrepe=\"" + escaped +
                              "\" formVrnmaxoccurs='2'>"
                              "<fo:inline formVrn='a'>1</fo:inline></fo:block>"
                              "<fo:block formVrnrepe=\"" +
                              escaped.substr(0, 20) +
                              "\">"
                              "<fo:inline formVrn='b'>2</fo:inline></fo:block>")));
    CaretIn("//*[@formVrn='a']");
    EXPECT_EQ(doc->CountSectionCopies(Node("(//*[@formVrnrepe])[1]")), 1);
    ASSERT_TRUE(doc->CloneFormSection(true));
    EXPECT_EQ(doc->CountSectionCopies(Node("(//*[@formVrnrepe])[1]")), 2);
    EXPECT_EQ(Attr("(//*[@formVrnrepe])[2]", u"formVrnrepe"), quoted);
    EXPECT_FALSE(doc->CanCloneSection());
    doc->CollapseRepeatingSections();
    EXPECT_EQ(Count("//*[@formVrnrepe]"), 2u);
}

TEST_F(SectionsTest, SectionsNestedAHundredDeep) {
    std::string open, close;
    // d0 is the outermost level and d99 the innermost, and the one copy on each level already
    // fills it.
    for (int depth = 0; depth < 100; ++depth) {
        open += "<fo:block formVrnrepe='d" + std::to_string(depth) + "' formVrnmaxoccurs='1'>";
        close += "</fo:block>";
    }
    ASSERT_TRUE(Load(FormText(open + "<fo:inline formVrn='deep'>x</fo:inline>" + close)));
    CaretIn("//*[@formVrn='deep']");
    EXPECT_TRUE(doc->InRepeatingSection());
    EXPECT_FALSE(doc->CanCloneSection());
    EXPECT_FALSE(doc->CloneFormSection(true)) << "every level is full";
    IXMLDOMElementPtr(Node("//*[@formVrnrepe='d0']"))
        ->setAttribute(_bstr_t(u"formVrnmaxoccurs"), _variant_t(u""));
    const std::string before = Canonical();
    ASSERT_TRUE(doc->CloneFormSection(true)) << "the outermost takes the copy";
    // The copy of d0 brings its whole content along, so the innermost section is there twice too,
    // all within a single undo step.
    EXPECT_EQ(Count("//*[@formVrnrepe='d0']"), 2u);
    EXPECT_EQ(Count("//*[@formVrnrepe='d99']"), 2u);
    ExpectOneUndoStep(before);
    doc->CollapseRepeatingSections();
    // Removing the second d0 takes its 99 inner levels with it; the first nest has one copy of
    // each name and stays whole.
    EXPECT_EQ(Count("//*[@formVrnrepe='d99']"), 1u);
}
