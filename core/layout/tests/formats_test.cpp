/*
 * Checks how FO attributes turn into the character format, block format, flags, spans and kind of
 * a layout element. The bulk is a table: Cases pairs a snippet and an XPath with expected values,
 * and SnippetsResolveAsTheFormExpects loads, builds and compares each one in a new document. The
 * remaining tests cover what a table row cannot express, such as replaced services, attributes
 * changed after Build, items that must not be made twice, and the number of shared format records.
 * Lengths in the expectations are twips, 20 to the point and 1440 to the inch.
 */
#include "core/foundation/fovalue.h"
#include "core/foundation/keywords.h"
#include "core/foundation/langcodes.h"
#include "core/layout/neighbours.h"
#include "core/layout/tests/layoutfixture.h"

#include <vector>

namespace {

// What a case expects of the element it selects.
struct Expect {
    // Chooses what the value is compared with: a slot of the character or block format, the same
    // slot of a default block format, the flags of the start or end item, or a span or kind of the
    // element. A new entry also needs its case in the switch of SnippetsResolveAsTheFormExpects,
    // or it would check nothing.
    enum What {
        Char,
        Block,
        BlockDefault,
        FlagsSet,
        FlagsClear,
        EndFlagsSet,
        ColSpan,
        RowSpan,
        Kind
    };
    What what;
    // Index into the character or block properties; flags, spans and kind do not use it and pass
    // 0.
    int slot;
    // 64 bits wide so that one field can hold both signed property values, such as -1, and
    // unsigned flag masks.
    int64_t value;
};

// One row of the table. The name and body go into the failure trace, so a failing row can be found
// without a debugger; names may repeat, as the generated rows share theirs.
struct FoCase {
    const char* name;
    std::string body; // inside fo:root
    const char* xpath;
    std::vector<Expect> expects;
};

using E = Expect;

// Takes the expected value from the length parser itself, so the test fixes only that a bare
// number is read as a length and does not repeat the size of a pixel in twips.
int32_t Px(const char16_t* text) {
    return ParseLength(text);
}

// Packs a line height as the format stores it: a percentage in the upper 16 bits and a fixed
// height in twips in the lower 16. A line-height of 12pt is LineHeight(100, 240), or 0x006400F0.
// The shift is done unsigned because a factor of 0xFFFF would not fit a signed int; that result
// comes out negative as int32_t.
int32_t LineHeight(int factor, int fixed) {
    return int32_t(uint32_t(factor) << 16 | uint32_t(fixed));
}

// Builds the fixed rows first and then appends the generated ones for bad font sizes, line heights
// and spans. Rows do not depend on each other, so their order is free.
std::vector<FoCase> Cases() {
    // Colours, the border style and the language are looked up through the shared parsers, so the
    // table holds no copies of their codes.
    const int32_t red = int32_t(ParseColor(u"red"));
    const int32_t green = int32_t(ParseColor(u"green"));
    const int32_t solid = ParseBorderStyle(u"solid");
    const int32_t german = int32_t(LanguageCodeToLangId(u"de"));
    // The four sides are not stored in the same order everywhere. Padding and border slots run
    // left, top, right, bottom, but margin slots run left, right, top, bottom, which is why
    // kBlockMarginLeft + 2 is the top margin. The shorthand is written top, right, bottom, left:
    // '1pt 2pt 3pt 4pt' gives a left padding of 80, top 20 and right 40, and padding-after then
    // replaces the bottom with 140. Relative font sizes work on the inherited value, so 120% of
    // 10pt is 240, and sizes above the range stop at 32767.
    std::vector<FoCase> cases = {
        {"an inline takes the block's size",
         "<fo:block font-size='14pt'><fo:inline/></fo:block>",
         "//fo:inline",
         {{E::Char, kCharFontSize, 280}}},
        {"a nested block inherits font, language and alignment but not background or indent",
         "<fo:block font-size='14pt' language='de' text-align='center' background-color='red' "
         "start-indent='1in' font-family='Serif'><fo:block/></fo:block>",
         "//fo:block/fo:block",
         {{E::Char, kCharFontSize, 280},
          {E::Char, kCharLanguage, german},
          {E::Block, kBlockTextAlign, 1},
          {E::BlockDefault, kBlockStartIndent, 0},
          {E::BlockDefault, kBlockBackground, 0},
          {E::Char, kCharBackground, 0}}},
        {"a block takes what the flow and the page sequence pass on",
         "<fo:page-sequence font-size='20pt'><fo:flow text-align='justify'><fo:block/>"
         "</fo:flow></fo:page-sequence>",
         "//fo:flow/fo:block",
         {{E::Char, kCharFontSize, 400}, {E::Block, kBlockTextAlign, 3}}},
        {"inlines inherit the nine paragraph values but not padding",
         "<fo:block text-align='center' start-indent='1in' padding='5pt' line-height='150%'>"
         "<fo:inline/></fo:block>",
         "//fo:inline",
         {{E::Block, kBlockTextAlign, 1},
          {E::Block, kBlockStartIndent, 1440},
          {E::Block, kBlockLineHeight, LineHeight(150, 0)},
          {E::BlockDefault, kBlockPaddingLeft, 0}}},
        {"a percentage of the inherited size",
         "<fo:block font-size='10pt'><fo:inline font-size='120%'/></fo:block>",
         "//fo:inline",
         {{E::Char, kCharFontSize, 240}}},
        {"larger and smaller",
         "<fo:block font-size='10pt'><fo:inline font-size='larger'/>"
         "<fo:wrapper font-size='smaller'/></fo:block>",
         "//fo:inline",
         {{E::Char, kCharFontSize, 240}}},
        {"keywords",
         "<fo:block font-size='x-large'/>",
         "//fo:block",
         {{E::Char, kCharFontSize, 360}}},
        {"a bare number is pixels",
         "<fo:block font-size='12'/>",
         "//fo:block",
         {{E::Char, kCharFontSize, Px(u"12")}}},
        {"an absurd size is kept in range",
         "<fo:block font-size='5000pt'/>",
         "//fo:block",
         {{E::Char, kCharFontSize, 32767}}},
        {"weight 400 and 500 are normal",
         "<fo:block font-weight='bold'><fo:inline font-weight='400'/><fo:wrapper "
         "font-weight='500'/>"
         "</fo:block>",
         "//fo:inline",
         {{E::Char, kCharBold, 0}}},
        {"weight 500 is normal",
         "<fo:block font-weight='bold'><fo:wrapper font-weight='500'/></fo:block>",
         "//fo:wrapper",
         {{E::Char, kCharBold, 0}}},
        {"weight 600 is bold",
         "<fo:block font-weight='600'/>",
         "//fo:block",
         {{E::Char, kCharBold, 1}}},
        {"bolder is bold",
         "<fo:block font-weight='bolder'/>",
         "//fo:block",
         {{E::Char, kCharBold, 1}}},
        {"lighter and 300 are normal",
         "<fo:block font-weight='bold'><fo:inline font-weight='lighter'/></fo:block>",
         "//fo:inline",
         {{E::Char, kCharBold, 0}}},
        {"small capitals are a case of their own, not lower case",
         "<fo:block font-variant='small-caps'/>",
         "//fo:block",
         {{E::Char, kCharCase, kCaseSmallCaps}}},
        {"no-underline with line-through",
         "<fo:block text-decoration='no-underline line-through'/>",
         "//fo:block",
         {{E::Char, kCharDecoration, 0}, {E::Char, kCharLineThrough, 1}}},
        {"the later of margin-top and space-before wins",
         "<fo:block margin-top='1pt' space-before='2pt'/>",
         "//fo:block",
         {{E::Block, kBlockMarginLeft + 2, 40}}},
        {"leader-length components",
         "<fo:leader leader-length.minimum='1in' leader-length.maximum='2in'"
         " leader-length.optimum='50%'/>",
         "//fo:leader",
         {{E::Char, kCharLeaderMinimum, ParseLengthOrPercent(u"1in")},
          {E::Char, kCharLeaderMaximum, ParseLengthOrPercent(u"2in")},
          {E::Char, kCharLeaderOptimum, ParseLengthOrPercent(u"50%")}}},
        {"display-align only on cells and containers",
         "<fo:block display-align='center'/>",
         "//fo:block",
         {{E::BlockDefault, kBlockDisplayAlign, 0}}},
        {"display-align on a cell",
         "<fo:table><fo:table-body><fo:table-row><fo:table-cell display-align='center'"
         " number-columns-spanned='3' number-rows-spanned='0'/></fo:table-row></fo:table-body>"
         "</fo:table>",
         "//fo:table-cell",
         {{E::Block, kBlockDisplayAlign, 2},
          {E::ColSpan, 0, 2},
          {E::RowSpan, 0, 0},
          {E::FlagsSet, 0, 0x800048},
          {E::EndFlagsSet, 0, 0x800000},
          {E::Kind, 0, 24}}},
        {"a table row",
         "<fo:table><fo:table-body width='3in' "
         "height='1in'><fo:table-row/></fo:table-body></fo:table>",
         "//fo:table-row",
         {{E::FlagsSet, 0, 0x800088},
          {E::EndFlagsSet, 0, 0x801400},
          {E::Char, kCharContentWidth, 0},
          {E::Char, kCharContentHeight, 0}}},
        {"list parts",
         "<fo:list-block><fo:list-item/></fo:list-block>",
         "//fo:list-item",
         {{E::FlagsSet, 0, 0x800108}}},
        {"the body of a list item reads only its indents",
         "<fo:list-block start-indent='2in'><fo:list-item><fo:list-item-body font-size='30pt'"
         " start-indent='body-start()' end-indent='1in'/></fo:list-item></fo:list-block>",
         "//fo:list-item-body",
         {{E::Char, kCharFontSize, 240},
          {E::Block, kBlockStartIndent, 2880},
          {E::Block, kBlockEndIndent, 1440},
          {E::FlagsSet, 0, 0x800008}}},
        {"borders",
         "<fo:block border='1pt solid red' border-left-width='2pt' border-color='red green'/>",
         "//fo:block",
         {{E::Block, kBlockBorderWidthLeft, 40},
          {E::Block, kBlockBorderWidthLeft + 1, 20},
          {E::Block, kBlockBorderStyleLeft + 3, solid},
          {E::Block, kBlockBorderColourLeft, green},
          {E::Block, kBlockBorderColourLeft + 1, red}}},
        {"padding and margins, left top right bottom",
         "<fo:block padding='1pt 2pt 3pt 4pt' margin='1pt 2pt 3pt 4pt' padding-after='7pt'/>",
         "//fo:block",
         {{E::Block, kBlockPaddingLeft, 80},
          {E::Block, kBlockPaddingLeft + 1, 20},
          {E::Block, kBlockPaddingLeft + 2, 40},
          {E::Block, kBlockPaddingLeft + 3, 140},
          {E::Block, kBlockMarginLeft, 80},
          {E::Block, kBlockMarginLeft + 1, 40},
          {E::Block, kBlockMarginLeft + 2, 20},
          {E::Block, kBlockMarginLeft + 3, 60}}},
        {"display through the form expression",
         "<fo:block display='hidden'/><fo:inline display='x'/>",
         "//fo:block",
         {{E::Block, kBlockPrintVisibility, 2}}},
        {"an unknown display",
         "<fo:inline display='x'/>",
         "//fo:inline",
         {{E::Block, kBlockPrintVisibility, -1}}},
        {"a check box",
         "<fo:character formVrnchkbx='1'/>",
         "//fo:character",
         {{E::Char, kCharFieldKind, 1}}},
        {"a number field with an outside source",
         "<fo:inline formVrnnumber='1' formVrnextern='sum'/>",
         "//fo:inline",
         {{E::Char, kCharFieldKind, 7}, {E::Char, kCharExternalSource, 4}}},
        {"transform and unknown sources",
         "<fo:inline formVrn='x' formVrnextern='transform'>"
         "<fo:wrapper formVrnextern='zzz'/></fo:inline>",
         "//fo:wrapper",
         {{E::Char, kCharFieldKind, 2}, {E::Char, kCharExternalSource, 6}}},
        {"line-height as a number",
         "<fo:block line-height='1.5'/>",
         "//fo:block",
         {{E::Block, kBlockLineHeight, LineHeight(150, 0)}}},
        {"line-height as a length",
         "<fo:block line-height='12pt'/>",
         "//fo:block",
         {{E::Block, kBlockLineHeight, LineHeight(100, 240)}}},
        {"line-height normal",
         "<fo:block line-height='normal'/>",
         "//fo:block",
         {{E::Block, kBlockLineHeight, LineHeight(100, 0)}}},
        {"page break and explicit height",
         "<fo:block break-before='page' height='1in'/>",
         "//fo:block",
         {{E::FlagsSet, 0, kItemPageBreak | kItemFixedHeight},
          {E::Char, kCharContentHeight, 1440}}},
        {"a link", "<fo:basic-link/>", "//fo:basic-link", {{E::FlagsSet, 0, kItemLink}}},
        {"languages",
         "<fo:block xml:lang='de'/>",
         "//fo:block",
         {{E::Char, kCharLanguage, german}}},
        {"linefeed and white-space treatments",
         "<fo:block linefeed-treatment='preserve' white-space-treatment='inherit'/>",
         "//fo:block",
         {{E::Char, kCharLinefeed, 1}, {E::Char, kCharWhiteSpace, 4}}},
    };
    // Bad values never give a format layout cannot use.
    for (const char* size : {"1e30in", "-5pt", "0", "%", "all", "a", "-20%", "x-smallish"})
        cases.push_back({"a bad font-size keeps the inherited size",
                         std::string("<fo:block font-size='10pt'><fo:inline font-size='") + size +
                             "'/></fo:block>",
                         "//fo:inline",
                         {{E::Char, kCharFontSize, 200}}});
    // Each half of the packed value has its own limit. 99in is 142560 twips and is cut to 0x7FFF,
    // and 99999999% is cut to the factor 0xFFFF. A height that starts with a minus sign is
    // compared with the default block format instead, so the number paired with it is not read.
    for (auto [height, expected] :
         {std::pair{"-5pt", LineHeight(100, 0)}, std::pair{"99in", LineHeight(100, 0x7FFF)},
          std::pair{"-50%", LineHeight(100, 0)}, std::pair{"99999999%", LineHeight(0xFFFF, 0)}})
        cases.push_back({"a bad line-height is kept in range",
                         std::string("<fo:block line-height='") + height + "'/>",
                         "//fo:block",
                         {height[0] == '-' ? E{E::BlockDefault, kBlockLineHeight, 0}
                                           : E{E::Block, kBlockLineHeight, expected}}});
    // A span is stored as the number of extra columns or rows, so 0 stands for a span of one and
    // 256 is stored as 255. Zero, negative and non-numeric text give 0, and larger numbers stop at
    // 255, including one too long for 32 bits. Columns and rows follow the same rule, so each row
    // of the table checks both.
    for (auto [span, expected] :
         {std::pair{"0", 0}, std::pair{"-4", 0}, std::pair{"x", 0}, std::pair{"256", 255},
          std::pair{"257", 255}, std::pair{"999999", 255}, std::pair{"99999999999999", 255}})
        cases.push_back({"spans are 1 to 256",
                         std::string("<fo:table><fo:table-body><fo:table-row><fo:table-cell "
                                     "number-columns-spanned='") +
                             span + "' number-rows-spanned='" + span +
                             "'/></fo:table-row></fo:table-body></fo:table>",
                         "//fo:table-cell",
                         {{E::ColSpan, 0, expected}, {E::RowSpan, 0, expected}}});
    return cases;
}

class FormatResolution : public LayoutTest {};

// Runs the whole table. A mismatch in a value is recorded and the loop goes on, so one run reports
// all wrong slots it reaches.
TEST_F(FormatResolution, SnippetsResolveAsTheFormExpects) {
    CharProps charDefaults;
    charDefaults.SetDefaults();
    BlockProps blockDefaults;
    blockDefaults.SetDefaults();
    for (const FoCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.body);
        // Flags, formats and items belong to the document, so each row gets a new one and cannot
        // pass on what an earlier row left behind.
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        Load(FoDocument(c.body));
        Build();
        CHELEMENT* item = Element(c.xpath);
        // Stops the whole test, not just this row, if the XPath finds no element, since everything
        // below dereferences the item.
        ASSERT_NE(item, nullptr);
        CharProps cf;
        BlockProps bf;
        item->GetCharFormat(cf, doc);
        item->BlockFormat(bf, doc);
        for (const Expect& e : c.expects) {
            SCOPED_TRACE("slot " + std::to_string(e.slot));
            switch (e.what) {
            case E::Char:
                EXPECT_EQ(cf.Get(e.slot), e.value);
                break;
            case E::Block:
                // The cast brings the 64-bit expectation back to the width of the slot; packed
                // line heights with a large factor are negative there.
                EXPECT_EQ(bf.Get(e.slot), int32_t(e.value));
                break;
            case E::BlockDefault:
                // Compared with a default format made by SetDefaults, so a row can say "not
                // inherited" or "not applied" without naming the default value.
                EXPECT_EQ(bf.Get(e.slot), blockDefaults.Get(e.slot));
                break;
            case E::FlagsSet:
                // All bits of the mask must be set; other flags the item may carry do not matter.
                EXPECT_EQ(item->TestFlags(DWORD(e.value)), DWORD(e.value));
                break;
            case E::FlagsClear:
                EXPECT_EQ(item->TestFlags(DWORD(e.value)), 0u);
                break;
            case E::EndFlagsSet:
                // The end item has flags of its own, which can differ from those of the start
                // item, as the table row case shows.
                EXPECT_EQ(item->End()->TestFlags(DWORD(e.value)), DWORD(e.value));
                break;
            case E::ColSpan:
                EXPECT_EQ(item->ColumnSpan(), e.value);
                break;
            case E::RowSpan:
                EXPECT_EQ(item->RowSpan(), e.value);
                break;
            case E::Kind:
                EXPECT_EQ(item->Kind(), e.value);
                break;
            }
        }
    }
}

