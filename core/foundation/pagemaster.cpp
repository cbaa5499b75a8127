/*
 * Turns the page layout part of an XSL-FO form into the tables and root items that layout works
 * from. ReadPageMasters drives the reading: it takes the form parameters out of the tree, builds
 * the list of masters, makes root items for header, footer and flow, and then fills the
 * page-sequence tables, storing the results in the DOC. A master is read over its defaults and
 * then passed through SanitizePageMaster, so that a body area remains. The tables refer to masters
 * by name, not by pointer. The functions at the end relate a flow to the index of its page
 * sequence and to the flow that follows.
 */
#include "core/foundation/pagemaster.h"

#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/foattributes.h"
#include "core/foundation/formparams.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/keywords.h"
#include "core/foundation/namespaces.h"

#include <algorithm>
#include <memory>
#include <string>

// The constructor relies on this to set the numeric fields, which have no initialisers of their
// own; a field added to the record needs its default here. Values a form leaves out keep what is
// set here.
void PAGEMASTER::Init(PAGEMASTER* nextMaster) {
    name.Release();
    width = kDefaultWidth;
    height = kDefaultHeight;
    unset[0] = unset[1] = 0;
    marginLeft = marginTop = marginRight = marginBottom = kDefaultMargin;
    bodyLeft = bodyTop = bodyRight = bodyBottom = 0;
    headerExtent = footerExtent = 0;
    columnCount = 1;
    columnGap = 0;
    orientation = kPortrait;
    next = nextMaster;
}

// Brings the entry back to the state of a new one: no names and a page count of 0.
void PAGESEQENTRY::Clear() {
    first.Release();
    odd.Release();
    even.Release();
    count = 0;
}

namespace {

void Note(const std::u16string& master, const char16_t* what) {
    std::u16string text = u"Page master \"" + master + u"\": " + what;
    PostDebugText(text.c_str(), 0);
}

// Scales the parts down in proportion so that their sum is at most room (all parts are
// non-negative).
void FitInto(int32_t room, std::initializer_list<int32_t*> parts) {
    // Summed in 64 bits, because several large 32-bit lengths together can exceed the 32-bit
    // range.
    int64_t sum = 0;
    for (int32_t* part : parts)
        sum += *part;
    // Parts that already fit stay exactly as given. The callers here pass a room of 0 or more, so
    // a sum above it is positive and can be divided by.
    if (sum <= room) return;
    // The division rounds down, so the scaled sum cannot exceed the room. Two margins of 10000 in
    // a room of 11186 become 10000 * 11186 / 20000 = 5593 each.
    for (int32_t* part : parts)
        *part = static_cast<int32_t>(int64_t{*part} * std::max(room, 0) / sum);
}

// A decimal integer as the system reads one (leading blanks and a sign, then digits; 0
// when there is none), saturated to 32 bits.
int64_t DecimalValue(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    // The sign is stepped over whether it is plus or minus; only a minus sets the flag.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    // The cap of 2^40 keeps value * 10 from overflowing on long digit strings, yet lies far above
    // the 32-bit range, so callers can still tell that a number is too large and clamp it
    // themselves. Reading stops at the first character that is not a digit: "12abc" gives 12.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{1} << 40);
    return negative ? -value : value;
}

} // namespace

