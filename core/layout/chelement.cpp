/*
 * Brackets each laid-out DOM element in the item chain with a start item and an end item, and
 * answers for both what they display, which formats apply and which element they belong to. A
 * start links itself, pulls its end in directly behind it, registers with the document and
 * resolves its formats; the end forwards nearly every question to that start. Content lies between
 * the two, so the loops here run from the start to `end_`, often hopping over a nested pair in one
 * step. Writing typed text back to the DOM depends on the text edit generation shared with the
 * text runs.
 */
#include "core/layout/chelement.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/foundation/fopropertyparser.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/namespaces.h"
#include "core/layout/chtext.h"
#include "core/layout/doclayout.h"
#include "core/layout/neighbours.h"

namespace {

// Element kinds (vocabulary codes) read here.
constexpr int kKindTableBody = 22;
constexpr int kKindTableRow = 23;
constexpr int kKindExternalGraphic = 28;
constexpr int kKindForeignObject = 29;
constexpr int kKindTableColumn = 18;

constexpr WCHAR kCollapsedMarker[] = u"\u25BC";
constexpr WCHAR kExpandedMarker[] = u"\u25BA";
constexpr WCHAR kEndMarker[] = u"\u25C4";

// The font size elements start from: the application's option 0 (points) in twips;
// 12 points when the option is absent or no usable size.
int32_t InitialFontSize(DOC* doc) {
    // Used for a missing document as well as for an unusable size: 12 points * 20 = 240 twips.
    if (doc == nullptr) return 240;
    int32_t points = doc->GetEffectiveOptions().Get(0);
    // The upper bound keeps the result at 1638 * 20 = 32760 at most, which still fits a signed
    // 16-bit value; 1639 would give 32780.
    if (points <= 0 || points > 1638) return 240;
    return points * 20;
}

const STRHANDLE& ArialFamily() {
    static const STRHANDLE family(u"Arial");
    return family;
}

} // namespace

// ----- CHELEMENT

CHELEMENT::CHELEMENT(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor, CHELEMEND* end)
    : CHELEMENT(doc, node, predecessor, end, ItemClass::Element) {}

CHELEMENT::CHELEMENT(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor, CHELEMEND* end,
                     ItemClass cls)
    : CHAROVERIDE(cls), node_(node), end_(end), doc_(doc) {
    // The start must be in the chain, and its show-tags flag settled, before the end is attached:
    // Attach links the end behind this item, copies that flag and looks at what precedes the
    // start.
    LinkAfter(predecessor);
    if (!IsDataSourceElement(node))
        ChangeFlags(kItemShowTags, doc != nullptr && doc->IsOption1Is1());
    if (end_ != nullptr) end_->Attach(this, this);
    if (doc != nullptr) {
        // Registered even without a node: content items check their owner through it.
        ItemIdentity(doc, this);
        if (node != nullptr) {
            // The node now leads back to this item, which is how NodeLayoutElement finds it.
            // Children find their containing element this way, so a parent has to be constructed
            // before them.
            WriteLayoutId(doc, node, this);
            doc->AddNamespacesOfNode(node);
        }
    }
    // Double spaces collapse unless the element's own formats say otherwise (an XSL-FO
    // white-space-collapse="false" holds from the start, as code listings need).
    SetFlags(kItemCollapseSpaces);
    ResolveFormats(doc);
}

CHELEMENT::~CHELEMENT() {
    // The layout box's reference to its starting item goes with the layout boxes.
    charFormat_.Release();
    blockFormat_.Release();
    tagText_.Release();
    node_ = nullptr;
}

bool CHELEMENT::AcceptsText() {
    if (flags & kItemLink) return false;
    switch (kind_) {
    case kKindTableBody:
    case kKindTableRow:
    case kKindExternalGraphic:
    case kKindForeignObject:
        return false;
    default:
        return true;
    }
}

CHELEMENT* CHELEMENT::ContainingElement() {
    // The container is found through the DOM parent, not by walking the item chain; it is null
    // when the parent has no layout element.
    if (!node_) return nullptr;
    IXMLDOMNodePtr parent = ParentNode(node_);
    return parent ? NodeLayoutElement(doc_, parent) : nullptr;
}

CHAROVERIDE* CHELEMENT::EndItem() {
    return end_;
}

const WCHAR* CHELEMENT::DisplayText(DOC* doc) {
    // True only when tags are shown and the element is not structural; a structural element falls
    // through to the empty text below. The tag text is built once and kept until marked stale: a
    // node named note shows " note".
    if ((flags & (kItemShowTags | kItemStructural)) == kItemShowTags) {
        if (tagText_.IsEmpty() || (flags & kItemTagStale)) {
            std::u16string text = u" " + NodeName(node_);
            tagText_.FromText(text.c_str());
            ClearFlags(kItemTagStale);
        }
        return tagText_.Text();
    }
    if (flags & kItemStructural) return u"";
    if (doc != nullptr && doc->IsOption1Is16())
        return IsCollapsed() ? kCollapsedMarker : kExpandedMarker;
    return u"";
}

