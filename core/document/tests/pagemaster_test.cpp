/*
 * Loads small forms and checks what the document makes of their page masters, page sequences and
 * form parameters. Form and Sequence build the markup, LoadText of the base fixture expands and
 * loads it, and the tests then read the results from doc_, from the options held by owner_ or from
 * the calls recorded in later_. Tests that load several forms call Renew before each, so that
 * nothing read from one form is left in the document for the next.
 */
#include "core/foundation/formparams.h"
#include "core/foundation/pagemaster.h"
#include "core/document/tests/loadfixture.h"

namespace {

// A form around the given layout-master-set content and page sequence.
std::string Form(const std::string& masters, const std::string& sequence = "",
                 const std::string& before = "") {
    // Parameters passed as before come ahead of the masters, and the sequence after them. The root
    // attribute on the root element matters to FormParametersIntoTheDocument: while it is there, a
    // named data file is not imported.
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}' root='f'>" + before +
           "<fo:layout-master-set>" + masters + "</fo:layout-master-set>" + sequence + "</fo:root>";
}

// The reference goes unescaped into an attribute in single quotes, so a caller whose name holds
// quotes must pass entities, as the case with q&apos;&quot; does.
std::string Sequence(const std::string& reference) {
    return "<fo:page-sequence master-reference='" + reference +
           "'><fo:flow flow-name='xsl-region-body'><fo:block>x</fo:block></fo:flow>"
           "</fo:page-sequence>";
}

class PageMasterTest : public LoadTest {
protected:
    // Gives the head of the linked list of masters. It does not check that the list has a single
    // member; where a form has two, this is the one read last.
    const PAGEMASTER& Only() {
        EXPECT_NE(doc_->PageMasterList(), nullptr);
        return *doc_->PageMasterList();
    }
    // Writes one entry as first/odd/even and its count, for example "A/B/B -1". An entry that
    // names no master and has no count reads "// 0".
    std::string Entry(int i) {
        const PAGESEQENTRY& e = doc_->pageSequence[i];
        return Narrow(e.first.Text()) + "/" + Narrow(e.odd.Text()) + "/" + Narrow(e.even.Text()) +
               " " + std::to_string(e.count);
    }
};

TEST_F(PageMasterTest, DefaultsOfAMasterWithoutAttributes) {
    ASSERT_TRUE(LoadText(Form("<fo:simple-page-master/>")));
    const PAGEMASTER& m = Only();
    // Lengths are in 1/1440 inch, so the default margins of 1440 are one inch. The default width
    // is one unit more than the 11905 that a written 21cm gives in the next test.
    EXPECT_EQ(m.width, 11906);
    EXPECT_EQ(m.height, 16835);
    EXPECT_EQ(m.marginLeft, 1440);
    EXPECT_EQ(m.marginBottom, 1440);
    EXPECT_EQ(m.bodyLeft, 0);
    EXPECT_EQ(m.columnCount, 1);
    EXPECT_EQ(m.orientation, PAGEMASTER::kPortrait);
    EXPECT_EQ(m.unset[0], 0);
    EXPECT_EQ(m.next, nullptr);
}

TEST_F(PageMasterTest, OrientationLengthsAndOrder) {
    // A quarter turn in either direction, 90 or 270 degrees, gives 2, while none or a half turn
    // gives 1.
    const struct {
        const char* orientation;
        int32_t expected;
    } orientations[] = {{"90", 2}, {"270", 2}, {"-90", 2}, {"-270", 2}, {"0", 1}, {"180", 1}};
    for (const auto& o : orientations) {
        SCOPED_TRACE(o.orientation);
        Renew();
        ASSERT_TRUE(LoadText(Form(std::string("<fo:simple-page-master reference-orientation='") +
                                  o.orientation + "'/>")));
        EXPECT_EQ(Only().orientation, o.expected);
    }

    Renew();
    ASSERT_TRUE(LoadText(Form(
        "<fo:simple-page-master master-name='A' page-width='21cm' margin-left='10' "
        "margin-top='1in'><fo:region-body margin-left='1cm' column-count='3' column-gap='12pt'/>"
        "<fo:region-before extent='2cm'/><fo:region-after extent='1cm'/>"
        "</fo:simple-page-master><fo:simple-page-master master-name='B'/>")));
    // Each master is put in front of those read before it, so B is the head and A follows it.
    const PAGEMASTER& b = Only();
    EXPECT_EQ(Narrow(b.name.Text()), "B") << "the head is the master read last";
    ASSERT_NE(b.next, nullptr);
    const PAGEMASTER& a = *b.next;
    // Conversions drop the fraction: 21 / 2.54 * 1440 is 11905.5 and becomes 11905, and 1cm is
    // 566.9 and becomes 566. A point is 20 units, so 12pt gives 240, and a pixel is 15, so a bare
    // 10 gives 150.
    EXPECT_EQ(a.width, 11905);
    EXPECT_EQ(a.marginLeft, 150) << "a bare number is a pixel count";
    EXPECT_EQ(a.marginTop, 1440);
    EXPECT_EQ(a.bodyLeft, 566);
    EXPECT_EQ(a.columnCount, 3);
    EXPECT_EQ(a.columnGap, 240);
    EXPECT_EQ(a.headerExtent, 1133);
    EXPECT_EQ(a.footerExtent, 566);
}