// The steps depend on their order. Width and height are made positive first, because the limits
// are derived from them; negative lengths become 0 next, because FitInto needs non-negative parts;
// columns come last, because their limit uses the final margins. A field added to the geometry has
// to be placed accordingly.
bool SanitizePageMaster(PAGEMASTER& m) {
    const std::u16string name = m.name.Text();
    bool changed = false;
    if (m.width <= 0) {
        Note(name, u"a page width that is not positive; the default width is used.");
        m.width = PAGEMASTER::kDefaultWidth;
        changed = true;
    }
    if (m.height <= 0) {
        Note(name, u"a page height that is not positive; the default height is used.");
        m.height = PAGEMASTER::kDefaultHeight;
        changed = true;
    }
    // One flag for the whole group, so that a master with several negative lengths gives a single
    // note.
    bool negative = false;
    for (int32_t* length :
         {&m.marginLeft, &m.marginTop, &m.marginRight, &m.marginBottom, &m.bodyLeft, &m.bodyTop,
          &m.bodyRight, &m.bodyBottom, &m.headerExtent, &m.footerExtent, &m.columnGap}) {
        if (*length < 0) {
            *length = 0;
            negative = true;
        }
    }
    if (negative) {
        Note(name, u"negative margins, extents or gaps; they are read as 0.");
        changed = true;
    }
    // The body keeps 720 twips, or half the page where that is less: a page 1000 wide keeps 500.
    // Taking the smaller value also means that the room passed to FitInto below is never negative.
    const int32_t minWidth = std::min(kMinBodyTwips, m.width / 2);
    const int32_t minHeight = std::min(kMinBodyTwips, m.height / 2);
    // Taken after negative lengths were set to 0, so the comparisons below report scaling alone
    // and do not note those lengths a second time.
    const PAGEMASTER before = m;
    // Page margins and body margins share one room and shrink by the same ratio, since both take
    // width from the body.
    FitInto(m.width - minWidth, {&m.marginLeft, &m.marginRight, &m.bodyLeft, &m.bodyRight});
    FitInto(m.height - minHeight, {&m.marginTop, &m.marginBottom, &m.bodyTop, &m.bodyBottom});
    // Has to follow the vertical fit above, because it uses the page margins as already scaled.
    // The body's own top and bottom margins are not subtracted, since in XSL-FO the header and
    // footer regions lie within the space those margins keep free. With the default height and
    // margins the room is 16835 - 2880 - 720 = 13235.
    FitInto(m.height - m.marginTop - m.marginBottom - minHeight,
            {&m.headerExtent, &m.footerExtent});
    if (m.marginLeft != before.marginLeft || m.marginRight != before.marginRight ||
        m.bodyLeft != before.bodyLeft || m.bodyRight != before.bodyRight ||
        m.marginTop != before.marginTop || m.marginBottom != before.marginBottom ||
        m.bodyTop != before.bodyTop || m.bodyBottom != before.bodyBottom) {
        Note(name, u"margins wider than the page; they are scaled down to leave a body area.");
        changed = true;
    }
    if (m.headerExtent != before.headerExtent || m.footerExtent != before.footerExtent) {
        Note(name, u"header and footer extents taller than the page; they are scaled down.");
        changed = true;
    }
    if (m.columnCount < 1 || m.columnCount > kMaxColumns) {
        Note(name, u"a column count outside 1 to 64; it is brought into that range.");
        // The count must be in range before the gap is checked, as the gap limit divides by the
        // count less one.
        m.columnCount = std::clamp(m.columnCount, 1, kMaxColumns);
        changed = true;
    }
    // Computed from the scaled margins, so it is at least the minimum width kept above.
    const int32_t bodyWidth = m.width - m.marginLeft - m.marginRight - m.bodyLeft - m.bodyRight;
    // Gaps may take up to half the body. With a body of 9000, four columns and a gap of 2000, the
    // gaps need 6000, which is more than 4500, so the gap becomes 4500 / 3 = 1500. The product is
    // formed in 64 bits to avoid overflow, and a single column is left out, which also avoids
    // dividing by 0.
    if (m.columnCount > 1 && int64_t{m.columnGap} * (m.columnCount - 1) > bodyWidth / 2) {
        Note(name, u"column gaps wider than the body; they are narrowed.");
        m.columnGap = bodyWidth / 2 / (m.columnCount - 1);
        changed = true;
    }
    return changed;
}

