// The binding states of the data instance's nodes: the table of live states and their ids,
// finding a state from its node of the state DOM, creating and releasing states, and
// pushing a state into the attributes of its form control.
#include "core/data/bindstates.h"

#include "core/data/datamodel.h"
#include "core/data/domsteps.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/xmlerrors.h"
#include "core/forms/formelement.h"
#include "core/foundation/debuglog.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An id is a slot index (22 bits) and the slot's generation (9 bits, never 0), so it is a
// positive 32-bit integer. A slot whose generation is used up is retired, never reused: an
// old id can never name a newer state.
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kLastGeneration = 511;

// A free slot already carries the generation its next state will get, because Free raises it when
// the old state goes; Create only joins it with the index.
struct Slot {
    BINDSTATE state;
    const void* owner = nullptr; // the state DOM (its identity), for ReleaseOwner
    uint32_t generation = 1;
    bool live = false;
};

// The lock covers the slot list, the free list and the counter, not the contents of a state that
// was handed out: Create and Find return the pointer after the lock is gone. The pointer is good
// until Delete or ReleaseOwner takes the state; afterwards the same memory can hold another one.
struct Table {
    std::mutex lock;
    std::deque<Slot> slots; // a deque keeps the states in place as it grows
    std::vector<uint32_t> free;
    size_t live = 0;
};

Table& States() {
    static Table* table = new Table; // outlives every document, even at process exit
    return *table;
}

// Slot 5 in its first generation gives 1 * 4194304 + 5 = 4194309, and after one release the same
// slot gives 8388613. The largest id, generation 511 with index 4194303, is 2147483647, so every
// id fits the ten digits that HeldId accepts.
uint32_t MakeId(uint32_t index, uint32_t generation) {
    return (generation << kIndexBits) | index;
}

// The identity of the document a node belongs to.
const void* OwnerOf(IXMLDOMNode* node) {
    // COM gives an object one IUnknown pointer whatever interface it is asked through, so this
    // pointer can be compared with the one ReleaseOwner gets. It is for comparing only: no
    // reference is held on it after the return.
    IXMLDOMDocument* owner = nullptr;
    if (FAILED(node->get_ownerDocument(&owner)) || owner == nullptr) return nullptr;
    IUnknownPtr identity(owner);
    owner->Release();
    return identity.GetInterfacePtr();
}

// Deletes a live slot (the lock held).
void Free(Table& table, uint32_t index) {
    // The caller holds the lock, and std::mutex cannot be locked twice by one thread, so this must
    // not go through Delete. Assigning an empty state also drops the reference to the state node.
    Slot& slot = table.slots[index];
    slot.state = BINDSTATE{};
    slot.owner = nullptr;
    slot.live = false;
    --table.live;
    // A slot serves at most 511 states. When the one with generation 511 goes, the slot is not put
    // on the free list, so Create never meets it again.
    if (slot.generation < kLastGeneration) {
        ++slot.generation;
        table.free.push_back(index);
    }
}

// The id text a node holds (an element's "__DIS", an attribute node's value); 0 when it is
// not a number of at most ten digits that fits 32 bits.
uint32_t HeldId(IXMLDOMNode* node, DOMNodeType type) {
    std::u16string text;
    if (type == NODE_ELEMENT)
        text = AttributeText(node, kStateIdAttribute);
    else
        text = NodeText(node);
    // Ten digits cannot overflow the 64-bit sum, so the range is tested once at the end:
    // "4294967295" still passes, "4294967296" has ten digits too but gives 0.
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + uint64_t(c - u'0');
    }
    return value <= 0xFFFFFFFFu ? uint32_t(value) : 0;
}

// Writes the id as plain decimal digits, the only form HeldId reads back. On an attribute node the
// id replaces the whole text of the attribute.
void StoreId(IXMLDOMNode* node, DOMNodeType type, uint32_t id) {
    const std::u16string text = [id] {
        const std::string digits = std::to_string(id);
        return std::u16string(digits.begin(), digits.end());
    }();
    if (type == NODE_ELEMENT) {
        IXMLDOMElementPtr element(node);
        XmlCall(element,
                element->setAttribute(_bstr_t(kStateIdAttribute), _variant_t(text.c_str())));
    } else {
        XmlCall(node, node->put_text(_bstr_t(text.c_str())));
    }
}

// The nodes are copied out of the live map so that callers can remove attributes while they loop
// without shifting the positions. A node without an attribute map gives an empty list.
std::vector<IXMLDOMNodePtr> AttributeNodes(IXMLDOMNode* node) {
    std::vector<IXMLDOMNodePtr> nodes;
    IXMLDOMNamedNodeMapPtr map;
    if (FAILED(node->get_attributes(&map)) || !map) return nodes;
    LONG length = 0;
    map->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNodePtr item;
        if (SUCCEEDED(map->get_item(i, &item)) && item) nodes.push_back(item);
    }
    return nodes;
}