int32_t CHELEMENT::DisplayLength(DOC* doc) {
    return DisplayTextLength(DisplayText(doc));
}

bool CHELEMENT::CharFormat(CharProps& format, DOC* doc) {
    // Deliberately not the element's resolved format, which GetCharFormat returns. The end item
    // forwards here too, so both ends of a pair report the same initial format.
    format.SetDefaults();
    format.Put(kCharFontFamily, int32_t(ArialFamily().Index()));
    format.Put(kCharFontSize, InitialFontSize(doc != nullptr ? doc : doc_));
    return true;
}

bool CHELEMENT::BlockFormat(BlockProps& format, DOC* doc) {
    // Formats are resolved lazily: a stale mark or an empty reference triggers it, and the
    // caller's document takes precedence over the stored one.
    if (FormatsStale() || blockFormat_.IsEmpty()) ResolveFormats(doc != nullptr ? doc : doc_);
    blockFormat_.Fetch(format);
    return true;
}

bool CHELEMENT::GetCharFormat(CharProps& format, DOC* doc) {
    if (FormatsStale() || charFormat_.IsEmpty()) ResolveFormats(doc != nullptr ? doc : doc_);
    charFormat_.Fetch(format);
    return true;
}

bool CHELEMENT::ResolveFormats(DOC* doc) {
    if (doc == nullptr) doc = doc_;
    if (node_ && doc != nullptr && IsFoOrFormNamespace(node_)) return FoPropertyParser(this, doc);
    if (node_ && doc != nullptr) {
        ResolveFormat(doc);
        return true;
    }
    // Without a document there are no style-sheet rules: the default formats.
    kind_ = -1;
    // With `kind_` at -1, AcceptsText refuses text only if the element is a link.
    charFormat_.SetDefault();
    blockFormat_.SetDefault();
    ClearFlags(kItemFormatsStale);
    return true;
}

void CHELEMENT::FontSpec(::FontSpec& spec, DOC* doc) {
    CharProps format;
    GetCharFormat(format, doc);
    format.ToFontSpec(spec);
}

CHTEXT* CHELEMENT::FirstText() {
    return static_cast<CHTEXT*>(FirstTextInElement());
}

void CHELEMENT::ExpandAll() {
    for (CHAROVERIDE* at = this; at != nullptr && at != end_; at = at->Next())
        at->ClearFlags(kItemCollapsed);
}

void CHELEMENT::ExpandToDepth(int depth) {
    // Depth counts nested element levels: 0 expands this element alone, 1 its child elements as
    // well, while grandchildren keep their collapsed flag. The negative call made for the level
    // below ends the recursion.
    if (depth < 0) return;
    ClearFlags(kItemCollapsed);
    for (CHAROVERIDE* at = Next(); at != nullptr && at != end_;) {
        if (at->IsElementStart()) {
            auto* nested = static_cast<CHELEMENT*>(at);
            nested->ExpandToDepth(depth - 1);
            // The nested call has dealt with everything inside the pair, so the walk resumes after
            // its end.
            at = nested->end_ != nullptr ? nested->end_->Next() : nested->Next();
        } else {
            at = at->Next();
        }
    }
}

bool CHELEMENT::WriteBack() {
    // Nothing was typed anywhere since this element, or one holding it, was last found to
    // hold no edit for the DOM: there is nothing to write (and no walk over its content,
    // which for the flow is the whole form).
    const uint64_t generation = TextEditGeneration();
    DOCLAYOUT* layout = doc_ != nullptr ? &LayoutOf(doc_) : nullptr;
    if (layout != nullptr && layout->cleanAt == generation) {
        CHAROVERIDE* clean = ItemFromIdentity(doc_, layout->cleanElement);
        // The clean element must enclose this one: it may not start after this start, nor end
        // before this end. An element counts as enclosing itself.
        if (clean != nullptr && clean->IsElementStart() && clean->EndItem() != nullptr &&
            !ItemPrecedes(this, clean) && !ItemPrecedes(clean->EndItem(), end_))
            return false;
    }
    bool any = false;
    for (CHAROVERIDE* at = Next(); at != nullptr && at != end_;) {
        if (at->WriteBack()) any = true;
        // A nested element has already written its own content through the recursive call, so its
        // inside is skipped.
        if (at->IsElementBoundary() && at->EndItem() != nullptr) at = at->EndItem();
        at = at->Next();
    }
    // No run put its edit off (that would have counted): every edit inside is written.
    if (layout != nullptr && end_ != nullptr && TextEditGeneration() == generation) {
        layout->cleanElement = ItemIdentity(doc_, this);
        layout->cleanAt = generation;
    }
    return any;
}