namespace {

// The codes of the attributes a simple page master gives.
struct MasterCodes {
    int pageWidth = FoCodeOfExact(u"page-width");
    int pageHeight = FoCodeOfExact(u"page-height");
    int marginLeft = FoCodeOfExact(u"margin-left");
    int marginTop = FoCodeOfExact(u"margin-top");
    int marginRight = FoCodeOfExact(u"margin-right");
    int marginBottom = FoCodeOfExact(u"margin-bottom");
};

// The four sides of a margin shorthand ("1in", "1in 2cm", ...), as CSS expands them.
void ReadFourMargins(const std::u16string& text, int32_t& top, int32_t& right, int32_t& bottom,
                     int32_t& left) {
    // The slots are in CSS order: top, right, bottom, left. The parameters follow the same order,
    // and callers must keep to it, since swapped arguments of the same type would still compile.
    int32_t sides[4] = {};
    ParseFourLengths(text.c_str(), sides);
    top = sides[0];
    right = sides[1];
    bottom = sides[2];
    left = sides[3];
}

// Expects a master that already holds the defaults from Init: attributes that are absent leave
// their fields alone, so a master without page-width stays 11906 wide. The sanitising at the end
// has to come after all the lengths are in place.
void ReadMaster(IXMLDOMNode* node, PAGEMASTER& master) {
    // The codes are looked up once, when the first master is read, and then reused.
    static const MasterCodes codes;
    master.name.FromText(AttributeText(node, u"master-name").c_str());
    const std::u16string orientation = AttributeText(node, u"reference-orientation");
    // A keyword index above 0 means landscape and any other result portrait; without the attribute
    // the default stays.
    if (!orientation.empty())
        master.orientation = FindKeyword(KeywordSet::Orientation, orientation) > 0
                                 ? PAGEMASTER::kLandscape
                                 : PAGEMASTER::kPortrait;
    // The margin shorthand gives the four margins; a margin-* of its own wins over it.
    bool shorthand = false;
    const std::u16string margin = AttributeText(node, u"margin", &shorthand);
    if (shorthand)
        ReadFourMargins(margin, master.marginTop, master.marginRight, master.marginBottom,
                        master.marginLeft);
    // Runs after the shorthand was expanded, so a single margin wins wherever it stands among the
    // attributes. Attributes without a code, or with a code not listed here, are passed over.
    for (const auto& [name, value] : NodeAttributes(node)) {
        const int code = FoCodeOf(name);
        if (code < 0) continue;
        int32_t* target = code == codes.pageWidth      ? &master.width
                          : code == codes.pageHeight   ? &master.height
                          : code == codes.marginLeft   ? &master.marginLeft
                          : code == codes.marginTop    ? &master.marginTop
                          : code == codes.marginRight  ? &master.marginRight
                          : code == codes.marginBottom ? &master.marginBottom
                                                       : nullptr;
        if (target != nullptr) *target = ParseLength(value);
    }
    // Without a region-body the body margins stay 0 and the form has one column.
    if (IXMLDOMNodePtr body = SelectSingle(node, u"fo:region-body")) {
        bool present = false;
        const std::u16string margin = AttributeText(body, u"margin", &present);
        if (present)
            ReadFourMargins(margin, master.bodyTop, master.bodyRight, master.bodyBottom,
                            master.bodyLeft);
        struct {
            const WCHAR* name;
            int32_t* target;
        } lengths[] = {{u"margin-left", &master.bodyLeft},
                       {u"margin-top", &master.bodyTop},
                       {u"margin-right", &master.bodyRight},
                       {u"margin-bottom", &master.bodyBottom},
                       {u"column-gap", &master.columnGap}};
        // Presence decides, not the text, so an attribute that is present but empty still replaces
        // the earlier value. As with the page margins, the single margins follow the shorthand and
        // override it.
        for (const auto& length : lengths) {
            const std::u16string text = AttributeText(body, length.name, &present);
            if (present) *length.target = ParseLength(text);
        }
        const std::u16string columns = AttributeText(body, u"column-count", &present);
        // The clamp makes the narrowing to 32 bits well defined; SanitizePageMaster then brings
        // the count into 1 to 64. A count of 5000000000 becomes INT32_MAX here and 64 there, while
        // text without digits reads as 0 and ends as 1.
        if (present)
            master.columnCount = static_cast<int32_t>(
                std::clamp<int64_t>(DecimalValue(columns), INT32_MIN, INT32_MAX));
    }
    const std::u16string name = master.name.Text();
    if (master.columnCount > 1)
        Note(name, u"column-count on fo:region-body is not laid out; the body is one column.");
    if (SelectSingle(node, u"fo:region-start|fo:region-end"))
        Note(name, u"fo:region-start and fo:region-end are not laid out; their content is not "
                   u"shown.");
    IXMLDOMElementPtr before = SelectSingle(node, u"fo:region-before");
    if (before) ReadLengthAttr(before, u"extent", master.headerExtent);
    IXMLDOMElementPtr after = SelectSingle(node, u"fo:region-after");
    if (after) ReadLengthAttr(after, u"extent", master.footerExtent);
    SanitizePageMaster(master);
}

// The first element of the name, in document order, among the descendants of context
// whose attribute has exactly the value (compared as text, so that no name can change a
// query). The elements are asked for one at a time: the masters stand at the start of a
// form, and the walk over the rest of a long form stops at the one found.
IXMLDOMNodePtr FindByAttribute(IXMLDOMNode* context, const std::u16string& name,
                               const WCHAR* attribute, const std::u16string& value) {
    // XPath positions start at 1. On the descendant axis the position counts through all matching
    // descendants in document order, whereas //name[n] would count anew under each parent.
    for (long n = 1;; ++n) {
        std::u16string path = u"descendant::" + name + u"[";
        for (char digit : std::to_string(n))
            path += char16_t(digit);
        IXMLDOMNodePtr node = SelectSingle(context, (path + u"]").c_str());
        if (!node) return nullptr;
        bool present = false;
        // The call on the left sets present, so the test of present has to stay on the right of
        // the &&. Without it, an empty reference could match an element that lacks the attribute.
        if (AttributeText(node, attribute, &present) == value && present) return node;
    }
}

// For references without conditions: first, odd and even pages share one master.
void SetNames(PAGESEQENTRY& entry, const std::u16string& name) {
    entry.first.FromText(name.c_str());
    entry.odd.FromText(name.c_str());
    entry.even.FromText(name.c_str());
}

// Alternatives: the first reference whose conditions a page meets gives its master, as
// XSL-FO chooses. The entry's first name serves the first page of the sequence (an odd
// page), its odd and even names the pages after it by their page numbers. References for
// the last page or for blank pages meet none of these; they are noted on the debug channel.
void ReadAlternatives(IXMLDOMNode* alternatives, PAGESEQENTRY& entry) {
    for (const IXMLDOMNodePtr& child : SelectAll(alternatives, u"*")) {
        if (NodeName(child) != u"fo:conditional-page-master-reference" ||
            NodeNamespaceUri(child) != kFoNamespace)
            continue;
        bool named = false;
        std::u16string name = AttributeText(child, u"master-name", &named);
        // The fallback applies when master-name is absent, not when it is empty.
        if (!named) name = AttributeText(child, u"master-reference");
        const std::u16string position = AttributeText(child, u"page-position");
        const std::u16string side = AttributeText(child, u"odd-or-even");
        const std::u16string blank = AttributeText(child, u"blank-or-not-blank");
        // Skipped before any slot is filled, so the slots stay open for the other alternatives.
        if (position == u"last" || blank == u"blank") {
            Note(name, u"a master for the last page or for blank pages is not used; the other "
                       u"alternatives give those pages their master.");
            continue;
        }
        // A condition that is left out counts as "any".
        const bool anyPosition = position.empty() || position == u"any";
        const bool anySide = side.empty() || side == u"any";
        // The first page counts as odd, so a reference for even pages can never fill this slot.
        const bool first = (anyPosition || position == u"first") && (anySide || side == u"odd");
        const bool odd = (anyPosition || position == u"rest") && (anySide || side == u"odd");
        const bool even = (anyPosition || position == u"rest") && (anySide || side == u"even");
        // A filled slot is not overwritten, which makes the earliest matching reference win. With
        // A for the first page, B for odd pages and C without conditions, in that order, A takes
        // first, B takes odd, and C is left with even.
        for (auto [slot, meets] : {std::pair{&entry.first, first}, std::pair{&entry.odd, odd},
                                   std::pair{&entry.even, even}})
            if (meets && slot->IsEmpty()) slot->FromText(name.c_str());
    }
    // A marker in place of a page count; it is set even when no reference filled a slot.
    entry.count = PAGESEQENTRY::kAlternatives;
}

void ReadSequenceMaster(IXMLDOMNode* sequenceMaster, PAGESEQENTRY* table) {
    IXMLDOMNodePtr child = FirstSignificantChild(sequenceMaster);
    // The index advances with each child, recognised or not, so an entry's place matches the
    // child's place and an unknown child leaves its entry untouched. Children beyond the table's
    // five entries are ignored.
    for (int i = 0; child && i < kPageSequenceEntries; ++i, child = NextSignificantSibling(child)) {
        PAGESEQENTRY& entry = table[i];
        const std::u16string name = NodeName(child);
        const bool fo = NodeNamespaceUri(child) == kFoNamespace;
        if (fo && name == u"fo:repeatable-page-master-reference") {
            SetNames(entry, AttributeText(child, u"master-reference"));
            bool present = false;
            const std::u16string repeats = AttributeText(child, u"maximum-repeats", &present);
            // Stands when maximum-repeats is absent or negative.
            entry.count = PAGESEQENTRY::kUnbounded;
            if (present) {
                const int64_t value = DecimalValue(repeats);
                if (value < 0) {
                    PostDebugText(u"A negative maximum-repeats is read as no limit.", 0);
                } else {
                    // Large values are capped to the same number that means no limit: 3 stays 3,
                    // and 99999999999 becomes kUnbounded.
                    entry.count =
                        static_cast<int32_t>(std::min<int64_t>(value, PAGESEQENTRY::kUnbounded));
                }
            }
        } else if (fo && name == u"fo:single-page-master-reference") {
            SetNames(entry, AttributeText(child, u"master-reference"));
            entry.count = 1;
        } else if (fo && name == u"fo:repeatable-page-master-alternatives") {
            ReadAlternatives(child, entry);
        }
    }
}

// The page-sequence table of a sequence that names the master reference.
void ReadSequenceTable(DOC* doc, const std::u16string& reference, PAGESEQENTRY* table) {
    // A reference may name a simple master directly or a sequence master; the simple master is
    // tried first. In that case the names go into entry 0 and its count is left as it was. When
    // neither is found, the table stays unchanged.
    if (FindByAttribute(doc->dom, u"fo:simple-page-master", u"master-name", reference)) {
        SetNames(table[0], reference);
    } else if (IXMLDOMNodePtr sequenceMaster = FindByAttribute(doc->dom, u"fo:page-sequence-master",
                                                               u"master-name", reference)) {
        ReadSequenceMaster(sequenceMaster, table);
    }
}

// master-reference wins whenever it is present, even if empty; master-name is the fallback.
std::u16string MasterReferenceOf(IXMLDOMNode* sequence) {
    bool present = false;
    std::u16string reference = AttributeText(sequence, u"master-reference", &present);
    return present ? reference : AttributeText(sequence, u"master-name");
}

// The qualified name and the namespace URI must both match.
bool IsPageSequence(IXMLDOMNode* node) {
    return NodeType(node) == NODE_ELEMENT && NodeName(node) == u"fo:page-sequence" &&
           NodeNamespaceUri(node) == kFoNamespace;
}

// The sequences after the first: each flow follows the one before it on new pages, with
// its own masters. Their headers and footers are not laid out (noted on the debug channel).
void ReadLaterSequences(DOC* doc, const std::vector<IXMLDOMNodePtr>& sequences) {
    // Starts at 1, because the table of sequence 0 is kept in the document itself.
    for (size_t i = 1; i < sequences.size(); ++i) {
        auto later = std::make_unique<PAGESEQUENCE>();
        const std::u16string reference = MasterReferenceOf(sequences[i]);
        later->masterReference.FromText(reference.c_str());
        ReadSequenceTable(doc, reference, later->entries);
        if (SelectSingle(sequences[i], u"fo:static-content")) {
            // Numbered from 1 for the reader of the message: index 1 is reported as page sequence
            // 2.
            const std::string number = std::to_string(i + 1);
            const std::u16string text =
                u"Page sequence " + std::u16string(number.begin(), number.end()) +
                u": its fo:static-content (header, footer, side regions) is not shown; only "
                u"the first page sequence's header and footer are laid out.";
            PostDebugText(text.c_str(), 0);
        }
        // Appended even when no master or flow was found, so that sequence i always sits at index
        // i - 1, as SequenceEntries expects.
        doc->laterSequences.push_back(std::move(later));
    }
}

// Static content for other regions than the region-before and region-after (side regions,
// regions of other names) is not laid out: said on the debug channel.
void NoteUnshownStaticContent(IXMLDOMNode* sequence) {
    for (const IXMLDOMNodePtr& content : SelectAll(sequence, u"fo:static-content")) {
        const std::u16string flowName = AttributeText(content, u"flow-name");
        if (flowName == u"xsl-region-before" || flowName == u"xsl-region-after") continue;
        const std::u16string text = u"fo:static-content for \"" + flowName +
                                    u"\" is not shown: only xsl-region-before and "
                                    u"xsl-region-after are laid out.";
        PostDebugText(text.c_str(), 0);
    }
}

void ReadFormParamsOf(DOC* doc, IXMLDOMNode* root) {
    IXMLDOMNodePtr params = SelectSingle(root, u"fm:formparams");
    if (params) {
        IXMLDOMNodePtr removed;
        // The parameters leave the tree but not the document: the DOC keeps the node, which is
        // read after its removal.
        XmlCall(root, root->removeChild(params, &removed));
        doc->formParamsNode = params;
        ReadFormParams(doc, IXMLDOMElementPtr(params));
        return;
    }
    // A form without parameters gets an empty element to hold them. It is created but not inserted
    // into the tree, and a node the document already has is kept.
    if (doc->IsFormDocument() && !doc->formParamsNode) {
        IXMLDOMNodePtr made;
        if (XmlCall(doc->dom,
                    doc->dom->createNode(_variant_t(LONG(NODE_ELEMENT)), _bstr_t(u"fm:formparams"),
                                         _bstr_t(kFormNamespace), &made)))
            doc->formParamsNode = made;
    }
}

} // namespace

