// Typing and the editing commands on the sample forms laid out for real: the no-break
// space, the keyboard language's quotes, overwrite, Delete, Backspace, Enter (the host's
// answer, the element menu, preserved line feeds), the word deletions, the time stamp, one
// undo step per typing group, the relayout after typing in a table cell against a layout
// from scratch, and hostile input.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/undoaction.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/typing.h"
#include "platform/win32/nls.h"
#include "platform/win32/user_internal.h"

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the file's line ends as they are. A file that can't be opened gives an empty
// string, which LoadSample reports.
std::string SampleText(const char* name) {
    std::ifstream in(std::string(SAMPLE_FORMS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keyboard's language for the length of a test.
class KeyboardLanguage {
public:
    // The language is captured by value, so the source doesn't depend on the argument's life. The
    // source it replaces is kept and put back by the destructor, so nested scopes must end in
    // reverse order.
    explicit KeyboardLanguage(LANGID language)
        : previous_(SetPlatformKeyboardLanguageSource([language] { return language; })) {}
    ~KeyboardLanguage() { SetPlatformKeyboardLanguageSource(previous_); }

private:
    PlatformKeyboardLanguageSource previous_;
};

// Ctrl held for the length of a test.
class CtrlDown {
public:
    CtrlDown() { platform::user::SetKeyDown(VK_CONTROL, true); }
    // Leaves the key up whatever its state was before, so two of these must not overlap.
    ~CtrlDown() { platform::user::SetKeyDown(VK_CONTROL, false); }
};

class TypingTest : public PagesTest {
protected:
    // The tests' choosers capture their local variables by reference, so the hook must be cleared
    // before a later Enter could call it with those gone.
    void TearDown() override {
        SetElementMenuChooser(nullptr);
        PagesTest::TearDown();
    }

    // A sample form (with its text changed when asked) laid out with the real fonts.
    void LoadSample(const char* name, const std::string& from = "", const std::string& to = "") {
        // Replaces just the first occurrence of the given text and fails if there is none, so a
        // changed sample can't quietly turn a test into one of the unmodified form. A failed
        // ASSERT leaves this helper only, not the test that called it.
        std::string text = SampleText(name);
        ASSERT_FALSE(text.empty()) << name;
        if (!from.empty()) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        ASSERT_TRUE(doc->LoadDocument(_variant_t(Wide(text).c_str())));
        // Designing the form unless a test fills it in.
        doc->SetEditState(false);
        ASSERT_TRUE(doc->FormatAll());
        // Loading and formatting must not count as undo steps: several tests take CanUndo() being
        // false as proof that a command recorded nothing.
        doc->ClearUndoHistory();
    }

    IXMLDOMNodePtr NodeAt(const char* xpath) { return SelectSingle(doc->dom, Wide(xpath).c_str()); }

    // Typed text reaches the DOM only through the sync, so it comes before the node is read. A
    // missing node gives a text that no expected value matches, and the test fails instead of
    // crashing.
    std::string Text(const char* xpath) {
        doc->SyncTextToDom();
        IXMLDOMNodePtr node = NodeAt(xpath);
        return node ? Narrow(NodeText(node)) : "(no node)";
    }
    // For expected values outside ASCII, such as the no-break space and the quotes, compared
    // without narrowing.
    std::u16string WideText(const char* xpath) {
        doc->SyncTextToDom();
        IXMLDOMNodePtr node = NodeAt(xpath);
        return node ? NodeText(node) : u"(no node)";
    }

    // The first text run of the element's own content.
    CHTEXT* FirstRun(const char* xpath) {
        // Items form one chain in document order, so the walk from the element to its end item
        // passes through nested elements as well. Gives null when the node has no layout or holds
        // no text.
        CHELEMENT* element = NodeLayoutElement(doc, NodeAt(xpath));
        if (element == nullptr) return nullptr;
        for (CHAROVERIDE* at = element->Next(); at != nullptr && at != element->EndItem();
             at = at->Next())
            if (at->IsTextItem()) return static_cast<CHTEXT*>(at);
        return nullptr;
    }

    // Both ends on the item at the offset, nothing selected.
    void Caret(POOLITEM* item, int32_t offset) {
        ASSERT_NE(item, nullptr);
        // Both ends must agree for a plain caret. Clearing hasRecord makes the item and offset
        // just set the ones that count, rather than a place recorded earlier.
        for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
            end->Set(item, offset);
            end->hasRecord = 0;
        }
        doc->SetRangeSelected(0);
    }
    void CaretIn(const char* xpath, int32_t offset) { Caret(FirstRun(xpath), offset); }

    // True means the command was accepted, not that the document changed: Delete at an element's
    // end returns true and alters nothing. Compare Saved() before and after to see a change.
    bool Command(WORD code, LPARAM argument = 0) {
        return doc->ExecuteEditCommand(code, argument, true);
    }
    // Sends one command per UTF-16 unit, as a keyboard would, so a character outside the basic
    // plane arrives as two commands.
    void Type(const std::u16string& text) {
        for (char16_t c : text)
            Command(kEditTypeChar, LPARAM(c));
    }

    // The whole document as XML, so that comparing two of these catches a change anywhere, not
    // just in the field under test.
    std::string Saved() {
        doc->SyncTextToDom();
        return Narrow(NodeXml(DocumentElement(doc->dom)));
    }
};

// In the market stall sample this field holds "Jana Example": offset 4 is before the blank, 5
// after it and 12 the end. In the address notice it is empty and shows a placeholder.
constexpr const char* kName = "//fo:inline[@formVrn='name']";
constexpr const char* kIntro = "//fo:flow/fo:block[2]";

// ----- the typed character

TEST_F(TypingTest, CtrlSpaceTypesANoBreakSpaceAndSpaceAloneASpace) {
    LoadSample("market-stall-application.fo");
    // The caret starts between "Jana" and its blank. The no-break space goes in first, then the
    // plain one after it, so two ordinary blanks, the typed and the original, stand before
    // "Example".
    CaretIn(kName, 4);
    {
        CtrlDown ctrl;
        EXPECT_TRUE(Command(kEditTypeChar, u' '));
    }
    Command(kEditTypeChar, u' ');
    EXPECT_EQ(WideText(kName), u"Jana\u00A0  Example");
}

// Offset 5 follows a blank, 4 follows the last letter of "Fill", and 0 is the block's start.
struct QuoteCase {
    const char* name;
    LANGID language;
    int32_t offset; // in "Fill in every field"
    char16_t quote;
};

void PrintTo(const QuoteCase& c, std::ostream* out) {
    *out << c.name;
}

class Quotes : public TypingTest, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(Quotes, FollowTheKeyboardLanguage) {
    const QuoteCase& c = GetParam();
    LoadSample("market-stall-application.fo");
    KeyboardLanguage language(c.language);
    CaretIn(kIntro, c.offset);
    Command(kEditTypeChar, u'"');
    // Builds the expected beginning by putting the quote at the offset: for 5 that is "Fill "
    // followed by the quote and "in every". Only that length is compared, since the block's text
    // goes on.
    std::u16string want = u"Fill in every";
    want.insert(size_t(c.offset), 1, c.quote);
    EXPECT_EQ(WideText(kIntro).substr(0, want.size()), want);
}

// After a blank or at the block's start the opening quote is expected, after a letter the closing
// one. The same U+201C opens in English but closes in Czech and German, so the language must be
// looked up and not just the position. French and the case without a language keep the straight
// quote.
INSTANTIATE_TEST_SUITE_P(Languages, Quotes,
                         ::testing::Values(QuoteCase{"EnglishAfterSpace", 0x0409, 5, 0x201C},
                                           QuoteCase{"EnglishAfterLetter", 0x0409, 4, 0x201D},
                                           QuoteCase{"EnglishAtBlockStart", 0x0409, 0, 0x201C},
                                           QuoteCase{"BritishAfterSpace", 0x0809, 5, 0x201C},
                                           QuoteCase{"CzechAfterSpace", 0x0405, 5, 0x201E},
                                           QuoteCase{"CzechAfterLetter", 0x0405, 4, 0x201C},
                                           QuoteCase{"CzechAtBlockStart", 0x0405, 0, 0x201E},
                                           QuoteCase{"GermanAfterSpace", 0x0407, 5, 0x201E},
                                           QuoteCase{"GermanAfterLetter", 0x0407, 4, 0x201C},
                                           QuoteCase{"FrenchAfterSpace", 0x040C, 5, u'"'},
                                           QuoteCase{"FrenchAfterLetter", 0x040C, 4, u'"'},
                                           QuoteCase{"NoLanguage", 0x0400, 5, u'"'}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverwriteCase {
    const char* name;
    int32_t offset;
    const char* result;
};

void PrintTo(const OverwriteCase& c, std::ostream* out) {
    *out << c.name;
}

class Overwrite : public TypingTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, ReplacesTheCharacterUnderTheCaret) {
    LoadSample("market-stall-application.fo");
    doc->SetStatusBits(kStatusOverwrite, true);
    // Checked before typing, so that a status bit without effect is reported here and not as a
    // wrong text.
    ASSERT_TRUE(doc->IsOverwriteMode());
    CaretIn(kName, GetParam().offset);
    Command(kEditTypeChar, u'K');
    EXPECT_EQ(Text(kName), GetParam().result);
}

// At offset 12 there is no character left in the run to replace, so the typed one is appended and
// nothing after the field is touched.
INSTANTIATE_TEST_SUITE_P(Places, Overwrite,
                         ::testing::Values(OverwriteCase{"InsideTheRun", 0, "Kana Example"},
                                           OverwriteCase{"InTheMiddle", 5, "Jana Kxample"},
                                           OverwriteCase{"AtTheRunsEnd", 12, "Jana ExampleK"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TypingTest, TypingIsOneUndoStepPerGroup) {
    LoadSample("market-stall-application.fo");
    CaretIn(kName, 12);
    // Three separate commands, yet one Undo must remove all of "son" and leave the history empty,
    // and one Redo must bring all three letters back.
    Type(u"son");
    EXPECT_EQ(Text(kName), "Jana Exampleson");
    ASSERT_TRUE(doc->CanUndo());
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), "Typing");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kName), "Jana Example");
    EXPECT_FALSE(doc->CanUndo());
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Text(kName), "Jana Exampleson");
}

