// The items a list field offers: the enumeration's list of the case the field's condition
// selects, narrowed by the filter text, else the field's own list; cases and filters
// holding both quotes are matched as texts. The editing commands reach the same items.
#include "core/forms/tests/formparamsfixture.h"

#include "core/document/editservices.h"
#include "core/forms/lists.h"

namespace {

// Joins the value attributes with spaces in list order. No items give an empty text, which is what
// the tests expect for a list that offers nothing.
std::string Values(const std::vector<IXMLDOMNodePtr>& items) {
    std::string out;
    for (const IXMLDOMNodePtr& item : items)
        out += (out.empty() ? "" : " ") + Narrow(AttributeText(item, u"value"));
    return out;
}

} // namespace

class ListsTest : public FormParamsTest {
protected:
    // A missing field is a fatal failure, but ASSERT_TRUE leaves only this helper, so the calling
    // test runs on with the old text.
    void SetText(const std::u16string& attribute, const std::u16string& value,
                 const std::u16string& text) {
        IXMLDOMNodePtr field = Field(attribute, value);
        ASSERT_TRUE(field);
        field->put_text(_bstr_t(text.c_str()));
    }
    std::string Offered() {
        return Values(doc_->GetListItems(Field(u"formVrnindexlist", u"stalltype")));
    }
};

TEST_F(ListsTest, CaseAndFilterChooseTheItems) {
    struct Case {
        const char16_t* district;
        const char16_t* goods;
        // For Centre the food items are FV and BK and the goods item is CR. An empty filter lets
        // all three through, and Toys, which fits none, gives an empty list.
        const char* offered;
    } cases[] = {
        {u"Centre", u"Food", "FV BK"}, {u"Centre", u"Goods", "CR"}, {u"Centre", u"", "FV BK CR"},
        {u"North", u"Food", "FS"},     {u"North", u"", "FS FL"},    {u"Centre", u"Toys", ""},
        {u"", u"Goods", "CR"},   // no case: the first list
        {u"South", u"Food", ""}, // no list for the case, and the field has none of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.district) + "/" + Narrow(c.goods));
        SetText(u"formVrnlist", u"districts", c.district);
        SetText(u"formVrn", u"goodskind", c.goods);
        EXPECT_EQ(Offered(), c.offered);
    }
}

TEST_F(ListsTest, FieldsWithoutAnEnumerationOfferTheirOwnList) {
    IXMLDOMNodePtr stall = Field(u"formVrnindexlist", u"stalltype");
    IXMLDOMNodePtr own;
    ASSERT_TRUE(SUCCEEDED(doc_->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:list"),
                                                _bstr_t(kFormNamespace), &own)));
    for (const char16_t* value : {u"1", u"2"}) {
        IXMLDOMElementPtr item;
        // The node made is an element and IXMLDOMElement derives from IXMLDOMNode, so the out
        // pointer can go straight into the element pointer without a separate query.
        doc_->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:listitem"),
                              _bstr_t(kFormNamespace), reinterpret_cast<IXMLDOMNode**>(&item));
        item->setAttribute(_bstr_t(u"value"), _variant_t(value));
        IXMLDOMNodePtr added;
        own->appendChild(item, &added);
    }
    IXMLDOMNodePtr added;
    stall->appendChild(own, &added);
    SetText(u"formVrnlist", u"districts", u"South"); // a case the enumeration lacks
    EXPECT_EQ(Offered(), "1 2");
    // Centre is a case the enumeration has, so "1 2" can come back only because the field no
    // longer names the enumeration.
    IXMLDOMElementPtr(stall)->removeAttribute(_bstr_t(u"formVrnlistname"));
    SetText(u"formVrnlist", u"districts", u"Centre");
    EXPECT_EQ(Offered(), "1 2");
    // The district field names a list kept in the form's body.
    EXPECT_EQ(Values(doc_->GetListItems(Field(u"formVrnlist", u"districts"))), "N S E W C");
}

TEST_F(ListsTest, CasesAndFiltersHoldingBothQuotesAreTexts) {
    // The escaped quotes parse to plain ones, so case and filter equal the texts set in the fields
    // below. An XPath literal cannot hold both kinds of quote, so neither text could simply be
    // pasted into a path.
    ASSERT_TRUE(doc_->AddEnum(
        _bstr_t(u"stalltypes"),
        _bstr_t(u"<fm:condlist xmlns:fm='http://www.velmaris.org/2004/forms'>"
                u"<fm:list case=\"O'Hara &quot;Q&quot;\">"
                u"<fm:listitem value='a' filter=\"it's &quot;x&quot;\"/>"
                u"<fm:listitem value='b' filter='plain'/></fm:list>"
                u"<fm:list case='other'><fm:listitem value='c'/></fm:list></fm:condlist>")));
    SetText(u"formVrnlist", u"districts", u"O'Hara \"Q\"");
    SetText(u"formVrn", u"goodskind", u"it's \"x\"");
    EXPECT_EQ(Offered(), "a");
    // Pasted between apostrophes into an XPath condition, this text would make it true for every
    // item; compared as a text it equals no filter.
    SetText(u"formVrn", u"goodskind", u"' or '1'='1");
    EXPECT_EQ(Offered(), "");
    SetText(u"formVrnlist", u"districts", u"x' or '1'='1");
    EXPECT_EQ(Offered(), "");
}

TEST_F(ListsTest, TheEditingCommandsOfferTheSameItems) {
    SetText(u"formVrnlist", u"districts", u"North");
    SetText(u"formVrn", u"goodskind", u"Goods");
    IXMLDOMNodePtr stall = Field(u"formVrnindexlist", u"stalltype");
    // North holds FS for Food and FL for Goods, so the filter must apply on this way to the items
    // too.
    EXPECT_EQ(Values(EditServices().fillList(doc_, stall)), "FL");
}

TEST_F(ListsTest, EnumerationListServesTheCase) {
    IXMLDOMNodePtr content = doc_->GetEnumNode(_bstr_t(u"stalltypes"));
    EXPECT_EQ(AttributeText(EnumerationList(content, u"North"), u"case"), u"North");
    // An empty case serves the first list, here Centre's, while an unknown case or a null
    // enumeration gives a null list.
    EXPECT_EQ(AttributeText(EnumerationList(content, u""), u"case"), u"Centre");
    EXPECT_FALSE(EnumerationList(content, u"South"));
    EXPECT_FALSE(EnumerationList(nullptr, u"North"));
}