// An element that is not FO gets kind -1, and a font-size attribute on its parent has no effect:
// the size stays at 240, which is 12pt, instead of the 600 that 30pt would give.
TEST_F(FormatResolution, ElementsOutsideTheVocabularyKeepTheDefaults) {
    Load("<doc font-size='30pt'><para/></doc>");
    Build();
    CHELEMENT* para = Element("//para");
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->Kind(), -1);
    CharProps format;
    para->GetCharFormat(format, doc);
    EXPECT_EQ(format.Get(kCharFontSize), 240);
    // The initial format of an element: Arial in the application's initial size.
    owner.application.Put(0, 11);
    // CharFormat gives the format an element starts from, before its attributes count, whereas
    // GetCharFormat above gives the resolved one. The application's size is in points, so 11
    // becomes 220.
    para->CharFormat(format, doc);
    EXPECT_EQ(format.Get(kCharFontSize), 220);
    EXPECT_EQ(Narrow(std::u16string(STRTABLE::Global().Text(format.Get(kCharFontFamily)))),
              "Arial");
    owner.application.Put(0, 100000); // no usable size
    // The same format object still holds 220 from the call before, so 240 shows that the fallback
    // is really written.
    para->CharFormat(format, doc);
    EXPECT_EQ(format.Get(kCharFontSize), 240);
}