TEST_F(TypingTest, TypingInATableCellRelaysOutAsFromScratch) {
    LoadSample("market-stall-application.fo");
    const char* cell = "//fo:inline[@formVrn='goods1']";
    // Offset 6 is the end of "Apples", the cell's whole text, so everything typed is appended.
    CaretIn(cell, 6);
    Type(u" and pears from the orchard on the hill, picked this morning and sold by weight");
    EXPECT_EQ(
        Text(cell),
        "Apples and pears from the orchard on the hill, picked this morning and sold by weight");
    // Relayout after typing may stop part of the way. It has to be finished before the dump, or an
    // incomplete layout would be compared with a full one.
    if (doc->Status() & kStatusLazyStopped) doc->ResumeFormat(nullptr);
    const std::string relaid = DumpAll();
    doc->FormatAll();
    const std::string scratch = DumpAll();
    // Finds the first difference, so the message can show 600 characters from just before it. The
    // check against 300 keeps the unsigned start from wrapping below zero, which would make substr
    // throw.
    size_t at = 0;
    while (at < relaid.size() && at < scratch.size() && relaid[at] == scratch[at])
        ++at;
    EXPECT_EQ(relaid, scratch) << "differs at " << relaid.substr(at > 300 ? at - 300 : 0, 600)
                               << "\n--- from scratch:\n"
                               << scratch.substr(at > 300 ? at - 300 : 0, 600);
}