TEST_F(PageMasterTest, MarginShorthandGivesTheFourMargins) {
    ASSERT_TRUE(LoadText(Form(
        "<fo:simple-page-master master-name='one' margin='0.5in'>"
        "<fo:region-body margin='1cm 2cm'/></fo:simple-page-master>"
        "<fo:simple-page-master master-name='four' margin='1pt 2pt 3pt 4pt' margin-left='1in'/>"
        "<fo:simple-page-master master-name='none'/>")));
    // Top, right, bottom, left of the page and of the body region.
    auto sides = [&](const char16_t* name) {
        const PAGEMASTER* m = doc_->FindPageMaster(name);
        return std::vector<int32_t>{m->marginTop, m->marginRight, m->marginBottom, m->marginLeft,
                                    m->bodyTop,   m->bodyRight,   m->bodyBottom,   m->bodyLeft};
    };
    // One value serves the four sides: 0.5in is 720. With two values the first is for top and
    // bottom and the second for right and left, so the body gets 566 and 1133 in turn.
    EXPECT_EQ(sides(u"one"), (std::vector<int32_t>{720, 720, 720, 720, 566, 1133, 566, 1133}));
    // CSS order, and a margin of its own wins over the shorthand.
    EXPECT_EQ(sides(u"four"), (std::vector<int32_t>{20, 40, 60, 1440, 0, 0, 0, 0}));
    // Without either, the one-inch default stays.
    EXPECT_EQ(doc_->FindPageMaster(u"none")->marginTop, 1440);
}

// The load has to succeed with such values: they are replaced or limited, and the form is not
// refused.
TEST_F(PageMasterTest, GeometryThatLayoutCannotUseIsBroughtIntoBounds) {
    ASSERT_TRUE(LoadText(Form(
        "<fo:simple-page-master master-name='zero' page-width='0' page-height='-5cm'/>"
        "<fo:simple-page-master master-name='wide' page-width='10cm' margin-left='6cm' "
        "margin-right='6cm'><fo:region-body column-count='1000000'/></fo:simple-page-master>"
        "<fo:simple-page-master master-name='tall' margin-top='-1cm'>"
        "<fo:region-body column-count='0'/><fo:region-before extent='1000cm'/>"
        "</fo:simple-page-master><fo:simple-page-master master-name='junk' page-width='abc'/>")));
    const PAGEMASTER* zero = doc_->FindPageMaster(u"zero");
    // A width of zero and a negative height both fall back to the default page size.
    EXPECT_EQ(zero->width, 11906);
    EXPECT_EQ(zero->height, 16835);
    const PAGEMASTER* wide = doc_->FindPageMaster(u"wide");
    // As written, 10cm is 5669 and the two margins are 3401 each, which would leave a width of
    // -1133. At least 720, half an inch, must remain; the check leaves open which of the values
    // gives way.
    EXPECT_GE(wide->width - wide->marginLeft - wide->marginRight, 720);
    // Column counts are held between 1 and 64: a million becomes 64, and the zero of the tall
    // master becomes 1.
    EXPECT_EQ(wide->columnCount, 64);
    const PAGEMASTER* tall = doc_->FindPageMaster(u"tall");
    EXPECT_EQ(tall->marginTop, 0);
    EXPECT_EQ(tall->columnCount, 1);
    // The header alone asks for 1000cm, about 566929 units on a page 16835 high, so the vertical
    // measures need the same limit.
    EXPECT_GE(tall->height - tall->marginTop - tall->marginBottom - tall->headerExtent, 720);
    // A length that cannot be read leaves the default in place.
    EXPECT_EQ(doc_->FindPageMaster(u"junk")->width, 11906);
}