// Deletes the states of the element and its descendants and removes their attributes.
void ReleaseElementStates(IXMLDOMNode* element) {
    // The states go before the attributes do, because GetBindState reads each id from the very
    // attributes that are removed below.
    if (BINDSTATE* state = GetBindState(element)) BindStateTable::Delete(state->id);
    IXMLDOMElementPtr asElement(element);
    for (const IXMLDOMNodePtr& attribute : AttributeNodes(element))
        if (BINDSTATE* state = GetBindState(attribute)) BindStateTable::Delete(state->id);
    // Every attribute is removed, not just the one named by kStateIdAttribute: an attribute node
    // of the state DOM holds its id as its own value.
    for (const IXMLDOMNodePtr& attribute : AttributeNodes(element)) {
        IXMLDOMAttributePtr removed;
        XmlCall(asElement,
                asElement->removeAttributeNode(IXMLDOMAttributePtr(attribute), &removed));
    }
    for (IXMLDOMNodePtr child = FirstChildNode(element); child; child = NextSiblingNode(child))
        if (NodeType(child) == NODE_ELEMENT) ReleaseElementStates(child);
}

// Goes from state to state, as ForEachChildState finds them, and changes just the one bit: 0x4164
// becomes 0x4165 when turned on. It marks nothing for refresh.
void SetReadOnlyBelow(BINDSTATE* state, bool on) {
    state->flags = on ? state->flags | kBindReadOnly : state->flags & ~kBindReadOnly;
    state->ForEachChildState([on](BINDSTATE* child, BINDSTATE*) { SetReadOnlyBelow(child, on); });
}

// Sets (empty: removes) a form attribute of the control's element through the document's
// recorded command, only when that changes it.
void PutFieldAttribute(DOC* doc, IXMLDOMElement* element, const WCHAR* name,
                       const std::u16string& value) {
    // An empty value for an absent attribute, or a value equal to the present one, returns before
    // the command, so repeated refreshes of an unchanged field record nothing. An attribute that
    // is present but empty still counts as present and goes through when the new value is empty.
    if (element == nullptr) return;
    bool present = false;
    const std::u16string current = AttributeText(element, name, &present);
    if (value.empty() ? !present : present && current == value) return;
    doc->SetAttribute(element, name, _variant_t(value.c_str()));
}

} // namespace

// ----- the table

namespace BindStateTable {

// Takes the slot freed last, and grows the table only when none is free. With all 4194304 indexes
// used and no free slot the answer is null, and SetBindState then stores 0 on the node. The owner
// is read before the lock, so the call into the DOM is made without holding it.
BINDSTATE* Create(IXMLDOMNode* stateNode) {
    if (stateNode == nullptr) return nullptr;
    const void* owner = OwnerOf(stateNode);
    Table& table = States();
    std::lock_guard<std::mutex> guard(table.lock);
    uint32_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else {
        if (table.slots.size() > kIndexMask) return nullptr; // every id is in use
        index = uint32_t(table.slots.size());
        table.slots.emplace_back();
    }
    Slot& slot = table.slots[index];
    slot.live = true;
    slot.owner = owner;
    slot.state = BINDSTATE{};
    slot.state.stateNode = stateNode;
    slot.state.id = MakeId(index, slot.generation);
    ++table.live;
    return &slot.state;
}

// A small number such as 7 splits into index 7 and generation 0, which no slot has, so it is
// turned away before a slot is looked at. For a slot that was reused, the generation tells the old
// id from the new one.
BINDSTATE* Find(uint32_t id) {
    const uint32_t index = id & kIndexMask;
    const uint32_t generation = id >> kIndexBits;
    Table& table = States();
    std::lock_guard<std::mutex> guard(table.lock);
    if (generation == 0 || index >= table.slots.size()) return nullptr;
    Slot& slot = table.slots[index];
    return slot.live && slot.generation == generation ? &slot.state : nullptr;
}

// Deleting the same id twice is harmless: the first call clears the live mark, and a later state
// in that slot has a higher generation.
void Delete(uint32_t id) {
    const uint32_t index = id & kIndexMask;
    const uint32_t generation = id >> kIndexBits;
    Table& table = States();
    std::lock_guard<std::mutex> guard(table.lock);
    if (generation == 0 || index >= table.slots.size()) return;
    const Slot& slot = table.slots[index];
    if (slot.live && slot.generation == generation) Free(table, index);
}

void ReleaseOwner(IXMLDOMDocument* stateDom) {
    if (stateDom == nullptr) return;
    IUnknownPtr identity(stateDom);
    const void* owner = identity.GetInterfacePtr();
    Table& table = States();
    std::lock_guard<std::mutex> guard(table.lock);
    // Walks all slots, since nothing lists states by document. Free only resets slots and appends
    // to the free list, so the indexes stay valid during the loop.
    for (uint32_t index = 0; index < table.slots.size(); ++index)
        if (table.slots[index].live && table.slots[index].owner == owner) Free(table, index);
}

size_t LiveCount() {
    Table& table = States();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.live;
}

} // namespace BindStateTable