void CHELEMENT::DropContent(DOC* doc) {
    if (doc == nullptr) doc = doc_;
    // Typed text must reach the DOM before the items holding it are removed.
    WriteBack();
    CHAROVERIDE* first = Next();
    bool hasContent = first != nullptr && first != end_;
    if (doc != nullptr && hasContent) {
        // The positions are compared by address with the items inside, never read.
        auto inside = [&](POOLITEM* item) {
            for (CHAROVERIDE* at = first; at != nullptr && at != end_; at = at->Next())
                if (at == item) return true;
            return false;
        };
        auto clear = [doc](DocPosition& position) {
            position.cursor.SetItem(doc, nullptr);
            position.cursor.offset = 0;
            position.ClearHit();
        };
        // Positions are cleared while the content is still linked, since the test walks the chain
        // from `first`.
        if (inside(doc->ActivePos().cursor.Item())) clear(doc->ActivePos());
        if (doc->HasTextSelection() && inside(doc->OtherPos().cursor.Item()))
            clear(doc->OtherPos());
        // Only the items between the pair go; the start and end stay linked, leaving an empty
        // element to be filled again.
        RemoveLayoutItems(doc, first, end_ != nullptr ? end_->Prev() : nullptr);
    }
    NotifyTreeView(doc, node_);
    if (end_ != nullptr) end_->SetFlags(kItemElementEnd);
}

// ----- CHELEMEND

void CHELEMEND::Attach(CHELEMENT* owner, CHAROVERIDE* predecessor) {
    owner_ = owner;
    ChangeFlags(kItemShowTags, owner != nullptr && owner->TestFlags(kItemShowTags));
    SetFlags(kItemElementEnd);
    LinkAfter(predecessor);
    // Relies on the owner being linked already; otherwise every owner would look like the first of
    // its chain.
    if (owner != nullptr && owner->Prev() == nullptr) SetFlags(kItemFirstOfChain);
}

bool CHELEMEND::AcceptsText() {
    return owner_ != nullptr && owner_->AcceptsText();
}

CHELEMENT* CHELEMEND::ContainingElement() {
    return owner_ != nullptr ? owner_->ContainingElement() : nullptr;
}

IXMLDOMNodePtr CHELEMEND::Node() {
    return owner_ != nullptr ? owner_->Node() : IXMLDOMNodePtr();
}

const WCHAR* CHELEMEND::DisplayText(DOC* doc) {
    if (owner_ == nullptr) return u"";
    // A collapsed owner hides its end altogether, whereas the start still shows its tag or marker.
    if (owner_->IsCollapsed() || owner_->TestFlags(kItemStructural) || (flags & kItemStructural))
        return u"";
    if (!(flags & kItemShowTags)) return doc != nullptr && doc->IsOption1Is16() ? kEndMarker : u"";
    // The end keeps its own text and its own stale mark, apart from the start's, so a renamed node
    // needs both items marked. A node named note shows " /note" here.
    if (endTagText_.empty() || (flags & kItemTagStale)) {
        endTagText_ = u" /" + NodeName(owner_->Node());
        ClearFlags(kItemTagStale);
    }
    return endTagText_.c_str();
}

int32_t CHELEMEND::DisplayLength(DOC* doc) {
    return DisplayTextLength(DisplayText(doc));
}

bool CHELEMEND::CharFormat(CharProps& format, DOC* doc) {
    return owner_ != nullptr && owner_->CharFormat(format, doc);
}

bool CHELEMEND::BlockFormat(BlockProps& format, DOC* doc) {
    return owner_ != nullptr && owner_->BlockFormat(format, doc);
}

// ----- CHTABLE

CHTABLE::CHTABLE(DOC* doc, IXMLDOMNode* node, CHAROVERIDE* predecessor, CHELEMEND* end)
    : CHELEMENT(doc, node, predecessor, end, ItemClass::Table) {
    // The base constructor has already linked the item and resolved its formats by now, so nothing
    // reached from there may use the parts record.
    parts_ = new TABLEPARTS();
    parts_->columns.CreateArray();
    parts_->table = this;
    SetFlags(kItemTable);
}

CHTABLE::~CHTABLE() {
    // The array is released through its cursor before the record containing that cursor is
    // deleted.
    if (parts_ != nullptr) parts_->columns.ArrayCursorRelease();
    delete parts_;
    parts_ = nullptr;
}

unsigned TABLEPARTS::ColumnCount() {
    return columns.GetArray() != nullptr ? columns.GetArray()->Count() : 0;
}

void TABLEPARTS::LoadTableColumns() {
    // An existing array is emptied and reused, so loading again replaces the columns instead of
    // adding to them.
    if (columns.GetArray() == nullptr)
        columns.CreateArray();
    else
        columns.GetArray()->SetSize(0);
    columns.SetIndex(0);
    if (table == nullptr) return;
    IXMLDOMNodePtr node = table->Node();
    for (IXMLDOMNodePtr child = FirstSignificantChild(node); child;
         child = NextSignificantSibling(child)) {
        // Stops at the first other child instead of skipping it: for column, column, body, column,
        // two entries are made.
        if (NodeType(child) != NODE_ELEMENT || FoCodeOfExact(NodeName(child)) != kKindTableColumn)
            break;
        AddTableColumn(this, child);
    }
}