TEST_F(PageMasterTest, FindPageMaster) {
    // Without masters: the document's built-in master, never null.
    EXPECT_EQ(doc_->FindPageMaster(u"any"), doc_->DefaultPageMaster());
    // One name holds a double quote and the other a single one, so a lookup has to cope with
    // either kind in the name it is given.
    ASSERT_TRUE(LoadText(Form("<fo:simple-page-master master-name='a\"b'/>"
                              "<fo:simple-page-master master-name=\"c'd\"/>")));
    EXPECT_EQ(Narrow(doc_->FindPageMaster(u"a\"b")->name.Text()), "a\"b");
    EXPECT_EQ(Narrow(doc_->FindPageMaster(u"c'd")->name.Text()), "c'd");
    // Once the form has masters, an unknown name gives the head of the list and not the built-in
    // master.
    EXPECT_EQ(doc_->FindPageMaster(u"none"), doc_->PageMasterList());
    // With displayKind 0 the form's masters are passed over, even for a name that exists.
    doc_->displayKind = 0;
    EXPECT_EQ(doc_->FindPageMaster(u"c'd"), doc_->DefaultPageMaster());
    // The built-in master gets the narrow margins of documents without masters; the
    // form's own masters keep theirs.
    EXPECT_EQ(doc_->DefaultPageMaster()->marginLeft, 288);
    EXPECT_EQ(doc_->PageMasterList()->marginLeft, 1440);
}

// One form and the table it must give. The reference is what the page sequence asks for: a simple
// master's name or S, the name that the sequenceMaster helper gives.
struct SequenceCase {
    const char* name;
    std::string masters;
    std::string reference;
    // Compared from index 0 on; entries beyond the end of this list are not looked at.
    std::vector<std::string> entries;
};