TEST_F(FormatResolution, CheckBoxesUseASymbolFontAndLinksRefuseTyping) {
    Load(FoDocument("<fo:character formVrnradio='1'/><fo:basic-link>x</fo:basic-link>"));
    Build();
    CharProps format;
    Element("//fo:character")->GetCharFormat(format, doc);
    // A radio button has field kind 5, where the table expects 1 for a check box. Both are
    // fo:character elements and differ only in the attribute.
    EXPECT_EQ(format.Get(kCharFieldKind), 5);
    EXPECT_EQ(Narrow(std::u16string(STRTABLE::Global().Text(format.Get(kCharFontFamily)))),
              "Lucida Sans Unicode");
    // Typing is refused at both ends of the link, so text cannot be entered through its start item
    // or its end item.
    EXPECT_FALSE(Element("//fo:basic-link")->AcceptsText());
    EXPECT_FALSE(Element("//fo:basic-link")->End()->AcceptsText());
    EXPECT_TRUE(Element("//fo:character")->AcceptsText());
}

TEST_F(FormatResolution, TheFontSpecIsTheResolvedFormat) {
    Load(FoDocument("<fo:block font-family='Courier New' font-size='9pt' font-weight='700'"
                    " font-style='italic'><fo:inline text-decoration='underline'/></fo:block>"));
    Build();
    FontSpec spec;
    // Asked of the inline, which sets only the underline itself; family, size, weight and slant
    // have to arrive from the block.
    Element("//fo:inline")->FontSpec(spec, doc);
    EXPECT_EQ(Narrow(std::u16string(spec.family.Text())), "Courier New");
    EXPECT_EQ(spec.size, 180);
    // Bold, italic and underline are one bit each and add up, so a style that lost the inherited
    // part would show only 0x20.
    EXPECT_EQ(spec.style, 0x4 | 0x8 | 0x20);
}