// ----- Delete and Backspace

TEST_F(TypingTest, DeleteRemovesTheNextCharacter) {
    LoadSample("market-stall-application.fo");
    CaretIn(kName, 4);
    EXPECT_TRUE(Command(kEditDelete));
    EXPECT_EQ(Text(kName), "JanaExample");
    EXPECT_EQ(Narrow(doc->GetUndoText().Text()), "Delete");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kName), "Jana Example");
}

TEST_F(TypingTest, DeleteOnAnElementEndChangesNothing) {
    LoadSample("market-stall-application.fo");
    const std::string before = Saved();
    CHELEMENT* name = NodeLayoutElement(doc, NodeAt(kName));
    ASSERT_NE(name, nullptr);
    // The caret is on the end item itself, not in the text before it. The command is still
    // accepted, but must leave no undo step behind.
    Caret(name->EndItem(), 0);
    EXPECT_TRUE(Command(kEditDelete));
    EXPECT_EQ(Saved(), before);
    EXPECT_FALSE(doc->CanUndo());
}

TEST_F(TypingTest, DeleteWhereTheNextCharacterIsTwoItemsOnChangesNothing) {
    LoadSample("market-stall-application.fo");
    const std::string before = Saved();
    // Unlike the test above, the caret is in the text run, at its last offset.
    CaretIn(kName, 12); // the field's end, then the paragraph's end
    EXPECT_TRUE(Command(kEditDelete));
    EXPECT_EQ(Saved(), before);
    EXPECT_FALSE(doc->CanUndo());
}