bool ReadPageMasters(DOC* doc) {
    if (doc == nullptr || !doc->dom) return false;
    IXMLDOMElementPtr element = DocumentElement(doc->dom);
    if (!element) return false;
    IXMLDOMNodePtr root;
    if (IsFoOrFormNamespace(element)) {
        // Must precede the query below, which needs the fo prefix to be declared.
        doc->SetStandardNamespaces();
        root = SelectSingle(doc->dom, u"fo:root");
    }
    if (!root) {
        // A form laid out from another root element: saving puts its parameters before
        // that element's first child, so they are taken out here as from fo:root (else
        // each save would add another).
        if (doc->IsFormDocument()) ReadFormParamsOf(doc, element);
        // No body root is made on this path, so the result rests on what BodyRoot reports.
        return IsFoOrFormNamespace(element) && doc->BodyRoot() != nullptr;
    }

    ReadFormParamsOf(doc, root);

    for (const IXMLDOMNodePtr& node :
         SelectAll(root, u"fo:layout-master-set/fo:simple-page-master")) {
        // Each new record goes to the head of the list, which then holds the pointer, so masters
        // A, B, C are linked as C, B, A. Code that walks the list meets the last master of the
        // form first.
        auto* master = new PAGEMASTER();
        master->Init(doc->masterList);
        doc->masterList = master;
        ReadMaster(node, *master);
    }

    // The form's first page sequence, and the one whose header, footer and flow get root items
    // here.
    IXMLDOMNodePtr sequence = SelectSingle(root, u"fo:page-sequence");
    if (sequence) {
        const std::u16string reference = MasterReferenceOf(sequence);
        doc->masterReference.FromText(reference.c_str());

        if (IXMLDOMNodePtr header =
                SelectSingle(sequence, u"fo:static-content[@flow-name=\"xsl-region-before\"]"))
            doc->itemChains[1] = MakeRootElement(doc, header, kChainHeader);
        if (IXMLDOMNodePtr footer =
                SelectSingle(sequence, u"fo:static-content[@flow-name=\"xsl-region-after\"]"))
            doc->itemChains[2] = MakeRootElement(doc, footer, kChainFooter);
        if (IXMLDOMNodePtr flow = SelectSingle(sequence, u"fo:flow"))
            doc->bodyRoot = MakeRootElement(doc, flow, kChainFlow);
        NoteUnshownStaticContent(sequence);

        // Without a flow in the first sequence no table is read, not even those of later
        // sequences. The list passed on includes the first sequence, which ReadLaterSequences
        // skips.
        if (doc->bodyRoot != nullptr) {
            ReadSequenceTable(doc, reference, doc->pageSequence);
            ReadLaterSequences(doc, SelectAll(root, u"fo:page-sequence"));
        }
    }
    return doc->BodyRoot() != nullptr;
}

