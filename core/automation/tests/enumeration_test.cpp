// The enumeration object and the document's enumeration slots: items, cases and the
// enumeration's own attributes over a table of edge cases, every change one undo step
// back to the canonical XML before it, a document that refuses edits refusing them,
// names and case texts holding quotes, apostrophes or 10 KB, the list-item look-ups, and
// objects that outlive their document.
#include "core/automation/tests/listsfixture.h"
#include "core/forms/listitems.h"

#include <functional>

namespace {

// Holds an apostrophe and double quotes together. XPath 1.0 has no escapes inside a literal, so
// such a text cannot be written as one literal with either kind of quote.
const std::u16string kBothQuotes = u"O'Brien \"Bob\"";
// 10,240 apostrophes. The parentheses matter: with braces the two values would be read as a list
// of two characters.
const std::u16string kLongText(10 * 1024, u'\'');

// One row of the undo test: a label for the trace and an edit that gets the running fixture, so
// that every row can go through the same checks.
struct Change {
    const char* name;
    std::function<void(ListsTest&)> run;
};

} // namespace

class EnumerationTest : public ListsTest {};

TEST_F(EnumerationTest, ItemsOfAPlainListOverEdgeIndexes) {
    XMLVrnEnumeration* colours = Enumeration(u"colours");
    ASSERT_NE(colours, nullptr);
    LONG count = -1;
    EXPECT_EQ(colours->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // Three valid positions, then the position just past the end, a negative one and a very large
    // one. The last three must read as empty, with S_OK and not an error.
    const struct {
        LONG index;
        const char16_t* text;
        const char16_t* filter;
        VARIANT_BOOL isDefault;
        bool hasValue;
    } cases[] = {
        {0, u"Red", u"", VARIANT_FALSE, true},
        // Any non-empty default mark counts, "false" included.
        {1, u"Green", u"warm", VARIANT_TRUE, true},
        {2, u"Blue", u"", VARIANT_FALSE, true},
        {3, u"", u"", VARIANT_FALSE, false},
        {-1, u"", u"", VARIANT_FALSE, false},
        {1000000000, u"", u"", VARIANT_FALSE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        BSTR text = nullptr, filter = nullptr;
        EXPECT_EQ(colours->get_ItemText(c.index, &text), S_OK);
        EXPECT_EQ(Take(text), c.text);
        EXPECT_EQ(colours->get_ItemFilter(c.index, &filter), S_OK);
        EXPECT_EQ(Take(filter), c.filter);
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the getter has to write its answer even
        // for an index outside the list.
        VARIANT_BOOL isDefault = 7;
        EXPECT_EQ(colours->get_ItemDefault(c.index, &isDefault), S_OK);
        EXPECT_EQ(isDefault, c.isDefault);
        _variant_t value;
        EXPECT_EQ(colours->get_ItemValue(c.index, value.GetAddress()), S_OK);
        // The type of the variant is what tells a missing item from a present one: VT_EMPTY
        // outside the list, a string inside it. The text and filter getters give an empty text in
        // both situations.
        EXPECT_EQ(value.vt, c.hasValue ? VT_BSTR : VT_EMPTY);
        // Setters at an index outside the list change nothing.
        if (!c.hasValue) {
            const std::string before = Canonical();
            EXPECT_EQ(colours->put_ItemText(c.index, _bstr_t(u"x")), S_OK);
            EXPECT_EQ(colours->RemoveItem(c.index), S_OK);
            EXPECT_EQ(Canonical(), before);
            EXPECT_TRUE(IsSaved());
        }
    }
    VARIANT_BOOL flag = 0;
    EXPECT_EQ(colours->get_HasExtraItemData(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE) << "formVrndefault is extra item data";
    EXPECT_EQ(colours->get_IsConditional(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // Enumeration hands over a raw interface pointer with a reference that belongs to the caller,
    // so each test has to release it by hand.
    colours->Release();

    XMLVrnEnumeration* sizes = Enumeration(u"sizes");
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->get_HasExtraItemData(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    sizes->Release();
    EXPECT_EQ(Enumeration(u"missing"), nullptr);
}

TEST_F(EnumerationTest, CasesAddressTheirOwnLists) {
    XMLVrnEnumeration* sizes = Enumeration(u"sizes");
    ASSERT_NE(sizes, nullptr);
    // Puts the current case and its item count into one text, such as "Shoe/1", so that a single
    // comparison shows both where the object stands and which list it reads.
    auto state = [&] {
        BSTR text = nullptr;
        LONG count = -1;
        sizes->get_Case(&text);
        sizes->get_Count(&count);
        return Narrow(Take(text)) + "/" + std::to_string(count);
    };
    VARIANT_BOOL flag = 0, more = 0;
    EXPECT_EQ(sizes->get_IsConditional(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(state(), "/2") << "an empty case works on the first case list";
    EXPECT_EQ(sizes->FirstCase(), S_OK);
    // The count was 2 before FirstCase as well, because the object already worked on this list.
    // Only the case text changes, from none to "Shirt".
    EXPECT_EQ(state(), "Shirt/2");
    EXPECT_EQ(sizes->NextCase(&more), S_OK);
    EXPECT_EQ(more, VARIANT_TRUE);
    EXPECT_EQ(state(), "Shoe/1");
    EXPECT_EQ(sizes->NextCase(&more), S_OK);
    EXPECT_EQ(more, VARIANT_FALSE);
    EXPECT_EQ(state(), "/2") << "after the last case the first case list again";
    BSTR text = nullptr;
    EXPECT_EQ(sizes->get_ItemText(0, &text), S_OK);
    EXPECT_EQ(Take(text), u"Small");
    EXPECT_EQ(sizes->put_Case(_bstr_t(u"Shoe")), S_OK);
    EXPECT_EQ(state(), "Shoe/1");

    // Removing the current case moves to the next, else the previous, else to none.
    EXPECT_EQ(sizes->RemoveCase(), S_OK);
    EXPECT_EQ(state(), "Shirt/2");
    EXPECT_EQ(sizes->RemoveCase(), S_OK);
    EXPECT_EQ(state(), "/0");
    EXPECT_TRUE(doc_->Undo());
    EXPECT_TRUE(doc_->Undo());
    // Undo restores the lists in the form but not the object's own position. The object stays
    // without a case and so reads the first list again, which gives "/2" and not "Shoe/1".
    EXPECT_EQ(state(), "/2");

    // Two objects of one enumeration keep their cases apart.
    XMLVrnEnumeration* other = Enumeration(u"sizes");
    ASSERT_NE(other, nullptr);
    // The current case is kept in the object and not in the form, so moving one object must not
    // move the other.
    EXPECT_EQ(other->put_Case(_bstr_t(u"Shoe")), S_OK);
    EXPECT_EQ(state(), "/2");
    other->Release();
    sizes->Release();
}

TEST_F(EnumerationTest, EveryChangeIsOneUndoStep) {
    // Fetches the named enumeration, hands it to the change and releases it afterwards. An ASSERT
    // in here leaves only this lambda, so the row then fails in the loop's own checks as well.
    auto with = [](ListsTest& t, const char16_t* name, auto change) {
        XMLVrnEnumeration* e = nullptr;
        ASSERT_EQ(t.document_->GetEnumeration(_bstr_t(name), &e), S_OK);
        ASSERT_NE(e, nullptr);
        change(e);
        e->Release();
    };
    // The rows capture the helper above by reference, so they are valid only inside this test. A
    // new row has to alter the form and must do it in a single undo step, or the loop rejects it.
    const Change changes[] = {
        {"put_ItemText",
         [&](ListsTest& t) {
             with(t, u"colours",
                  [](auto e) { EXPECT_EQ(e->put_ItemText(0, _bstr_t(u"Crimson")), S_OK); });
         }},
        {"put_ItemValue with a number",
         [&](ListsTest& t) {
             with(t, u"colours",
                  [](auto e) { EXPECT_EQ(e->put_ItemValue(1, _variant_t(LONG(7))), S_OK); });
         }},
        {"put_ItemFilter",
         [&](ListsTest& t) {
             with(t, u"colours",
                  [](auto e) { EXPECT_EQ(e->put_ItemFilter(0, _bstr_t(u"cold")), S_OK); });
         }},
        {"put_ItemDefault -1 sets the mark",
         [&](ListsTest& t) {
             // The two rows for this setter show that it does not take every non-zero value as
             // true: -1 sets the mark and 1 removes it. The second row uses item 1 because that
             // item carries a mark to remove.
             with(t, u"colours",
                  [](auto e) { EXPECT_EQ(e->put_ItemDefault(0, VARIANT_TRUE), S_OK); });
         }},
        {"put_ItemDefault 1 removes the mark",
         [&](ListsTest& t) {
             with(t, u"colours", [](auto e) { EXPECT_EQ(e->put_ItemDefault(1, 1), S_OK); });
         }},
        {"AddItem",
         [&](ListsTest& t) {
             with(t, u"colours", [](auto e) {
                 EXPECT_EQ(e->AddItem(_bstr_t(u"Yellow"), _variant_t(u"Y")), S_OK);
             });
         }},
        {"RemoveItem",
         [&](ListsTest& t) {
             with(t, u"colours", [](auto e) { EXPECT_EQ(e->RemoveItem(1), S_OK); });
         }},
        {"Clear",
         [&](ListsTest& t) { with(t, u"colours", [](auto e) { EXPECT_EQ(e->Clear(), S_OK); }); }},
        {"Clear of the second case",
         [&](ListsTest& t) {
             with(t, u"sizes", [](auto e) {
                 // Clear works on the current case, so the case is chosen first. Choosing it must
                 // not add an undo step, or the single Undo in the loop would not bring the form
                 // back.
                 e->put_Case(_bstr_t(u"Shoe"));
                 EXPECT_EQ(e->Clear(), S_OK);
             });
         }},
        {"put_Name",
         [&](ListsTest& t) {
             with(t, u"colours", [](auto e) { EXPECT_EQ(e->put_Name(_bstr_t(u"shades")), S_OK); });
         }},
        {"put_UpdateUrl",
         [&](ListsTest& t) {
             with(t, u"colours", [](auto e) {
                 EXPECT_EQ(e->put_UpdateUrl(_bstr_t(u"https://example.invalid/c")), S_OK);
             });
         }},
        {"put_UpdateXsl",
         [&](ListsTest& t) {
             with(t, u"colours",
                  [](auto e) { EXPECT_EQ(e->put_UpdateXsl(_bstr_t(u"convert")), S_OK); });
         }},
        {"put_NotEmbedded 1",
         [&](ListsTest& t) {
             with(t, u"colours", [](auto e) { EXPECT_EQ(e->put_NotEmbedded(1), S_OK); });
         }},
        {"AddCase",
         [&](ListsTest& t) {
             with(t, u"sizes",
                  [](auto e) { EXPECT_EQ(e->AddCase(_bstr_t(kBothQuotes.c_str())), S_OK); });
         }},
        {"RemoveCase",
         [&](ListsTest& t) {
             with(t, u"sizes", [](auto e) { EXPECT_EQ(e->RemoveCase(), S_OK); });
         }},
        {"GetEnumerationOf an existing enumeration empties it",
         [](ListsTest& t) {
             IDispatch* made = nullptr;
             // An existing name does not give an error or a second enumeration. The call hands
             // back the existing one with its items removed, and that removal can be undone.
             EXPECT_EQ(t.document_->GetEnumerationOf(_bstr_t(u"colours"), 0, &made), S_OK);
             ASSERT_NE(made, nullptr);
             LONG count = -1;
             static_cast<XMLVrnEnumeration*>(made)->get_Count(&count);
             EXPECT_EQ(count, 0);
             made->Release();
         }},
        {"GetEnumerationOf a new conditional enumeration",
         [](ListsTest& t) {
             IDispatch* made = nullptr;
             EXPECT_EQ(t.document_->GetEnumerationOf(_bstr_t(u"fresh"), 0x10001, &made), S_OK);
             ASSERT_NE(made, nullptr);
             VARIANT_BOOL conditional = 0;
             static_cast<XMLVrnEnumeration*>(made)->get_IsConditional(&conditional);
             EXPECT_EQ(conditional, VARIANT_TRUE);
             made->Release();
         }},
        {"DeleteEnumeration",
         [](ListsTest& t) {
             EXPECT_EQ(t.document_->DeleteEnumeration(_bstr_t(u"colours")), S_OK);
             EXPECT_FALSE(t.EnumElement(u"colours"));
             EXPECT_TRUE(t.EnumElement(u"sizes"));
         }},
        {"AddEnum of a new name",
         [](ListsTest& t) {
             EXPECT_EQ(t.document_->AddEnum(_bstr_t(u"new"), _variant_t(u"<list/>")), S_OK);
             EXPECT_TRUE(t.EnumElement(u"new"));
         }},
        {"AddEnum replacing",
         [](ListsTest& t) {
             // The same call adds, replaces or removes, depending on the name and the text. Here
             // the name exists, so its content is replaced; the next row removes an enumeration.
             EXPECT_EQ(t.document_->AddEnum(_bstr_t(u"colours"), _variant_t(u"<list/>")), S_OK);
         }},
        {"AddEnum removing",
         [](ListsTest& t) {
             EXPECT_EQ(t.document_->AddEnum(_bstr_t(u"sizes"), _variant_t(u"")), S_OK);
             EXPECT_FALSE(t.EnumElement(u"sizes"));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // The row before has edited and undone, so the saved mark is set afresh. Otherwise the
        // unsaved state checked below could be left over from that row.
        ASSERT_EQ(document_->put_Saved(VARIANT_TRUE), S_OK);
        const std::string before = Canonical();
        change.run(*this);
        // Guards against a row that does nothing, which would leave the form equal to its earlier
        // text without proving anything about undo.
        EXPECT_NE(Canonical(), before);
        EXPECT_FALSE(IsSaved()) << "counted as any step";
        // Exactly one Undo. A change recorded as two steps would be only half taken back, and the
        // comparison below would fail.
        EXPECT_TRUE(doc_->Undo());
        EXPECT_EQ(Canonical(), before);
    }
}

TEST_F(EnumerationTest, AnOlderStepStillFindsItsNodeAfterRemovals) {
    XMLVrnEnumeration* colours = Enumeration(u"colours");
    ASSERT_NE(colours, nullptr);
    const std::string before = Canonical();
    // Three steps that disturb each other: the text of item 2 changes, removing item 0 moves that
    // item to index 1, and then the whole enumeration goes.
    EXPECT_EQ(colours->put_ItemText(2, _bstr_t(u"Navy")), S_OK);
    EXPECT_EQ(colours->RemoveItem(0), S_OK);
    EXPECT_EQ(document_->DeleteEnumeration(_bstr_t(u"colours")), S_OK);
    // The undos run backwards: the enumeration returns, then item 0, then the old text. The last
    // one must reach the same item although it has been moved and taken out since its step was
    // recorded.
    EXPECT_TRUE(doc_->Undo());
    EXPECT_TRUE(doc_->Undo());
    EXPECT_TRUE(doc_->Undo());
    EXPECT_EQ(Canonical(), before);
    // The object follows its enumeration back into the form.
    BSTR text = nullptr;
    EXPECT_EQ(colours->get_ItemText(2, &text), S_OK);
    EXPECT_EQ(Take(text), u"Blue");
    colours->Release();
}

TEST_F(EnumerationTest, ADocumentThatRefusesEditsRefusesEveryChange) {
    XMLVrnEnumeration* colours = Enumeration(u"colours");
    ASSERT_NE(colours, nullptr);
    // Set after the object was fetched, so the test shows that the refusal is decided at the time
    // of each edit and not when the object is handed out.
    doc_->SetStatusBit3();
    const std::string before = Canonical();
    IDispatch* made = nullptr;
    // All the calls run while the table is being built, before the first result is checked. The
    // single comparison of the form after the loop therefore covers every one of them.
    const struct {
        const char* name;
        HRESULT hr;
    } cases[] = {
        {"put_ItemText", colours->put_ItemText(0, _bstr_t(u"x"))},
        {"put_ItemValue", colours->put_ItemValue(0, _variant_t(u"x"))},
        {"put_ItemDefault", colours->put_ItemDefault(0, VARIANT_TRUE)},
        {"AddItem", colours->AddItem(_bstr_t(u"x"), _variant_t(u"x"))},
        {"RemoveItem", colours->RemoveItem(0)},
        {"Clear", colours->Clear()},
        {"put_Name", colours->put_Name(_bstr_t(u"x"))},
        {"put_NotEmbedded", colours->put_NotEmbedded(1)},
        {"AddCase", colours->AddCase(_bstr_t(u"x"))},
        {"AddEnum", document_->AddEnum(_bstr_t(u"x"), _variant_t(u"<list/>"))},
        {"GetEnumerationOf", document_->GetEnumerationOf(_bstr_t(u"x"), 0, &made)},
        {"DeleteEnumeration", document_->DeleteEnumeration(_bstr_t(u"colours"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hr, E_ACCESSDENIED) << c.name;
    // A refused call must not hand out an object, since the caller would then own a reference it
    // does not expect.
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(Canonical(), before);
    EXPECT_TRUE(IsSaved());
    LONG count = 0;
    EXPECT_EQ(colours->get_Count(&count), S_OK) << "reading still works";
    EXPECT_EQ(count, 3);
    colours->Release();
}

TEST_F(EnumerationTest, NamesAndCasesWithQuotesApostrophesOrTenKilobytes) {
    // The last text would close a quoted literal and add a second path if it were pasted into an
    // XPath expression. It has to be matched as a plain name like the others.
    const std::u16string texts[] = {u"it's", u"say \"hi\"", kBothQuotes, kLongText, u"x'] | //*[1"};
    for (const std::u16string& text : texts) {
        // Cut to 20 characters, so that a failure with the 10 KB text does not flood the trace.
        SCOPED_TRACE(Narrow(text.substr(0, 20)));
        // A name of its own: added, found, named and deleted alone.
        const std::u16string list = u"<fm:list xmlns:fm='http://www.velmaris.org/2004/forms'>"
                                    u"<fm:listitem itemtext='one' value='1'/></fm:list>";
        ASSERT_EQ(document_->AddEnum(_bstr_t(text.c_str()), _variant_t(list.c_str())), S_OK);
        XMLVrnEnumeration* named = Enumeration(text.c_str());
        ASSERT_NE(named, nullptr);
        BSTR name = nullptr;
        EXPECT_EQ(named->get_Name(&name), S_OK);
        EXPECT_EQ(Take(name), text);
        named->Release();
        EXPECT_EQ(document_->DeleteEnumeration(_bstr_t(text.c_str())), S_OK);
        EXPECT_FALSE(EnumElement(text.c_str()));
        // Deleting the odd name must take that enumeration alone. If the name matched more than
        // itself, colours could be gone too.
        EXPECT_TRUE(EnumElement(u"colours"));

        // A case of its own: added and addressed as a whole text.
        XMLVrnEnumeration* sizes = Enumeration(u"sizes");
        ASSERT_NE(sizes, nullptr);
        EXPECT_EQ(sizes->AddCase(_bstr_t(text.c_str())), S_OK);
        EXPECT_EQ(sizes->put_Case(_bstr_t(text.c_str())), S_OK);
        // The item goes into the case just chosen. A count of 1 shows that the new case started
        // empty and that its name did not lead to the list of Shirt or Shoe.
        EXPECT_EQ(sizes->AddItem(_bstr_t(u"only"), _variant_t(text.c_str())), S_OK);
        LONG count = -1;
        EXPECT_EQ(sizes->get_Count(&count), S_OK);
        EXPECT_EQ(count, 1);
        BSTR kase = nullptr;
        EXPECT_EQ(sizes->get_Case(&kase), S_OK);
        EXPECT_EQ(Take(kase), text);
        // Takes the added case out again, so that the next text starts with the same cases in
        // sizes.
        EXPECT_EQ(sizes->RemoveCase(), S_OK);
        sizes->Release();
    }
}

TEST_F(EnumerationTest, ListItemsAreFoundByValueThenByText) {
    // The attributes are delimited by double quotes, so apostrophes can stand as they are while
    // double quotes are written as &quot;. The first value therefore reads it's "x" once parsed.
    ASSERT_EQ(document_->AddEnum(
                  _bstr_t(u"quoted"),
                  _variant_t((u"<fm:list xmlns:fm='http://www.velmaris.org/2004/forms'>"
                              u"<fm:listitem value=\"it's &quot;x&quot;\" itemtext='both'/>"
                              u"<fm:listitem value=\"" +
                              kLongText + u"\" itemtext='long'/></fm:list>")
                                 .c_str())),
              S_OK);
    IXMLDOMElementPtr value;
    // A loose element that is never put into the form. It only carries the text to look up, which
    // the loop below replaces for each row.
    ASSERT_EQ(doc_->dom->createElement(_bstr_t(u"v"), &value), S_OK);
    // "Red" is the text of one item and the value of another. The answer "Blue" shows that all
    // values are tried before any text, and "Green" is found by text because no value matches it.
    const struct {
        const char* what;
        std::u16string value, list, kase, answer;
    } cases[] = {
        {"by value", u"R", u"colours", u"", u"Red"},
        {"a value that is also a text answers by value", u"Red", u"colours", u"", u"Blue"},
        {"by text", u"Green", u"colours", u"", u"Green"},
        {"nothing matches", u"Z", u"colours", u"", u""},
        {"an empty value", u"", u"colours", u"", u""},
        {"a missing list", u"R", u"nolist", u"", u""},
        {"in a case list", u"40", u"sizes", u"Shoe", u"Forty"},
        {"a missing case", u"40", u"sizes", kBothQuotes, u""},
        {"both quotes in the value", u"it's \"x\"", u"quoted", u"", u"both"},
        {"a value of 10 KB", kLongText, u"quoted", u"", u"long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        value->put_text(_bstr_t(c.value.c_str()));
        // The "." picks the text of the loose element as the value to find, and "@itemtext" says
        // what to return from the item found. No match gives an empty text and not an error.
        EXPECT_EQ(FindListItem(doc_, value, c.list, u".", u"@itemtext", c.kase), c.answer);
    }
    // Here the path for the value selects no node, so there is nothing to look up and the answer
    // is empty.
    EXPECT_EQ(FindListItem(doc_, value, u"colours", u"missing", u"@itemtext", u""), u"");

    // These rows name no list, value or case. The look-up has to work them out from the field
    // itself, and it must answer nothing for fields that are not lists.
    const struct {
        const char* what;
        const char16_t* field;
        const char16_t* result;
        std::u16string answer;
    } controls[] = {
        {"an indexed list by its stored code in the case its condition selects",
         u"//fo:inline[@formVrnindexlist]", u"@itemtext", u"Medium"},
        {"a plain list by its shown text in its own list", u"//fo:inline[@formVrnlist]", u"@value",
         u"R"},
        {"a check box is no list", u"//fo:character", u"@itemtext", u""},
        {"a text field is no list", u"//fo:inline[@formVrn]", u"@itemtext", u""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        IXMLDOMNodePtr field = Field(c.field);
        ASSERT_TRUE(field);
        EXPECT_EQ(FindControlListItem(doc_, field, c.result), c.answer);
    }
}

TEST_F(EnumerationTest, ObjectsAfterTheDocumentAnswerDisconnected) {
    XMLVrnEnumeration* colours = Enumeration(u"colours");
    ASSERT_NE(colours, nullptr);
    // Lets go of the document while the enumeration object is still held. The object must not keep
    // the document alive, and it must notice that the document is gone.
    document_ = nullptr;
    // Error information is kept per thread, so it is emptied first. The text read below then has
    // to come from the failing get_Count.
    SetErrorInfo(0, nullptr);
    LONG count = 0;
    EXPECT_EQ(colours->get_Count(&count), RPC_E_DISCONNECTED);
    EXPECT_EQ(documenttests::ErrorInfoText(), DisconnectedText());
    EXPECT_EQ(colours->put_ItemText(0, _bstr_t(u"x")), RPC_E_DISCONNECTED);
    EXPECT_EQ(colours->AddItem(_bstr_t(u"x"), _variant_t(u"1")), RPC_E_DISCONNECTED);
    BSTR name = nullptr;
    EXPECT_EQ(colours->get_Name(&name), RPC_E_DISCONNECTED);
    // On failure the result stays null, so the caller has nothing to free.
    EXPECT_EQ(name, nullptr);
    // The count reaches 0, so the test held the last reference: the object outlives its document
    // but is not leaked.
    EXPECT_EQ(colours->Release(), 0u);
}

TEST_F(EnumerationTest, TheDocumentListsReadsAndAddsEnumerations) {
    LONG count = -1;
    EXPECT_EQ(document_->get_EnumCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    // The type of the key decides the look-up: a number is a position counted from 0, so 1 gives
    // sizes, and a string is a name. A position past the end is S_OK with no text, while a
    // negative one is an error.
    const struct {
        const char* what;
        _variant_t key;
        HRESULT hr;
        const char* contains;
    } reads[] = {
        {"by position", _variant_t(LONG(1)), S_OK, "case=\"Shoe\""},
        {"by another name", _variant_t(u"sizes"), S_OK, "case=\"Shirt\""},
        {"by name", _variant_t(u"colours"), S_OK, "itemtext=\"Blue\""},
        {"a missing name", _variant_t(u"nothing"), S_OK, ""},
        {"a position beyond the last", _variant_t(LONG(1000000000)), S_OK, ""},
        {"a negative position", _variant_t(LONG(-1)), E_INVALIDARG, ""},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.what);
        BSTR xml = nullptr;
        EXPECT_EQ(document_->get_Enum(c.key, &xml), c.hr);
        const std::string text = Narrow(Take(xml));
        // Searching for an empty text succeeds in any string, so rows without an expected part
        // need their own check that nothing came back.
        if (*c.contains == 0)
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    }
    BSTR name = nullptr;
    EXPECT_EQ(document_->get_EnumName(2, &name), S_OK);
    EXPECT_EQ(Take(name), u"remote");
    // Unlike get_Enum, which refuses a negative position with E_INVALIDARG, this getter answers
    // S_OK with an empty name.
    EXPECT_EQ(document_->get_EnumName(-1, &name), S_OK);
    EXPECT_EQ(Take(name), u"");

    // A text that does not parse is refused with its reason and changes nothing.
    const std::string before = Canonical();
    // Cleared so that the reason checked below belongs to this AddEnum. The name exists already,
    // so the text has to be parsed before the old enumeration is touched, or the form would
    // change.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(document_->AddEnum(_bstr_t(u"colours"), _variant_t(u"<fm:list><unclosed>")),
              E_INVALIDARG);
    EXPECT_NE(documenttests::ErrorInfoText(), u"");
    EXPECT_EQ(Canonical(), before);
    EXPECT_TRUE(IsSaved());
}