TEST_F(TypingTest, BackspaceRemovesThePreviousCharacter) {
    LoadSample("market-stall-application.fo");
    CaretIn(kName, 5);
    Command(kEditBackspace);
    EXPECT_EQ(Text(kName), "JanaExample");
}

TEST_F(TypingTest, BackspaceAtACellStartChangesNothing) {
    LoadSample("market-stall-application.fo");
    const std::string before = Saved();
    // A cell's start can be reached in two ways, and both must refuse: offset 0 of its first text
    // run, and, further down, the item that directly follows the cell's own start. In either
    // place, deleting backwards would leave the cell.
    CaretIn("(//fo:table-cell)[1]/fo:block", 0);
    Command(kEditBackspace);
    EXPECT_EQ(Saved(), before);
    CHELEMENT* cell = NodeLayoutElement(doc, NodeAt("(//fo:table-cell)[1]"));
    ASSERT_NE(cell, nullptr);
    Caret(cell->Next(), 0);
    EXPECT_FALSE(CursorCanBackspace(doc, doc->ActivePos()));
    Command(kEditBackspace);
    EXPECT_EQ(Saved(), before);
}

TEST_F(TypingTest, BackspaceInAnEmptyFieldsPlaceholderChangesNothing) {
    LoadSample("address-notice.fo");
    doc->SetEditState(true);
    ASSERT_TRUE(doc->IsFlag20Set());
    const std::string before = Saved();
    CHTEXT* run = FirstRun(kName);
    ASSERT_NE(run, nullptr);
    // The empty field still has a run, whose shown characters are the placeholder's. At their end
    // there seems to be a character to delete, but none of it belongs to the document.
    Caret(run, run->DisplayLength(doc));
    Command(kEditBackspace);
    EXPECT_EQ(Saved(), before);
    // The same field once filled loses its last character.
    Caret(run, 0);
    // Typing takes the placeholder's place, so the field holds exactly "Ola"; from then on
    // Backspace works on real text.
    Type(u"Ola");
    EXPECT_EQ(Text(kName), "Ola");
    Command(kEditBackspace);
    EXPECT_EQ(Text(kName), "Ol");
}

TEST_F(TypingTest, WordDeletionsTakeTheWordAtTheCaret) {
    LoadSample("market-stall-application.fo");
    // Deleting right from before "in" takes the word and the blank after it, leaving "Fill every
    // field". In that text offset 10 is just after "every", and deleting left takes the word
    // alone, so both blanks around it remain.
    CaretIn(kIntro, 5);
    Command(kEditDeleteWordRight);
    EXPECT_EQ(Text(kIntro).substr(0, 12), "Fill every f");
    CaretIn(kIntro, 10);
    Command(kEditDeleteWordLeft);
    EXPECT_EQ(Text(kIntro).substr(0, 12), "Fill  field ");
}

// ----- Enter

TEST_F(TypingTest, EnterAnsweredNoByTheHostChangesNothing) {
    LoadSample("market-stall-application.fo");
    // The host answers event 110 with false, which forbids the Enter. It must be asked before the
    // element menu, so the chooser below must never run even though it has an element to offer.
    owner.Sink().Answer(DISPID(110), _variant_t(false));
    bool asked = false;
    SetElementMenuChooser([&](DOC*, IXMLDOMNode*, bool) {
        asked = true;
        return std::u16string(u"fo:inline");
    });
    const std::string before = Saved();
    CaretIn(kIntro, 4);
    EXPECT_TRUE(Command(kEditEnter));
    EXPECT_EQ(Saved(), before);
    EXPECT_FALSE(asked);
    ASSERT_FALSE(owner.events.empty());
    EXPECT_EQ(owner.events.back(), DISPID(110));
}