// The pointer leads into storage owned by the document, so callers must not free it or keep it
// longer than the document. Sequence 3 is found at index 2 of the later ones.
const PAGESEQENTRY* SequenceEntries(const DOC* doc, int sequence) {
    if (doc == nullptr || sequence < 0) return nullptr;
    if (sequence == 0) return doc->pageSequence;
    const size_t later = size_t(sequence) - 1;
    return later < doc->laterSequences.size() ? doc->laterSequences[later]->entries : nullptr;
}

// Sequences without a flow are passed over, so the result may lie more than one sequence further
// on. A null flow, or one whose parent is not a page sequence, gives null.
IXMLDOMNodePtr NextSequenceFlow(IXMLDOMNode* flow) {
    IXMLDOMNodePtr sequence = flow != nullptr ? ParentNode(flow) : nullptr;
    if (!sequence || !IsPageSequence(sequence)) return nullptr;
    for (IXMLDOMNodePtr next = NextSignificantSibling(sequence); next;
         next = NextSignificantSibling(next))
        if (IsPageSequence(next))
            if (IXMLDOMNodePtr nextFlow = SelectSingle(next, u"fo:flow")) return nextFlow;
    return nullptr;
}

// Counts the page sequences before the flow's own, including those without a flow, because they
// hold a place in the later tables too. The result therefore fits SequenceEntries: two sequences
// before give 2. A result of 0 can also mean a null flow or one outside a page sequence.
int SequenceIndexOfFlow(IXMLDOMNode* flow) {
    IXMLDOMNodePtr sequence = flow != nullptr ? ParentNode(flow) : nullptr;
    if (!sequence || !IsPageSequence(sequence)) return 0;
    int index = 0;
    for (IXMLDOMNodePtr before = PrevSignificantSibling(sequence); before;
         before = PrevSignificantSibling(before))
        if (IsPageSequence(before)) ++index;
    return index;
}