// ----- states on nodes

BINDSTATE* GetBindState(IXMLDOMNode* stateNode) {
    if (stateNode == nullptr) throw BindingException();
    const DOMNodeType type = NodeType(stateNode);
    if (type != NODE_ELEMENT && type != NODE_ATTRIBUTE) return nullptr;
    const uint32_t id = HeldId(stateNode, type);
    if (id == 0) return nullptr;
    BINDSTATE* state = BindStateTable::Find(id);
    // Only the node the id was given out for finds the state: a copied or written id
    // names nothing.
    return state != nullptr && SameNode(state->stateNode, stateNode) ? state : nullptr;
}

// Replacing a state gives a new id even when the freed slot is taken again at once: 4194309
// becomes 8388613. Pointers and ids of the old state must not be kept across this call.
BINDSTATE* SetBindState(IXMLDOMNode* stateNode, bool clear) {
    if (stateNode == nullptr) return nullptr;
    const DOMNodeType type = NodeType(stateNode);
    if (type != NODE_ELEMENT && type != NODE_ATTRIBUTE) return nullptr;
    // A state the node held before goes (a later binding on the same node replaces it).
    if (BINDSTATE* old = GetBindState(stateNode)) BindStateTable::Delete(old->id);
    if (clear) {
        StoreId(stateNode, type, 0);
        return nullptr;
    }
    BINDSTATE* state = BindStateTable::Create(stateNode);
    StoreId(stateNode, type, state != nullptr ? state->id : 0);
    return state;
}

// An empty expression leaves both bits alone; one that is not constant sets the "given" bit and
// leaves the value bit as it was. On a new state (0x4164), a constant true for readonly gives
// 0x4167, and a constant false for relevant gives 0x41A4.
void BINDSTATE::InitFromBind(const FMBIND* bind) {
    if (bind == nullptr) return;
    const auto apply = [this](const std::u16string& text, DWORD given, DWORD value) {
        const int kind = ConstExprKind(text);
        if (kind == kExprEmpty) return;
        flags |= given;
        if (kind == kExprTrue)
            flags |= value;
        else if (kind == kExprFalse)
            flags &= ~value;
    };
    apply(bind->required, kBindRequiredGiven, kBindRequired);
    apply(bind->readonly, kBindReadOnlyGiven, kBindReadOnly);
    apply(bind->relevant, kBindRelevantGiven, kBindRelevant);
}

void BINDSTATE::ForEachChildState(
    const std::function<void(BINDSTATE* child, BINDSTATE* parent)>& visit) {
    if (!stateNode) return;
    // Collected first: a callback may delete states (never nodes).
    std::vector<BINDSTATE*> children;
    // For an element this list also contains its own "__DIS" attribute, whose value is the id of
    // this very state. The node comparison in GetBindState rejects it; without that the state
    // would be its own child and the deep walks would never end.
    for (const IXMLDOMNodePtr& attribute : AttributeNodes(stateNode))
        if (BINDSTATE* child = GetBindState(attribute)) children.push_back(child);
    for (IXMLDOMNodePtr child = FirstChildNode(stateNode); child; child = NextSiblingNode(child))
        if (BINDSTATE* state = GetBindState(child)) children.push_back(state);
    for (BINDSTATE* child : children)
        visit(child, this);
}

void BINDSTATE::SetReadOnlyDeep(bool on) {
    SetReadOnlyBelow(this, on);
}

void BINDSTATE::DeleteDeep() {
    // Children first: once this state is deleted its stateNode is empty and the states below could
    // no longer be reached from it.
    ForEachChildState([](BINDSTATE* child, BINDSTATE*) { child->DeleteDeep(); });
    BindStateTable::Delete(id);
}

void BINDSTATE::DeleteByValue(IXMLDOMNode* node) {
    if (node == nullptr) return;
    if (BINDSTATE* state = GetBindState(node)) BindStateTable::Delete(state->id);
}