TEST_F(TypingTest, EnterInsertsTheOneElementTheSchemaOffers) {
    LoadSample("market-stall-application.fo");
    std::string offeredAt;
    // Stands in for the menu: it notes the element at which the choice is offered and returns the
    // name of the one to insert.
    SetElementMenuChooser([&](DOC*, IXMLDOMNode* node, bool) {
        offeredAt = Narrow(NodeName(node));
        return std::u16string(u"fo:inline");
    });
    CaretIn(kIntro, 4);
    Command(kEditEnter);
    EXPECT_EQ(offeredAt, "fo:block");
    EXPECT_EQ(SelectAll(NodeAt(kIntro), u"fo:inline").size(), 1u);
    // The insertion is a single step, so one Undo must leave the paragraph without any inline.
    ASSERT_TRUE(doc->Undo());
    EXPECT_TRUE(SelectAll(NodeAt(kIntro), u"fo:inline").empty());
}

TEST_F(TypingTest, EnterInAPreservingElementTypesALineFeed) {
    // The attribute is added to the sample's text before loading. With it, and with no chooser
    // set, Enter becomes a typed character at offset 4, between "Fill" and the blank.
    LoadSample("market-stall-application.fo", "space-after=\"12pt\">Fill in",
               "space-after=\"12pt\" linefeed-treatment=\"preserve\">Fill in");
    CaretIn(kIntro, 4);
    Command(kEditEnter);
    EXPECT_EQ(Text(kIntro).substr(0, 8), "Fill\n in");
}

TEST_F(TypingTest, EnterElsewhereWithoutAnOfferChangesNothing) {
    LoadSample("market-stall-application.fo");
    const std::string before = Saved();
    // Neither a chooser nor a preserving attribute is present, so Enter has nothing to insert.
    CaretIn(kIntro, 4);
    Command(kEditEnter);
    EXPECT_EQ(Saved(), before);
}

// ----- replacing and the time stamp

TEST_F(TypingTest, ReplaceTakesTheSelectionsPlaceInTheCallersGroup) {
    LoadSample("market-stall-application.fo");
    CaretIn(kName, 0);
    // Caret put both ends at 0 and marked nothing as selected. Moving one end to 4 and setting the
    // mark selects "Jana".
    doc->OtherPos().Set(FirstRun(kName), 4);
    doc->SetRangeSelected(1);
    {
        // The command's argument is a pointer to UTF-16 text. The braces close the group before
        // Undo runs, so that the replacement is undone as the caller's one step.
        UndoGroupScope group(doc, "ReplaceTextUs", true);
        Command(kEditReplaceSelection, reinterpret_cast<LPARAM>(u"Olga"));
    }
    EXPECT_EQ(Text(kName), "Olga Example");
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kName), "Jana Example");
}

// A word selected at the start of a line, with a blank after it, is replaced in its place;
// the blank stays after the new word. Both directions of selecting, first and later lines.
TEST_F(TypingTest, ReplacingAWordAtALineStartKeepsTheBlankAfterIt) {
    // The second paragraph nests a block after the word "one", so its "cat" starts a later line
    // rather than the paragraph's first.
    FormSpec form;
    form.regions = false;
    form.flow = "<fo:block>cat and more</fo:block><fo:block>one<fo:block>cat and</fo:block>"
                "</fo:block>";
    const struct {
        const char* block;
        bool activeAtStart;
        const char* expected;
    } cases[] = {{"//fo:flow/fo:block[1]", true, "dog and more"},
                 {"//fo:flow/fo:block[1]", false, "dog and more"},
                 {"//fo:flow/fo:block[2]/fo:block", true, "dog and"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(MakeForm(form)));
        // The active end is at 0 and the other at 3, or the reverse, so the same word is selected
        // in either direction.
        CaretIn(c.block, c.activeAtStart ? 0 : 3);
        doc->OtherPos().Set(FirstRun(c.block), c.activeAtStart ? 3 : 0);
        doc->SetRangeSelected(1);
        {
            UndoGroupScope group(doc, "ReplaceTextUs", true);
            Command(kEditReplaceSelection, reinterpret_cast<LPARAM>(u"dog"));
        }
        EXPECT_EQ(Text(c.block), c.expected) << c.block << " " << c.activeAtStart;
        ASSERT_TRUE(doc->Undo());
        // The expected text with its first three letters turned back, "dog and more" to "cat and
        // more", is the text before the replacement.
        EXPECT_EQ(Text(c.block), std::string(c.expected).replace(0, 3, "cat"));
    }
}