// The table is filled from the children of the sequence master in order, one entry for each, up to
// five. In the case with leading text, the text takes entry 0 and four references to A fill the
// rest, so the last reference, to B, has no place.
TEST_F(PageMasterTest, PageSequenceTable) {
    const std::string ab = "<fo:simple-page-master master-name='A'/>"
                           "<fo:simple-page-master master-name='B'/>";
    auto sequenceMaster = [](const std::string& children) {
        return "<fo:page-sequence-master master-name='S'>" + children +
               "</fo:page-sequence-master>";
    };
    // The count tells the kinds of entry apart: 0 for a simple master named directly, 1 for a
    // single reference, the given maximum for a repeatable one, and -1 for a set of alternatives.
    // A missing or negative maximum becomes 2147483647, the largest 32-bit value. Within
    // alternatives, a reference for last or blank pages is skipped, so a C for the first page
    // followed by A for odd and B for even gives "C/A/B -1".
    const SequenceCase cases[] = {
        {"a simple master named directly", ab, "A", {"A/A/A 0", "// 0"}},
        {"single then repeatable",
         ab + sequenceMaster("<fo:single-page-master-reference master-reference='A'/>"
                             "<fo:repeatable-page-master-reference master-reference='B'/>"),
         "S",
         {"A/A/A 1", "B/B/B 2147483647"}},
        {"repeats",
         ab + sequenceMaster("<fo:repeatable-page-master-reference master-reference='A' "
                             "maximum-repeats='3'/><fo:repeatable-page-master-reference "
                             "master-reference='B' maximum-repeats='-2'/>"),
         "S",
         {"A/A/A 3", "B/B/B 2147483647"}},
        {"alternatives",
         ab + sequenceMaster("<fo:repeatable-page-master-alternatives>"
                             "<fo:conditional-page-master-reference master-reference='A' "
                             "odd-or-even='odd'/><fo:conditional-page-master-reference "
                             "master-reference='B'/><fo:conditional-page-master-reference "
                             "master-reference='A' odd-or-even='Odd'/>"
                             "</fo:repeatable-page-master-alternatives>"),
         "S",
         // The first reference whose conditions a page meets gives its master: A for the
         // first page (odd) and later odd pages, B for even pages.
         {"A/A/B -1"}},
        {"first and rest",
         ab + sequenceMaster("<fo:repeatable-page-master-alternatives>"
                             "<fo:conditional-page-master-reference master-reference='A' "
                             "page-position='first'/><fo:conditional-page-master-reference "
                             "master-reference='B' page-position='rest'/>"
                             "</fo:repeatable-page-master-alternatives>"),
         "S",
         {"A/B/B -1"}},
        {"first, then odd and even, last and blank pages left out",
         ab + "<fo:simple-page-master master-name='C'/>" +
             sequenceMaster("<fo:repeatable-page-master-alternatives>"
                            "<fo:conditional-page-master-reference master-reference='C' "
                            "page-position='last'/><fo:conditional-page-master-reference "
                            "master-reference='C' blank-or-not-blank='blank'/>"
                            "<fo:conditional-page-master-reference master-reference='C' "
                            "page-position='first'/><fo:conditional-page-master-reference "
                            "master-reference='A' odd-or-even='odd'/>"
                            "<fo:conditional-page-master-reference master-reference='B' "
                            "odd-or-even='even'/></fo:repeatable-page-master-alternatives>"),
         "S",
         {"C/A/B -1"}},
        {"at most five, text uses an entry",
         ab + sequenceMaster("x<fo:single-page-master-reference master-reference='A'/>"
                             "<fo:single-page-master-reference master-reference='A'/>"
                             "<fo:single-page-master-reference master-reference='A'/>"
                             "<fo:single-page-master-reference master-reference='A'/>"
                             "<fo:single-page-master-reference master-reference='B'/>"),
         "S",
         {"// 0", "A/A/A 1", "A/A/A 1", "A/A/A 1", "A/A/A 1"}},
        {"a reference holding quotes",
         "<fo:simple-page-master master-name=\"q'&quot;\"/>",
         "q&apos;&quot;",
         {"q'\"/q'\"/q'\" 0"}},
        {"nothing of that name", ab, "none", {"// 0"}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        ASSERT_TRUE(LoadText(Form(c.masters, Sequence(c.reference))));
        // The body is found through the flow, so it is there even when the reference matches no
        // master.
        ASSERT_NE(doc_->BodyRoot(), nullptr);
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(Entry(int(i)), c.entries[i]) << "entry " << i;
    }
}

// The sequence has static content for the header and no flow. Its table entry also stays empty,
// although A exists and the same reference gives "A/A/A 0" when there is a flow.
TEST_F(PageMasterTest, WithoutAFlowThereIsNoBodyRoot) {
    ASSERT_TRUE(LoadText(Form("<fo:simple-page-master master-name='A'/>",
                              "<fo:page-sequence master-reference='A'><fo:static-content "
                              "flow-name='xsl-region-before'><fo:block>h</fo:block>"
                              "</fo:static-content></fo:page-sequence>")));
    EXPECT_EQ(doc_->BodyRoot(), nullptr);
    EXPECT_NE(doc_->HeaderRoot(), nullptr);
    EXPECT_EQ(Entry(0), "// 0");
}

// ----- form parameters

struct ParamCase {
    const char* name;
    std::string attributes;
    // The number under which owner_.document holds the value.
    int option;
    // kPropAbsent stands for an option that the form did not set.
    int32_t value;
};

TEST_F(PageMasterTest, FormParametersIntoTheDocumentsOptions) {
    // Colours have red in the lowest byte, so #102030 is expected as 0x302010. Font sizes are
    // whole points: 10 pixels are 7.5 points and give 7. Some values are compared with regard to
    // case, as pkcs7 in small letters leaves option 29 unset, while an unknown signing word is
    // stored as -1.
    const ParamCase cases[] = {
        {"font size in points", "proplabelfontsize='12pt'", 0, 12},
        {"font size in pixels", "proplabelfontsize='10'", 0, 7},
        {"label border colour", "proplabelbordercolor='red'", 7, 0x0000FF},
        {"paper colour", "proppapercolor='#102030'", 10, 0x302010},
        {"required field colour", "proprequiredformfieldbkcolor='#000001'", 33, 0x010000},
        {"signing: signallways", "psaveformdatasigned='signallways'", 21, 1},
        {"signing: signalways", "psaveformdatasigned='signalways'", 21, 1},
        {"signing: signnever", "psaveformdatasigned='signnever'", 21, 2},
        {"signing: unknown", "psaveformdatasigned='sometimes'", 21, -1},
        {"omitted attributes", "omitdatafileattribs='no'", 28, 1},
        {"PKCS7", "propdatasignalg='PKCS7'", 29, 1},
        {"not PKCS7", "propdatasignalg='pkcs7'", 29, kPropAbsent},
        {"relevant", "propdatarelevant='notEmpty'", 32, 1},
        {"not relevant", "propdatarelevant='all'", 32, kPropAbsent},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The options belong to owner_, which Renew keeps. Without clearing them, the 1 stored by
        // the PKCS7 case could still be there when the next case expects option 29 to be absent.
        owner_.document.Clear();
        Renew();
        ASSERT_TRUE(LoadText(Form("", "", "<fm:formparams " + c.attributes + "/>")));
        EXPECT_EQ(owner_.document.Get(c.option), c.value);
    }
}

// Reads parameters twice more after the load, calling ReadFormParams directly, to show what a
// present, a different and an absent attribute each do to a document that already has settings.
TEST_F(PageMasterTest, FormParametersIntoTheDocument) {
    ASSERT_TRUE(LoadText(Form("", "",
                              "<fm:formparams lockstate='locked' norecalcimmediately='0' "
                              "publisher='Office' datafilename='data.xml'/>")));
    EXPECT_TRUE(doc_->Status() & kStatusNotEditable);
    // The bit is expected although the attribute's value is 0.
    EXPECT_TRUE(doc_->Status() & kStatusNoImmediateRecalc);
    EXPECT_EQ(Narrow(BstrText(doc_->PublisherText())), "Office");
    EXPECT_EQ(Narrow(BstrText(doc_->dataFileName)), "data.xml") << "the root attribute is set";
    EXPECT_TRUE(later_.calls.dataRoots.empty()) << "nothing imported";

    // Read again on a document whose root has no root attribute: the data is imported;
    // another lock state clears the lock, an absent one leaves it.
    IXMLDOMDocument2Ptr params = LoadDoc("<fm:formparams xmlns:fm='{fm}' lockstate='open' "
                                         "datafilename='in.xml'/>");
    // (A namespace declaration is an attribute like any other; it is not read.) The data
    // file is found beside the form and goes in through the form's data transformation,
    // counting a change.
    WriteFileBytes(folder_ / "in.xml", "<data><x>1</x></data>");
    // No form.fo is written; the path serves to tell in which folder the data file lies.
    doc_->filePath = _variant_t(Wide((folder_ / "form.fo").string()).c_str());
    // Takes away the attribute that Form put there and that held back the import during the load.
    DocumentElement(doc_->dom)->removeAttribute(_bstr_t(u"root"));
    // Makes sure that removing the attribute did not itself count as a change, so the unsaved
    // state checked below comes from ReadFormParams.
    ASSERT_TRUE(doc_->IsSaved());
    EXPECT_TRUE(ReadFormParams(doc_, DocumentElement(params)));
    EXPECT_FALSE(doc_->Status() & kStatusNotEditable);
    EXPECT_EQ(later_.calls.dataRoots, (std::vector<std::u16string>{u"<data><x>1</x></data>"}));
    EXPECT_FALSE(doc_->IsSaved());
    // The previous read cleared the lock, so it is set by hand; otherwise the last check could not
    // tell a lock left alone from one never set.
    doc_->SetStatusBits(kStatusNotEditable, true);
    IXMLDOMDocument2Ptr empty = LoadDoc("<w xmlns:fm='{fm}'><fm:formparams/></w>");
    // With no attributes to act on, the call answers false, where the read that imported data
    // answered true.
    EXPECT_FALSE(ReadFormParams(doc_, IXMLDOMElementPtr(SelectSingle(empty, u"//fm:formparams"))));
    EXPECT_TRUE(doc_->Status() & kStatusNotEditable);
}

} // namespace