void ReleaseSubtreeStates(IXMLDOMNode* stateNode) {
    if (stateNode == nullptr) return;
    if (NodeType(stateNode) == NODE_ELEMENT) ReleaseElementStates(stateNode);
}

// ----- controls

BINDSTATE* GetControlBindState(FORMELEMENT* control, bool create) {
    DOC* doc = control != nullptr ? control->Document() : nullptr;
    if (doc == nullptr || doc->dataModel == nullptr) return nullptr;
    const std::u16string path = control->GetDataXPath(false);
    // The data name picks the binding that primes a new state; the path alone decides which node
    // is meant.
    return create ? doc->FindOrCreateBindState(control->GetDataName(), path)
                  : doc->FindBindState(path);
}

IXMLDOMNodePtr FormControlDataNode(FORMELEMENT* control) {
    DOC* doc = control != nullptr ? control->Document() : nullptr;
    if (doc == nullptr || doc->dataModel == nullptr) return nullptr;
    const std::u16string path = control->GetDataXPath(false);
    IXMLDOMElementPtr root = doc->dataModel->StateRoot();
    return root && !path.empty() ? SelectDataNode(root, path) : nullptr;
}

BINDSTATE* DOC::FindBindState(const std::u16string& path) {
    if (dataModel == nullptr || path.empty()) return nullptr;
    IXMLDOMElementPtr root = dataModel->StateRoot();
    IXMLDOMNodePtr node = root ? SelectDataNode(root, path) : nullptr;
    return node ? GetBindState(node) : nullptr;
}

BINDSTATE* DOC::FindOrCreateBindState(const std::u16string& id, const std::u16string& path) {
    if (dataModel == nullptr || path.empty()) return nullptr;
    IXMLDOMElementPtr root = dataModel->StateRoot();
    if (!root) return nullptr;
    // A node that already exists answers the state it holds, which may be none. Only when the path
    // selects nothing is the node made, given a state and primed from the binding with this id.
    if (IXMLDOMNodePtr node = SelectDataNode(root, path)) return GetBindState(node);
    IXMLDOMNodePtr made = CreateDataPath(dataModel->stateDom, path);
    if (!made) return nullptr;
    BINDSTATE* state = SetBindState(made, false);
    if (state != nullptr) state->InitFromBind(dataModel->FindBindById(id));
    return state;
}

bool ShowFieldState(DOC* doc, FORMELEMENT* control, BINDSTATE* state) {
    if (control == nullptr || state == nullptr) return false;
    IXMLDOMElement* element = control->Element();
    // The "changed" bits decide what is written: a state without them touches no attribute and
    // merely stops being pending. An error bit that is off writes an empty text, which takes the
    // old message off the control.
    if (state->flags & kBindErrorChanged) {
        PutFieldAttribute(doc, element, u"formVrnerror",
                          (state->flags & kBindError) ? state->errorText : std::u16string());
        state->flags &= ~kBindErrorChanged;
    }
    if (state->flags & kBindRequiredChanged) {
        PutFieldAttribute(doc, element, u"formVrnpriority",
                          (state->flags & kBindRequired) ? u"required" : u"");
        state->flags &= ~kBindRequiredChanged;
    }
    state->flags &= ~kBindRefreshPending;
    return true;
}

bool DOC::RefreshFieldState(FORMELEMENT* control) {
    if (control == nullptr) return false;
    PostDebugText((u"refresh: " + control->GetDataName()).c_str(), 1);
    return ShowFieldState(this, control, GetControlBindState(control, true));
}

// ----- what the field editors ask

namespace FieldEditorState {

bool IsValueValid(FORMELEMENT* control) {
    const BINDSTATE* state = control != nullptr ? GetControlBindState(control, false) : nullptr;
    // The two questions treat a missing state in opposite ways: here it counts as valid, while
    // BindStateFlag answers true for it, the same as for read-only.
    return state == nullptr || (state->flags & kBindError) == 0;
}

bool BindStateFlag(DOC* doc, FORMELEMENT* control) {
    if (doc == nullptr || !doc->HasDataModel()) return false;
    const BINDSTATE* state = control != nullptr ? GetControlBindState(control, true) : nullptr;
    return state == nullptr || (state->flags & kBindReadOnly) != 0;
}

void NotifyBindingChanged(DOC* doc, FORMELEMENT* control) {
    if (doc != nullptr && control != nullptr) doc->RefreshFieldState(control);
}

void SetEditState(DOC* doc, IXMLDOMElement* field, bool) {
    // With a data model this attribute is written from the error bits by ShowFieldState, so it is
    // left alone here.
    if (doc != nullptr && field != nullptr && !doc->HasDataModel())
        PutFieldAttribute(doc, field, u"formVrnerror", u"");
}

} // namespace FieldEditorState