TEST_F(TypingTest, TimeStampIsOneInsertionOfTheShortDateAndTime) {
    LoadSample("market-stall-application.fo");
    CaretIn(kName, 12);
    Command(kEditTimeStamp);
    const std::string text = Text(kName);
    ASSERT_GT(text.size(), 12u);
    const std::string stamp = text.substr(12);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The order and separators of a short date depend on the locale, so only the year's last
    // digits and the time's colon are looked for. The year is taken without a leading zero: 2005
    // gives "5", which is also found in "05".
    EXPECT_NE(stamp.find(std::to_string(now.wYear % 100)), std::string::npos) << stamp;
    EXPECT_NE(stamp.find(':'), std::string::npos) << stamp;
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Text(kName), "Jana Example");
    // One Undo has emptied the history, so the whole stamp was one step and not one per character.
    EXPECT_FALSE(doc->CanUndo());
}

// ----- the cursor tests

TEST_F(TypingTest, FormFillingTypesOnlyInTextAndDateFields) {
    LoadSample("market-stall-application.fo");
    doc->SetEditState(true);
    CaretIn(kName, 2);
    EXPECT_TRUE(doc->CanTypeAtCaret());
    CaretIn(kIntro, 0);
    // Caret clears only the flag, so the recorded place itself is emptied here too. The caret then
    // goes on the paragraph's own start, outside the form's fields, where filling in must refuse
    // typing.
    doc->ActivePos().record = PositionRecord{};
    CHELEMENT* intro = NodeLayoutElement(doc, NodeAt(kIntro));
    Caret(intro, 0);
    EXPECT_FALSE(doc->CanTypeAtCaret());
    doc->SetEditState(false);
    EXPECT_FALSE(doc->IsFlag20Set());
}

TEST_F(TypingTest, NoNewElementInsideATableRow) {
    LoadSample("market-stall-application.fo");
    CHELEMENT* row = NodeLayoutElement(doc, NodeAt("(//fo:table-row)[1]"));
    ASSERT_NE(row, nullptr);
    Caret(row->Next(), 0); // before the first cell's start: in the row
    EXPECT_FALSE(CursorAcceptsText(doc, doc->ActivePos()));
    CaretIn(kName, 1);
    // The second half shows that the refusal comes from the place and not from the form: inside a
    // field the same test accepts text.
    EXPECT_TRUE(CursorAcceptsText(doc, doc->ActivePos()));
}