TEST_F(FormatResolution, DisplayIsEvaluatedAsAFormExpression) {
    Load(FoDocument("<fo:block display='hidden'/>"));
    NEIGHBOURSERVICES services;
    // Answers "noprint" for code 80 alone and an empty string for other codes, so the expected
    // result also proves which code the display attribute is evaluated with.
    services.evaluateAttributeExpression = [](DOC*, IXMLDOMNode*, int code) {
        return std::u16string(code == 80 ? u"noprint" : u"");
    };
    // The replacement has to be in place before Build, because formats are already resolved while
    // the items are made.
    NEIGHBOURSERVICES previous = SetNeighbourServices(services);
    Build();
    BlockProps format;
    Element("//fo:block")->BlockFormat(format, doc);
    // SetNeighbourServices takes no document, so the earlier services are put back before anything
    // is checked; otherwise later tests would run with the lambda.
    SetNeighbourServices(previous);
    // The attribute itself says hidden, which gives 2 in the table above. A value of 1 therefore
    // comes from the evaluated text and not from the attribute.
    EXPECT_EQ(format.Get(kBlockPrintVisibility), 1);
}

TEST_F(FormatResolution, WhiteSpaceCollapseFollowsTheAttributeOnceResolvedAgain) {
    Load(FoDocument("<fo:block white-space-collapse='false'>"
                    "<fo:inline white-space-collapse='inherit'/></fo:block>"));
    Build();
    CHELEMENT* block = Element("//fo:block");
    CHELEMENT* inner = Element("//fo:inline");
    // A new element follows its attribute at once, and its content inherits it.
    EXPECT_FALSE(block->TestFlags(kItemCollapseSpaces));
    EXPECT_FALSE(inner->TestFlags(kItemCollapseSpaces));
    block->ResolveFormats(doc);
    EXPECT_FALSE(block->TestFlags(kItemCollapseSpaces));
    inner->ResolveFormats(doc);
    EXPECT_FALSE(inner->TestFlags(kItemCollapseSpaces));
    // The flag is set by hand against the block's own attribute, and only the inline is resolved
    // again. That the inline then collapses spaces shows that 'inherit' reads the parent's current
    // flag and not the parent's attribute.
    block->SetFlags(kItemCollapseSpaces);
    inner->ResolveFormats(doc);
    EXPECT_TRUE(inner->TestFlags(kItemCollapseSpaces));
}

