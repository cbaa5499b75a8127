/*
 * Exercises the layout items that show something other than running text: characters given by
 * code, check boxes and radio buttons, attribute values, page numbers, leaders and barcodes. Each
 * test loads an FO snippet into the fixture's document and reads the items that stand behind an
 * element's start item. Build creates these items in the usual case; a few are constructed by hand
 * in memory from AllocItem. Several tests then change an attribute in the DOM to find out whether
 * the item reads it afresh, keeps its first reading, or needs its element marked stale.
 */
#include "core/layout/tests/layoutfixture.h"

namespace {

using FieldItems = LayoutTest;

// The cast is unchecked, so the caller must know which class follows the start item. Null comes
// back for a missing element and also for an element with nothing after it.
template <class T> T* ItemAfter(CHELEMENT* element) {
    return element != nullptr ? static_cast<T*>(element->Next()) : nullptr;
}

// A value that cannot stand as one UTF-16 unit becomes U+FFFD, so the item keeps a length of 1
// whatever the attribute says. This covers zero, negatives, the surrogates from 0xD800 to 0xDFFF,
// and 65536, which is one past the largest 16-bit value. Hexadecimal and decimal lead to the same
// character: 0X25a1 and 9633 are both 0x25A1.
TEST_F(FieldItems, CharacterValuesShowOneCharacterAlways) {
    const struct {
        const char* attribute; // null: no attribute
        char16_t shown;
    } cases[] = {
        {"0x263A", 0x263A},
        {"0X25a1", 0x25A1},
        {"9633", 0x25A1},
        {"65", u'A'},
        {nullptr, 0xFFFD},
        {"", 0xFFFD},
        {"0", 0xFFFD},
        {"-1", 0xFFFD},
        {"0xD800", 0xFFFD},
        {"0xDFFF", 0xFFFD},
        {"0x110000", 0xFFFD},
        {"65536", 0xFFFD},
        {"abc", 0xFFFD},
        {"0x", 0xFFFD},
        {"99999999999999999999", 0xFFFD},
        // One character that is no digit stands for itself, as XSL-FO writes it.
        {"A", u'A'},
        {":", u':'},
        {" ", u' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute ? c.attribute : "(none)");
        // With a new document for each case, no item of the previous snippet can answer for this
        // one.
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        // Null leaves the attribute off the element, while an empty string writes character='';
        // the two are different inputs with the same expected result.
        std::string attribute = c.attribute ? std::string(" character='") + c.attribute + "'" : "";
        Load(FoDocument("<fo:block><fo:character" + attribute + "/></fo:block>"));
        Build();
        auto* item = ItemAfter<CHCHARACTER>(Element("//fo:character"));
        ASSERT_EQ(item->Class(), ItemClass::Character);
        const WCHAR* text = item->DisplayText(doc);
        EXPECT_EQ(text[0], c.shown);
        EXPECT_EQ(text[1], 0);
        EXPECT_EQ(item->DisplayLength(doc), 1);
        EXPECT_FALSE(item->AcceptsText());
        EXPECT_FALSE(item->IsFormField(doc));
        EXPECT_FALSE(item->TestFlags(kItemFieldContent));
    }
}

TEST_F(FieldItems, CheckBoxesAndRadioButtonsShowAndToggleTheirGlyphs) {
    Load(FoDocument("<fo:block>"
                    "<fo:character formVrnchkbx='a' formVrnstate='checked'/>"
                    "<fo:character formVrnchkbx='b' formVrnstate='Checked' character='9633'/>"
                    "<fo:character formVrnradio='c' characteron='10004' characteroff='0x2717'/>"
                    "<fo:character formVrnradio='d' character='bad'/>"
                    "<fo:character formVrnchkbx='e' characteron='junk'/>"
                    "</fo:block>"));
    Build();
    auto* checked = ItemAfter<CHCHARACTER>(Element("//fo:character[1]"));
    auto* caseDiffers = ItemAfter<CHCHARACTER>(Element("//fo:character[2]"));
    auto* ownGlyphs = ItemAfter<CHCHARACTER>(Element("//fo:character[3]"));
    auto* badRadio = ItemAfter<CHCHARACTER>(Element("//fo:character[4]"));
    auto* junk = ItemAfter<CHCHARACTER>(Element("//fo:character[5]"));

    EXPECT_TRUE(checked->IsCheckBox(doc));
    EXPECT_TRUE(checked->IsFormField(doc));
    EXPECT_FALSE(checked->IsRadio(doc));
    EXPECT_TRUE(checked->IsChecked());
    EXPECT_FALSE(caseDiffers->IsChecked()); // exact and case-sensitive
    // A check box without a character shows the glyph of its state.
    EXPECT_EQ(checked->DisplayText(doc)[0], kGlyphCheckOn);
    EXPECT_TRUE(checked->TestFlags(kItemFieldContent));
    EXPECT_EQ(caseDiffers->DisplayText(doc)[0], kGlyphCheckOff);

    // The glyph the toggle writes: the own attribute, else the standard code.
    EXPECT_EQ(checked->GetGlyph(true, doc), u"8864");
    EXPECT_EQ(checked->GetGlyph(false, doc), u"9633");
    // GetGlyph hands back the attribute's text unparsed, so 0x2717 stays a string here, while
    // DisplayText turns the same text into the character.
    EXPECT_EQ(ownGlyphs->GetGlyph(true, doc), u"10004");
    EXPECT_EQ(ownGlyphs->GetGlyph(false, doc), u"0x2717");
    EXPECT_TRUE(ownGlyphs->IsRadio(doc));
    EXPECT_EQ(ownGlyphs->DisplayText(doc)[0], 0x2717); // off, its own glyph
    // The unusable character='bad' counts for neither call: the toggle gets the standard code and
    // the display gets the standard glyph for "off".
    EXPECT_EQ(badRadio->GetGlyph(true, doc), u"9673");
    EXPECT_EQ(badRadio->DisplayText(doc)[0], kGlyphRadioOff);
    EXPECT_EQ(junk->DisplayText(doc)[0], kGlyphCheckOff);
    // Only the DOM changes here, with no Build and no stale flag, so DisplayText has to take the
    // state from the attribute at the time of the call.
    IXMLDOMElementPtr(Node("//fo:character[5]"))
        ->setAttribute(_bstr_t(u"formVrnstate"), _variant_t(u"checked"));
    EXPECT_EQ(junk->DisplayText(doc)[0], kGlyphCheckOn); // its own "on" glyph is no character

    // Anything that is neither has no standard glyph.
    Load(FoDocument("<fo:character/>"));
    // Build is not run for this snippet: the start and end items and the character item between
    // them are made by hand, and RemoveLayoutItems takes the whole range out again at the end.
    CHELEMENT* plain = MakeElementPair<CHELEMENT>(doc, Node("//fo:character"), nullptr);
    auto* item = new (AllocItem<CHCHARACTER>(doc)) CHCHARACTER(plain, plain);
    EXPECT_EQ(item->GetGlyph(true, doc), u"");
    RemoveLayoutItems(doc, plain, plain->End());
}

TEST_F(FieldItems, AttributesPageNumbersAndLeaders) {
    Load(FoDocument("<fo:block title='Hello'><fo:page-number/>"
                    "<fo:leader leader-alignment='page' leader-pattern='dots'/></fo:block>"));
    Build();
    CHELEMENT* block = Element("//fo:block");
    auto* attribute = new (AllocItem<CHATTR>(doc)) CHATTR(u"title", block, block);
    EXPECT_EQ(Narrow(attribute->DisplayText(doc)), "Hello");
    EXPECT_EQ(attribute->DisplayLength(doc), 5);
    IXMLDOMElementPtr(Node("//fo:block"))->setAttribute(_bstr_t(u"title"), _variant_t(u"Changed"));
    EXPECT_EQ(Narrow(attribute->DisplayText(doc)), "Hello"); // read once
    EXPECT_FALSE(attribute->AcceptsText());
    EXPECT_FALSE(attribute->WriteBack());
    EXPECT_EQ(attribute->EndItem(), block->End());
    // An attribute the element does not have gives an empty item, not a failure.
    auto* missing = new (AllocItem<CHATTR>(doc)) CHATTR(u"nothing", block, attribute);
    EXPECT_EQ(missing->DisplayLength(doc), 0);

    // A page number measures as four characters and tells drawing its page.
    auto* page = ItemAfter<CHPAGENUMBER>(Element("//fo:page-number"));
    ASSERT_EQ(page->Class(), ItemClass::PageNumber);
    EXPECT_EQ(page->DisplayLength(doc), 4);
    EXPECT_EQ(page->PageText(), u"");
    // The state carries a page index counted from zero, so 11 is printed as "12". The length stays
    // 4 although the text now has two characters, which keeps the measured width independent of
    // the page.
    PageRefreshState state{doc, page, 11};
    EXPECT_TRUE(page->RefreshForPage(&state));
    EXPECT_EQ(page->PageText(), u"12");
    EXPECT_EQ(page->DisplayLength(doc), 4);
    // Without a state the item still reports itself as page-dependent, but its text is left as it
    // was.
    EXPECT_TRUE(page->RefreshForPage(nullptr));
    EXPECT_EQ(page->PageText(), u"12");

    // A text run that reads "XxXx" is only text.
    Load(FoDocument("<fo:block>XxXx</fo:block>"));
    Build();
    CHTEXT* run = Element("//fo:block")->FirstText();
    EXPECT_EQ(run->Class(), ItemClass::Text);
    PageRefreshState other{doc, run, 3};
    EXPECT_FALSE(run->RefreshForPage(&other));
    EXPECT_EQ(Narrow(run->DisplayText(doc)), "XxXx");
}

TEST_F(FieldItems, LeadersReadTheirOwnersFormats) {
    Load(FoDocument(
        "<fo:block><fo:leader leader-alignment='page' leader-pattern='dots'/></fo:block>"));
    Build();
    CHELEMENT* element = Element("//fo:leader");
    auto* leader = ItemAfter<CHLEADER>(element);
    ASSERT_EQ(leader->Class(), ItemClass::Leader);
    EXPECT_TRUE(leader->TestFlags(kItemLeader));
    EXPECT_EQ(leader->DisplayLength(doc), 0);
    // A leader has no text at all, so code that walks items must go by the length before it
    // touches this pointer.
    EXPECT_EQ(leader->DisplayText(doc), nullptr);
    EXPECT_TRUE(leader->AcceptsText());
    EXPECT_EQ(leader->Alignment(doc), 2);
    EXPECT_EQ(leader->Pattern(doc), 2);
    IXMLDOMElementPtr(Node("//fo:leader"))
        ->setAttribute(_bstr_t(u"leader-pattern"), _variant_t(u"rule"));
    // The flag goes on the element and not on the leader, because the leader gets its pattern from
    // the format of the element that owns it.
    element->SetFlags(kItemFormatsStale);
    EXPECT_EQ(leader->Pattern(doc), 1); // resolved again first
}

TEST_F(FieldItems, BarcodesTakeAnIdentityAndStandAfterTheirElement) {
    Load(FoDocument("<fo:block><fm:barcode value='123'/></fo:block>"));
    Build();
    CHELEMENT* block = Element("//fo:block");
    auto* barcode = new (AllocItem<CHBARCODE>(doc)) CHBARCODE(doc, Node("//fm:barcode"), block);
    EXPECT_TRUE(barcode->TestFlags(kItemBarcode));
    // The constructor ties the item to its node, so a lookup by node finds it.
    EXPECT_EQ(NodeLayoutItem(doc, Node("//fm:barcode")), barcode);
    EXPECT_EQ(NodeLayoutElement(doc, Node("//fm:barcode")), nullptr); // no element start
    EXPECT_EQ(barcode->OwnerElement(), block);
    EXPECT_EQ(barcode->EndItem(), block->End());
    EXPECT_EQ(barcode->DisplayLength(doc), 0);
    EXPECT_FALSE(barcode->AcceptsText());
}

} // namespace