// A block's start doesn't count as preceded by a space, so the two answers are expected
// separately. Offset 6 lies between the letters of "in".
struct PlaceCase {
    const char* name;
    int32_t offset; // in "Fill in every field"
    bool precededBySpace;
    bool atBlockStart;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorPlaces : public TypingTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(CursorPlaces, TellSpacesAndBlockStarts) {
    const PlaceCase& c = GetParam();
    LoadSample("market-stall-application.fo");
    CaretIn(kIntro, c.offset);
    EXPECT_EQ(PrecededBySpace(doc, doc->ActivePos().cursor), c.precededBySpace);
    EXPECT_EQ(AtBlockStart(doc, doc->ActivePos().cursor), c.atBlockStart);
}

INSTANTIATE_TEST_SUITE_P(Intro, CursorPlaces,
                         ::testing::Values(PlaceCase{"BlockStart", 0, false, true},
                                           PlaceCase{"AfterALetter", 4, false, false},
                                           PlaceCase{"AfterASpace", 5, true, false},
                                           PlaceCase{"InsideAWord", 6, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TypingTest, BlockMarksAreCrossedBothWays) {
    LoadSample("market-stall-application.fo");
    CHTEXT* intro = FirstRun(kIntro);
    CHTEXT* heading = FirstRun("//fo:flow/fo:block[3]");
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(heading, nullptr);
    Caret(intro, intro->DisplayLength(doc));
    // From the paragraph's last offset, going forward passes its end and the next block's start
    // and stops before the first character there. Going back must return to exactly the same
    // place, so no text is skipped either way.
    SkipBlockMarks(doc, doc->ActivePos(), true);
    EXPECT_EQ(doc->ActivePos().cursor.Item(), heading);
    EXPECT_EQ(doc->ActivePos().cursor.offset, 0);
    SkipBlockMarks(doc, doc->ActivePos(), false);
    EXPECT_EQ(doc->ActivePos().cursor.Item(), intro);
    EXPECT_EQ(doc->ActivePos().cursor.offset, intro->DisplayLength(doc));
    // Inside text nothing is crossed.
    Caret(intro, 3);
    SkipBlockMarks(doc, doc->ActivePos(), true);
    EXPECT_EQ(doc->ActivePos().cursor.offset, 3);
}

TEST_F(TypingTest, NormalisersStayInTheirBlock) {
    LoadSample("market-stall-application.fo");
    CHTEXT* intro = FirstRun(kIntro);
    CHTEXT* heading = FirstRun("//fo:flow/fo:block[3]");
    ASSERT_NE(intro, nullptr);
    Caret(intro, intro->DisplayLength(doc));
    // Starts where SkipBlockMarks would cross into the next block, but this move must stay. The
    // same holds backwards from the heading's first offset.
    MoveToNextItemStartInBlock(doc, doc->ActivePos());
    EXPECT_EQ(doc->ActivePos().cursor.Item(), intro);
    Caret(heading, 0);
    MoveToPrevItemEndInBlock(doc, doc->ActivePos());
    EXPECT_EQ(doc->ActivePos().cursor.Item(), heading);
    // Across an inline's end within the paragraph the end moves on.
    CHTEXT* name = FirstRun(kName);
    Caret(name, 0);
    MoveToPrevItemEndInBlock(doc, doc->ActivePos());
    // The field isn't first in its paragraph, so the move lands at the end of earlier text in the
    // same block, which is why the offset is above zero.
    EXPECT_NE(doc->ActivePos().cursor.Item(), name);
    EXPECT_GT(doc->ActivePos().cursor.offset, 0);
}

// ----- hostile input

TEST_F(TypingTest, UnpairedSurrogatesAndControlCharactersAreNotTyped) {
    LoadSample("market-stall-application.fo");
    CaretIn(kName, 12);
    // D800 is followed by a letter and DC00 has no first half, so both are dropped and only "a" is
    // typed; the control characters and FFFF are dropped too. D83D and DE00 come as two commands
    // but form U+1F600, so a first half can be judged only when the next unit arrives.
    for (char16_t c : {char16_t(0xD800), char16_t(u'a'), char16_t(0xDC00), char16_t(1),
                       char16_t(0x1B), char16_t(0xFFFF), char16_t(0xD83D), char16_t(0xDE00)})
        Command(kEditTypeChar, LPARAM(c));
    EXPECT_EQ(WideText(kName), u"Jana Examplea\U0001F600");
}

TEST_F(TypingTest, CommandsWithoutLayoutAreRefused) {
    // No sample is loaded, so the document has no layout for a command to work on. Code 44 gets a
    // pointer to text as its argument, the others a character.
    for (WORD code : {6, 9, 12, 31, 39, 40, 43, 44, 46, 52, 200, 0xFFFF}) {
        EXPECT_FALSE(doc->ExecuteEditCommand(code, code == 44 ? LPARAM(u"x") : LPARAM('x'), true))
            << code;
    }
}

TEST_F(TypingTest, EveryCodeOnALaidOutFormKeepsTheFormWhole) {
    LoadSample("address-notice.fo");
    // As WORDs, -2 and -1 become 0xFFFE and 0xFFFF, so codes at both ends of the range are tried.
    // The caret is set anew each round because the command before may have moved it, and the last
    // argument alternates between true and false. Results are ignored: what counts is that the
    // form can still be laid out afterwards and has kept its flow.
    for (int code = -2; code < 60; ++code) {
        CaretIn("//fo:flow/fo:block[1]", 3);
        doc->ExecuteEditCommand(WORD(code), code == 44 ? LPARAM(u"x") : LPARAM('x'), code % 2 == 0);
    }
    EXPECT_TRUE(doc->FormatAll());
    EXPECT_TRUE(NodeAt("//fo:flow"));
}

} // namespace