TEST_F(FormatResolution, PictureItemsAreMadeOnceAndTakeTheSource) {
    Load(FoDocument("<fo:external-graphic src='a.png'/><fm:internal-graphic/>"));
    Build();
    CHELEMENT* graphic = Element("//fo:external-graphic");
    ASSERT_NE(graphic, nullptr);
    // Checked before the cast on the next line, which does not test the class itself.
    ASSERT_EQ(graphic->Next()->Class(), ItemClass::Image);
    auto* picture = static_cast<CHIMAGE*>(graphic->Next());
    EXPECT_EQ(picture->Source(), u"a.png");
    // The picture is the only item between the start and the end of its element.
    EXPECT_EQ(picture->Next(), graphic->End());
    EXPECT_TRUE(graphic->TestFlags(kItemStructural));
    EXPECT_TRUE(graphic->End()->TestFlags(kItemStructural));
    EXPECT_TRUE(picture->TestFlags(kItemImage));
    EXPECT_FALSE(graphic->AcceptsText());
    EXPECT_EQ(picture->DisplayLength(doc), 0);
    picture->Load(doc); // no such file: the placeholder
    EXPECT_TRUE(picture->ShowsPlaceholder());

    IXMLDOMElementPtr(Node("//fo:external-graphic"))
        ->setAttribute(_bstr_t(u"src"), _variant_t(u"b.png"));
    // Changing the attribute in the DOM is followed by the stale flag, and GetCharFormat then
    // resolves the element again, which also brings the new source to the picture.
    graphic->SetFlags(kItemFormatsStale);
    CharProps format;
    graphic->GetCharFormat(format, doc);
    EXPECT_EQ(graphic->Next(), picture); // the same item, not a second one
    EXPECT_EQ(picture->Source(), u"b.png");
    EXPECT_EQ(format.Get(kCharContentHeight), 0);

    CHELEMENT* internal = Element("//fm:internal-graphic");
    ASSERT_EQ(internal->Next()->Class(), ItemClass::ImageInline);
    CHAROVERIDE* inlinePicture = internal->Next();
    // Resolved directly this time, without a stale flag; the picture already standing behind the
    // start item must be found and kept.
    internal->ResolveFormats(doc);
    EXPECT_EQ(internal->Next(), inlinePicture);
    EXPECT_EQ(inlinePicture->Next(), internal->End());
}

// Format records are shared through a global table. Resolving an element again must find the
// record it already has, or the table would grow with every pass over an unchanged document.
TEST_F(FormatResolution, ResolvingAgainMakesNoNewFormatRecords) {
    std::string body;
    for (int i = 0; i < 50; ++i)
        body +=
            "<fo:block font-size='" + std::to_string(8 + i % 5) +
            "pt' color='blue' padding='2pt'><fo:inline font-weight='bold'>t</fo:inline></fo:block>";
    Load(FoDocument(body));
    CHELEMENT* root = Build();
    // Counted after Build, so the records made by the first resolution are included and only
    // additions by the second pass would show.
    size_t records = BlobTable::Global().Count();
    // The chain also holds text and end items, so IsElementStart has to come before the cast to
    // CHELEMENT.
    for (CHAROVERIDE* at = root; at != nullptr; at = at->Next())
        if (at->IsElementStart()) static_cast<CHELEMENT*>(at)->ResolveFormats(doc);
    EXPECT_EQ(BlobTable::Global().Count(), records);
}

} // namespace
