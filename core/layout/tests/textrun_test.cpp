/*
 * Checks how the text of a DOM node becomes the text a run displays, and how edits to that display
 * go back into the DOM. A typical test loads a small form, sets the node's text, calls Build to
 * lay it out, takes a run and reads DisplayText, then edits through InsertText or DeleteRange and
 * calls WriteBack. The order matters: the DOM text has to be in place before Build, and edit
 * offsets count in the display, not in the DOM. Placeholders, computed values and formatted
 * numbers are shown but must not reach the DOM. The tests share the fixture's doc; table-driven
 * ones replace it for each case.
 */
#include "core/foundation/uitext.h"
#include "core/layout/neighbours.h"
#include "core/layout/tests/layoutfixture.h"
#include "platform/win32.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using TextRuns = LayoutTest;

// Makes line feeds and zero-width spaces readable in failure messages. Other characters are cut to
// their low byte, so U+00A0 becomes the single byte A0, and two characters that differ only in the
// high byte compare equal.
std::string Visible(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c == u'\n'    ? std::string("\\n")
               : c == 0x200B ? std::string("<zw>")
                             : std::string(1, char(c));
    return out;
}

// The element must not be null, since it is dereferenced here; the result can be compared with
// null where a test wants to prove that a run exists.
CHTEXT* FirstRun(CHELEMENT* element) {
    return element->FirstText();
}

// One row of the treatment table. A null attribute is left out of the markup altogether, so the
// row then tests the default and not an explicit value.
struct DisplayCase {
    const char* name;
    const char* linefeed;   // linefeed-treatment, or null
    const char* whiteSpace; // white-space-treatment, or null
    // Set as a flag on the laid-out element, not through an attribute in the markup.
    bool collapse;          // the element collapses double spaces
    std::u16string text;
    std::u16string shown;
};

// Blanks around a line feed are trimmed before the line feed itself is treated. With the defaults
// "a \nb" loses the blank and its line feed turns into a space, giving "a b"; with
// 'treat-as-space' and white space preserved, "a \n b" loses the line feed alone and keeps both
// blanks, giving "a  b".
TEST_F(TextRuns, DisplayTextFollowsTheTreatments) {
    const DisplayCase cases[] = {
        {"the defaults turn a line feed into a space", nullptr, nullptr, true, u"a \nb", u"a b"},
        {"preserve and preserve keep everything", "preserve", "preserve", false, u"a \n  b",
         u"a \n  b"},
        {"preserved line feeds lose the blanks around them", "preserve", nullptr, true,
         u"a \n  b\nc", u"a\nb\nc"},
        {"blanks after the last line feed stay", "preserve", nullptr, false, u"a\n  b", u"a\n  b"},
        {"zero-width spaces", "treat-as-zero-width-space", nullptr, true, u"a\nb", u"a\u200Bb"},
        {"ignored line feeds are kept as under preserve", "ignore", nullptr, true, u"a \n b\nc",
         u"a\nb\nc"},
        {"trimming on both sides before a line feed", "preserve", "ignore-if-before-linefeed", true,
         u"a \n b\n", u"a\nb\n"},
        {"no trimming after a line feed", "preserve", "ignore-if-after-linefeed", false, u"a \n b",
         u"a \n b"},
        {"a separator without trimming drops the line feed", "treat-as-space", "preserve", false,
         u"a \n b", u"a  b"},
        {"double spaces collapse", nullptr, nullptr, true, u"a   b  c", u"a b c"},
        {"tabs become spaces", "preserve", "preserve", false, u"a\tb\t", u"a b "},
        {"tabs become spaces after collapsing", nullptr, nullptr, true, u"a\t\tb", u"a  b"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps flags and runs of the previous one out of it.
        // Pointers into the old document are dead from here on.
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        std::string attributes;
        // Each attribute brings its own leading space, because the string is joined directly to
        // "<fo:block".
        if (c.linefeed) attributes += std::string(" linefeed-treatment='") + c.linefeed + "'";
        if (c.whiteSpace)
            attributes += std::string(" white-space-treatment='") + c.whiteSpace + "'";
        // The "x" is there only so that the block has a text node. The real text goes in through
        // put_text, which keeps it away from the XML parser, and before Build, so that the layout
        // sees it.
        Load(FoDocument("<fo:block" + attributes + ">x</fo:block>"));
        IXMLDOMNodePtr text = Node("//fo:block/text()");
        text->put_text(_bstr_t(c.text.c_str()));
        Build();
        CHELEMENT* block = Element("//fo:block");
        // Must come before the text is read, as the flag decides whether double spaces collapse.
        block->ChangeFlags(kItemCollapseSpaces, c.collapse);
        CHTEXT* run = FirstRun(block);
        EXPECT_EQ(Visible(run->DisplayText(doc)), Visible(c.shown));
        EXPECT_EQ(run->DisplayLength(doc), int32_t(c.shown.size()));
    }
}

// Showing a text changes nothing in the DOM, whatever its treatment made of it: only an
// edit is written back.
TEST_F(TextRuns, ShowingATextNeverWritesItBack) {
    // Holds a line feed, a carriage return, tabs, double blanks, a no-break space and a trailing
    // blank. A parser would turn the bare carriage return into a line feed, which is why the text
    // is set through the DOM below.
    const std::u16string source = u"line1\nline2\rline3\t\ttab  two\u00A0 \n  end ";
    for (const char* attributes :
         {"", " linefeed-treatment='preserve' white-space-treatment='preserve'",
          " linefeed-treatment='treat-as-zero-width-space'", " white-space-collapse='false'"}) {
        SCOPED_TRACE(attributes);
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        // The second block is the counterpart: it is edited, and so proves that WriteBack does
        // write when there is a change.
        Load(FoDocument(std::string("<fo:block") + attributes +
                        ">x</fo:block><fo:block>edited</fo:block>"));
        Node("//fo:block[1]/text()")->put_text(_bstr_t(source.c_str()));
        Build();
        CHELEMENT* block = Element("//fo:block[1]");
        block->ChangeFlags(kItemCollapseSpaces, true);
        CHTEXT* run = FirstRun(block);
        // Called for its effect: the text has to go through its treatment before the next lines
        // can show that this left no modification behind.
        run->DisplayText(doc);
        EXPECT_FALSE(run->RunFlags() & kRunModified);
        EXPECT_FALSE(run->WriteBack());
        CHTEXT* edited = FirstRun(Element("//fo:block[2]"));
        edited->DisplayText(doc);
        // Offset 6 is the end of "edited", so the exclamation mark is appended.
        edited->InsertText(u"!", 6);
        EXPECT_TRUE(edited->WriteBack());
        // Read after the other block was written, so it also shows that this write did not touch
        // the first block.
        EXPECT_EQ(Visible(NodeText(Node("//fo:block[1]/text()"))), Visible(source));
        EXPECT_EQ(TextOf("//fo:block[2]"), "edited!");
    }
}

// An edit goes into the DOM's own text at the place it was made: the line feeds, tabs and
// repeated blanks that the display showed otherwise stay as the DOM has them outside the
// edited characters, and every place in the display names its own place in the DOM.
TEST_F(TextRuns, AnEditKeepsTheDomsOwnWhiteSpaceOutsideTheEditedCharacters) {
    // 34 characters in the DOM, of which the default treatment shows 25: "line1 line2 two words
    // end". Display offset 11, after "line2", is DOM offset 14; typing at display offset 0 lands
    // at DOM offset 3, behind the line feed and two blanks that are not shown.
    const std::u16string source = u"\n  line1\nline2\n  two  words\t\n end\n";
    const struct {
        const char* name;
        const char* attributes;
        // A half-open range: equal values mean that nothing is deleted, as in the typing cases,
        // while 12 to 15 takes the three letters of "two".
        int32_t from, to; // the display characters replaced
        // An empty string makes the case a plain deletion.
        const WCHAR* typed;
        std::u16string shown;  // the display before the edit
        std::u16string stored; // the DOM text after it
    } cases[] = {
        {"a character typed after a word", "", 11, 11, u"!", u"line1 line2 two words end",
         u"\n  line1\nline2!\n  two  words\t\n end\n"},
        {"a character typed at the start", "", 0, 0, u"X", u"line1 line2 two words end",
         u"\n  Xline1\nline2\n  two  words\t\n end\n"},
        {"a character typed at the end", "", 25, 25, u"!", u"line1 line2 two words end",
         u"\n  line1\nline2\n  two  words\t\n end!\n"},
        {"a word deleted", "", 12, 15, u"", u"line1 line2 two words end",
         u"\n  line1\nline2\n    words\t\n end\n"},
        {"a word replaced", "", 16, 21, u"text", u"line1 line2 two words end",
         u"\n  line1\nline2\n  two  text\t\n end\n"},
        {"a line feed shown as a space deleted with its blanks", "", 5, 6, u"",
         u"line1 line2 two words end", u"\n  line1line2\n  two  words\t\n end\n"},
        {"preserved line feeds", " linefeed-treatment='preserve'", 12, 12, u"!",
         u"\nline1\nline2\ntwo words\nend\n", u"\n  line1\nline2!\n  two  words\t\n end\n"},
        {"everything preserved",
         " linefeed-treatment='preserve' white-space-treatment='preserve' "
         "white-space-collapse='false'",
         3, 3, u"!", u"\n  line1\nline2\n  two  words \n end\n",
         u"\n  !line1\nline2\n  two  words\t\n end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        Load(FoDocument(std::string("<fo:block") + c.attributes + ">x</fo:block>"));
        Node("//fo:block/text()")->put_text(_bstr_t(source.c_str()));
        Build();
        CHELEMENT* block = Element("//fo:block");
        // The word "collapse" occurs only in the attributes of the last case, which turn
        // collapsing off; the others get the flag.
        block->ChangeFlags(kItemCollapseSpaces, std::strstr(c.attributes, "collapse") == nullptr);
        CHTEXT* run = FirstRun(block);
        // Stops the case when the display differs, because the offsets from and to are counted in
        // exactly this text.
        ASSERT_EQ(Visible(run->DisplayText(doc)), Visible(c.shown));
        EXPECT_EQ(run->DomLength(doc), int32_t(source.size()));
        // Includes the position after the last character. Going from display to DOM and back must
        // return the same offset; the reverse cannot hold everywhere, since the DOM has more
        // positions than the display.
        for (int32_t at = 0; at <= run->DisplayLength(doc); ++at)
            EXPECT_EQ(run->DisplayOffset(doc, run->DomOffset(doc, at)), at) << "at " << at;
        // Deletes first, then types at the start of the deleted range, an offset the deletion
        // leaves valid. "words" at 16 to 21 becomes "text" this way.
        if (c.to > c.from) run->DeleteRange(c.from, c.to);
        if (*c.typed != 0) run->InsertText(c.typed, c.from);
        // The DOM length already counts the edit before WriteBack has run.
        EXPECT_EQ(run->DomLength(doc), int32_t(c.stored.size()));
        EXPECT_TRUE(run->WriteBack());
        EXPECT_EQ(Visible(NodeText(Node("//fo:block/text()"))), Visible(c.stored));
    }
}

// Whether an edge blank goes depends on what stands beside the run in the line, even across an
// inline's edge: after "a " in an inline, the run " b" shows as "b", whereas white space alone
// between two inlines stays as one space.
TEST_F(TextRuns, SpacesAtLineEdgesGoAndWordSpacesStay) {
    const struct {
        const char* name;
        std::string block;
        // An XPath that must select the wanted node first. With a nested block in front,
        // "//fo:block/text()" would find the inner "x", so that case starts its path at the root.
        const char* text; // the text node of the run
        std::u16string shown;
    } cases[] = {
        {"a space after an inline's end stays before a closing line break",
         "<fo:block><fo:inline>(xml)</fo:inline> is a markup\n  </fo:block>", "//fo:block/text()",
         u" is a markup"},
        {"a block that starts with a line break starts with its first word",
         "<fo:block>\n   Text here\n</fo:block>", "//fo:block/text()", u"Text here"},
        {"white space alone between two inlines is one word space",
         "<fo:block><fo:inline>a</fo:inline>\n  <fo:inline>b</fo:inline></fo:block>",
         "//fo:block/text()", u" "},
        {"a space that follows a space across an inline's edge goes",
         "<fo:block><fo:inline>a </fo:inline> b</fo:block>", "//fo:block/text()", u"b"},
        {"text before a nested block ends its line",
         "<fo:block>Intro \n<fo:block>x</fo:block></fo:block>", "//fo:block/text()", u"Intro"},
        {"text after a nested block starts its line",
         "<fo:block><fo:block>x</fo:block>\n  after</fo:block>", "/fo:root/fo:block/text()",
         u"after"},
        {"text inside an inline at the block's start starts the line",
         "<fo:block><fo:inline> lead</fo:inline></fo:block>", "//fo:inline/text()", u"lead"},
        {"a form field's value keeps its edges",
         "<fo:block><fo:inline formVrn='f'> value </fo:inline></fo:block>", "//fo:inline/text()",
         u" value "},
        {"preserved white space keeps its edges",
         "<fo:block white-space-treatment='preserve' linefeed-treatment='preserve' "
         "white-space-collapse='false'>  two\n</fo:block>",
         "//fo:block/text()", u"  two\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        Load(FoDocument(c.block));
        IXMLDOMNodePtr node = Node(c.text);
        ASSERT_TRUE(node);
        CHTEXT* run = nullptr;
        // Searches the laid-out items for the run that belongs to this node. The block's first run
        // would not do, as it may be the one inside an inline.
        for (CHAROVERIDE* at = Build(); at != nullptr && run == nullptr; at = at->Next())
            if (at->IsTextItem() && static_cast<CHTEXT*>(at)->TextNode() == node)
                run = static_cast<CHTEXT*>(at);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(Visible(run->DisplayText(doc)), Visible(c.shown));
    }
}

// Each repeat is 9 units, of which the line feed and the "a" are meant to remain. Long stretches
// of blanks around line feeds are the costly input: a pass that rescanned the text at every blank
// would need time growing with the square of its 5 million units.
TEST_F(TextRuns, ALongTextOfBlanksAndLineFeedsIsTreatedInLinearTime) {
    std::u16string text;
    text.reserve(5 << 20);
    while (text.size() < (5u << 20))
        text += u"  \t \n\t  a";
    Load(FoDocument("<fo:block linefeed-treatment='preserve'>x</fo:block>"));
    Node("//fo:block/text()")->put_text(_bstr_t(text.c_str()));
    Build();
    CHTEXT* run = FirstRun(Element("//fo:block"));
    auto start = std::chrono::steady_clock::now();
    // Only this call is timed; loading and layout are outside the measurement.
    int32_t length = run->DisplayLength(doc);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(length, 0);
    EXPECT_LT(size_t(length), text.size());
    EXPECT_LT(took, std::chrono::seconds(5));
    // Every segment between line feeds is "a", its blanks trimmed.
    std::u16string shown = run->DisplayText(doc);
    EXPECT_EQ(shown.substr(0, 6), u"\na\na\na");
}

// The range {2, 3} covers "cde". One character typed inside it lengthens it to {2, 4}, one typed
// before it moves it to {3, 3}, and one typed at its end, offset 5, leaves it alone. Two
// characters typed at once do not change it either.
TEST_F(TextRuns, TypingOneCharacterShiftsTheMisspelledRanges) {
    Load(FoDocument("<fo:block>abcdef</fo:block>"));
    Build();
    CHTEXT* run = FirstRun(Element("//fo:block"));
    run->DisplayText(doc);
    const MISSPELLED range{2, 3};
    struct {
        int32_t offset;
        const WCHAR* typed;
        WORD gap, length;
    } cases[] = {{3, u"x", 2, 4}, {1, u"x", 3, 3}, {5, u"x", 2, 3}, {3, u"xy", 2, 3}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // Set anew for each case, because the previous insertion may have moved or lengthened the
        // range.
        run->SetMisspelled(&range, 1);
        run->InsertText(c.typed, c.offset);
        ASSERT_EQ(run->MisspelledCount(), 1);
        EXPECT_EQ(run->Misspelled()[0].gap, c.gap);
        EXPECT_EQ(run->Misspelled()[0].length, c.length);
        // Takes the typed characters out again, so that the next case's offset counts in "abcdef"
        // once more.
        run->DeleteRange(c.offset, c.offset + int32_t(std::char_traits<WCHAR>::length(c.typed)));
    }
    EXPECT_EQ(Visible(run->DisplayText(doc)), "abcdef");
    BYTE state = run->GetState();
    run->InsertText(u"!", 99); // beyond the end: appended
    EXPECT_EQ(Visible(run->DisplayText(doc)), "abcdef!");
    // One insertion raises the state by one. The cast keeps the comparison right when the byte
    // wraps from 255 to 0.
    EXPECT_EQ(run->GetState(), BYTE(state + 1));
    run->ClearMisspelled();
    EXPECT_EQ(run->MisspelledCount(), 0);
}

TEST_F(TextRuns, AnEmptyFieldShowsAPlaceholderThatTypingReplaces) {
    // The field has no text node, yet layout must still give it a run to show and to type into.
    Load(FoDocument("<fo:block><fo:inline formVrn='name'/></fo:block>"));
    Build();
    CHELEMENT* field = Element("//fo:inline");
    CHTEXT* run = FirstRun(field);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(Visible(run->DisplayText(doc)), "         ");
    EXPECT_TRUE(run->RunFlags() & kRunSubstitute);
    EXPECT_TRUE(run->RunFlags() & kRunFieldText);
    EXPECT_TRUE(run->TestFlags(kItemFieldContent));
    EXPECT_FALSE(run->WriteBack()); // a placeholder is never written

    // The offset points into the placeholder, which disappears with the first typing: the result
    // is "Jo" alone, without blanks in front.
    run->InsertText(u"Jo", 5);
    EXPECT_EQ(Visible(run->DisplayText(doc)), "Jo");
    EXPECT_FALSE(run->RunFlags() & kRunSubstitute);
    EXPECT_TRUE(run->WriteBack());
    EXPECT_EQ(TextOf("//fo:inline"), "Jo"); // a new text node in the field

    // Deleting in a field writes back at once.
    run->DeleteRange(1, 10);
    // The end of the range, 10, is cut to the text's length, so only the "o" goes; the DOM has the
    // change without a call to WriteBack.
    EXPECT_EQ(TextOf("//fo:inline"), "J");
    // The range starts beyond the one character left, so nothing is deleted and the call says so.
    EXPECT_FALSE(run->DeleteRange(5, 6));
}

TEST_F(TextRuns, WritingBackReachesTheRunsNodeOrTheFirstTextBelowItsOwner) {
    Load(FoDocument("<fo:block>one</fo:block><fo:block><fo:wrapper>deep</fo:wrapper></fo:block>"
                    "<fo:block/>"));
    Build();
    // The run's own node.
    CHTEXT* one = FirstRun(Element("//fo:block[1]"));
    one->DisplayText(doc);
    one->InsertText(u"+", 3);
    EXPECT_TRUE(one->WriteBack());
    EXPECT_EQ(TextOf("//fo:block[1]"), "one+");
    EXPECT_FALSE(one->WriteBack()); // written

    // A run without a node of its own writes into the first text below its owner.
    CHELEMENT* second = Element("//fo:block[2]");
    // Built by hand with no node but with the block as its owner, which is enough for it to show
    // "deep" from the wrapper below.
    auto* loose = new (AllocItem<CHTEXT>(doc)) CHTEXT(nullptr, second, second->End()->Prev());
    EXPECT_EQ(Visible(loose->DisplayText(doc)), "deep");
    loose->InsertText(u"er", 4);
    EXPECT_TRUE(loose->WriteBack());
    EXPECT_EQ(TextOf("//fo:block[2]/fo:wrapper"), "deeper");

    // ... or into a new text node.
    CHELEMENT* third = Element("//fo:block[3]");
    auto* fresh = new (AllocItem<CHTEXT>(doc)) CHTEXT(nullptr, third, third);
    EXPECT_EQ(Visible(fresh->DisplayText(doc)), "");
    fresh->InsertText(u"new", 0);
    EXPECT_TRUE(fresh->WriteBack());
    EXPECT_EQ(TextOf("//fo:block[3]"), "new");

    // A run whose owner is gone writes nothing.
    fresh->InsertText(u"!", 3);
    // The insertion above comes first on purpose: the run has a pending change, so the false from
    // WriteBack is due to the missing owner. Removal does not free the run, which is why it is
    // still usable here and is freed at the end.
    RemoveLayoutItems(doc, third, third);
    EXPECT_FALSE(fresh->WriteBack());
    EXPECT_EQ(TextOf("//fo:block[3]"), "new");
    FreeItem(doc, fresh);
}

TEST_F(TextRuns, ComputedValuesAreShownButNeverWrittenBack) {
    Load(FoDocument(
        "<fo:block><fo:inline formVrn='sum' formVrnextern='StrCat({1},{3})'>7</fo:inline>"
        "</fo:block>"));
    NEIGHBOURSERVICES services;
    // Stands in for the field calculation and reports through the flag that it has a value, so
    // "42" is shown in place of the DOM's "7".
    services.computeField = [](DOC*, IXMLDOMNode*, bool* computed) {
        *computed = true;
        return std::u16string(u"42");
    };
    NEIGHBOURSERVICES previous = SetNeighbourServices(services);
    Build();
    CHTEXT* run = FirstRun(Element("//fo:inline"));
    EXPECT_EQ(Visible(run->DisplayText(doc)), "42");
    // The run keeps showing "42" although the service is back; a new value is fetched only after
    // its buffer has been emptied.
    SetNeighbourServices(previous);
    EXPECT_TRUE(run->RunFlags() & kRunSubstitute);
    EXPECT_FALSE(run->WriteBack());
    EXPECT_EQ(TextOf("//fo:inline"), "7");

    // Recalculated for every page unless recalculation is not immediate.
    PageRefreshState state{doc, run, 0};
    // True means that the shown value was dropped. The next DisplayText calculates again, now with
    // the form's own expression, which joins 1 and 3 to "13".
    EXPECT_TRUE(run->RefreshForPage(&state));
    EXPECT_EQ(run->Buffer().Length(), 0u);
    // The plain service again: the element's form expression.
    EXPECT_EQ(Visible(run->DisplayText(doc)), "13");
    doc->SetStatusBits(kStatusNoImmediateRecalc, true);
    EXPECT_FALSE(run->RefreshForPage(&state));
    EXPECT_EQ(Visible(run->DisplayText(doc)), "13");
    EXPECT_EQ(TextOf("//fo:inline"), "7");
    // Without a page state there is nothing to refresh, and the call returns false.
    EXPECT_FALSE(run->RefreshForPage(nullptr));
}

// Queueing needs a view with background spelling on (the view's spelling tests show runs
// queued and checked in real frames); a document without one offers nothing.
TEST_F(TextRuns, RunsAreNotQueuedForSpellingWithoutAView) {
    // 'de' gives 1031, the Windows language identifier for German; 'xx' names no known language
    // and gives 1024.
    Load(FoDocument("<fo:block language='de'>Wort</fo:block><fo:block language='xx'>x</fo:block>"));
    Build();
    CHTEXT* german = FirstRun(Element("//fo:block[1]"));
    german->DisplayText(doc);
    EXPECT_FALSE(german->RunFlags() & kRunSpellQueued);
    EXPECT_EQ(german->Language(), 1031u);
    CHTEXT* unknown = FirstRun(Element("//fo:block[2]"));
    unknown->DisplayText(doc);
    EXPECT_FALSE(unknown->RunFlags() & kRunSpellQueued);
    EXPECT_EQ(unknown->Language(), 1024u);
}

// ----- number fields

std::vector<std::u16string>* g_boxes;
// The hook is a plain function without a context argument, so it reaches the fixture's list
// through g_boxes, which must be set before the hook is installed. Entries read "caption: text";
// both strings must be non-null.
int RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    g_boxes->push_back(std::u16string(caption) + u": " + text);
    return IDOK;
}

// Records message boxes for the length of a test, so that a test can require both that one appears
// and that none does.
class NumberFields : public LayoutTest {
protected:
    std::vector<std::u16string> boxes;
    PLATFORM_MESSAGEBOX_HOOK previous = nullptr;
    void SetUp() override {
        LayoutTest::SetUp();
        g_boxes = &boxes;
        previous = PlatformSetMessageBoxHook(RecordBox);
    }
    void TearDown() override {
        // Put back before the base class tears down and before boxes is destroyed, so no later
        // message is written into a dead list.
        PlatformSetMessageBoxHook(previous);
        LayoutTest::TearDown();
    }
    // The attributes need a leading space, and the value goes into the markup as it stands, so it
    // must be valid XML text. The form is loaded into the current doc; a test that wants a second
    // field replaces doc first.
    CHNUMBER* Field(const std::string& attributes, const std::string& value) {
        Load(FoDocument("<fo:block><fo:inline formVrnnumber='n'" + attributes + ">" + value +
                        "</fo:inline></fo:block>"));
        Build();
        CHTEXT* run = FirstRun(Element("//fo:inline"));
        EXPECT_EQ(run->Class(), ItemClass::Number);
        return static_cast<CHNUMBER*>(run);
    }
};

// The pattern groups thousands and fixes two decimals, so 1234.5 shows as "1,234.50". That text is
// for display only: writing it back would replace the plain number in the DOM.
TEST_F(NumberFields, ANonZeroValueIsFormattedByItsPattern) {
    CHNUMBER* field = Field(" formVrnformat='#,##0.00'", "1234.5");
    EXPECT_EQ(Visible(field->DisplayText(doc)), "1,234.50");
    EXPECT_TRUE(field->RunFlags() & kRunFormatted);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(field->WriteBack()); // not activated
}

TEST_F(NumberFields, ZeroShowsAsItIsAndTheBlankAsFiveSpaces) {
    CHNUMBER* zero = Field(" formVrnformat='#,##0.00'", "0");
    EXPECT_EQ(Visible(zero->DisplayText(doc)), "0");

    // The run in zero belongs to the old document and must not be used after this.
    DocumentHost::Destroy(doc);
    doc = owner.Make();
    CHNUMBER* blank = Field(" formVrnformat='#,##0.00'", "");
    EXPECT_EQ(Visible(blank->DisplayText(doc)), "     ");
    EXPECT_TRUE(blank->RunFlags() & kRunSubstitute);
    // Shown blank, the field stays empty in the DOM: the blank marker is for showing only.
    EXPECT_EQ(TextOf("//fo:inline"), "");
    EXPECT_EQ(Node("//fo:inline/text()"), nullptr);

    // Activated, the blank still shows five spaces; a value shows raw.
    EXPECT_TRUE(blank->SetActivated(true));
    // A second call with the same state changes nothing and returns false.
    EXPECT_FALSE(blank->SetActivated(true));
    EXPECT_EQ(Attribute("//fo:inline", u"activated"), "true");
    EXPECT_EQ(Visible(blank->DisplayText(doc)), "     ");
    // This changes the DOM behind the run's back; the buffer still holds the blanks until
    // EmptyBuffer makes the run read its value again.
    Node("//fo:inline")->put_text(_bstr_t(u"1234.5")); // a value that came in later
    blank->EmptyBuffer();
    EXPECT_EQ(Visible(blank->DisplayText(doc)), "1234.5");
    // Offset 6 is the end of "1234.5". Being activated, the field shows the raw number, so the
    // typed digit gives "1234.56" and can be written back.
    blank->InsertText(u"6", 6);
    EXPECT_TRUE(blank->WriteBack());
    EXPECT_EQ(TextOf("//fo:inline"), "1234.56");
    EXPECT_TRUE(blank->SetActivated(false));
    EXPECT_EQ(Attribute("//fo:inline", u"activated"), "(none)");
    // Deactivating brings the pattern back, applied to the edited value.
    EXPECT_EQ(Visible(blank->DisplayText(doc)), "1,234.56");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NumberFields, ARejectedPatternSaysSoAndShowsTheRawValue) {
    CHNUMBER* field = Field(" formVrnformat='#.#.#'", "12.5");
    EXPECT_EQ(Visible(field->DisplayText(doc)), "12.5");
    // Stops here unless there is exactly one message, since the next line reads the first entry.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Visible(boxes[0]), "Error: transformation failed");
    // The processor stays usable.
    EXPECT_EQ(Visible(FormatNumber(u"3", u"0.0")), "3.0");
}

// Swaps the string set for a file with unusable content. The number then comes back as it went in
// and without a message, unlike a rejected pattern, which reports an error.
TEST_F(NumberFields, WithoutTheStyleSheetTheValueShowsUnformatted) {
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(PlatformCurrentModule(), path, 4096);
    std::string narrow;
    for (DWORD i = 0; i < n; ++i)
        narrow += char(path[i]);
    auto bin = std::filesystem::path(narrow).parent_path();
    // The process id keeps test processes running side by side from using the same file.
    std::string extension = "n" + std::to_string(::getpid());
    { std::ofstream(bin / ("Tarvex." + extension)) << "not a string set"; }
    // Both the loaded string set and the formatting cache are dropped, otherwise FormatNumber
    // could go on with what it loaded earlier and the swap would have no effect.
    StrSetRelease();
    ResetFormatNumberCache();
    ASSERT_TRUE(SetStrSetExtension(extension.c_str()));
    EXPECT_EQ(Visible(FormatNumber(u"1234.5", u"#,##0.00")), "1234.5");
    EXPECT_TRUE(boxes.empty());
    // The same two resets are needed on the way back, so that nothing kept from the unusable set
    // survives; the last check proves that formatting works again for the tests that follow.
    StrSetRelease();
    ResetFormatNumberCache();
    EXPECT_TRUE(SetStrSetExtension("hsh"));
    std::filesystem::remove(bin / ("Tarvex." + extension));
    EXPECT_EQ(Visible(FormatNumber(u"1234.5", u"#,##0.00")), "1,234.50");
}

} // namespace
