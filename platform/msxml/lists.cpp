// Node lists (live child lists, fixed lists), XPath selections and parse errors.
#include "platform/msxml/nodeimpl.h"

using namespace msxml_core;

namespace msxml_impl {

namespace {

// Shares the cursor of the list classes: nextNode asks the derived get_item for the entry at
// position_, so a list that reads its entries live and one that holds them step alike. position_
// is the index of the next entry to hand out.
template <class I> class ListBase : public SimpleObject<I> {
public:
    HRESULT nextNode(IXMLDOMNode** next) override {
        if (!next) return E_POINTER;
        // get_item sets *next to null past the end, so the cursor stays where it is there, and a
        // child appended later to a live list is still found.
        HRESULT hr = this->get_item(position_, next);
        if (*next) ++position_;
        return hr;
    }
    HRESULT reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override {
        if (enumerator) *enumerator = nullptr;
        return E_NOTIMPL;
    }

protected:
    LONG position_ = 0;
};

// The children of a node, read at every call.
class ChildList : public ListBase<IXMLDOMNodeList> {
public:
    // base_ is a borrowed pointer into the parent object; the reference on parent_ is what keeps
    // it valid.
    explicit ChildList(IXMLDOMNode* parent) : parent_(parent), base_(Internals(parent)) {
        parent_->AddRef();
    }
    ~ChildList() override { parent_->Release(); }

    HRESULT get_item(LONG index, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        Lock lock(base_->core()->mutex);
        if (index < 0 || base_->IsDeclaration()) return S_FALSE;
        // Walks the sibling chain from its start: index 2 counts down 2, 1, 0 and stops at the
        // third child. Edits shift the positions: with children a, b, c, once nextNode gave a,
        // removing a makes index 1 mean c.
        for (xmlNodePtr c = First(); c; c = c->next) {
            if (index-- == 0) {
                *item = Wrap(base_->core(), c);
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        Lock lock(base_->core()->mutex);
        LONG n = 0;
        if (!base_->IsDeclaration()) {
            for (xmlNodePtr c = First(); c; c = c->next)
                ++n;
        }
        *length = n;
        return S_OK;
    }

private:
    // libxml2 points the children of an entity reference at the entity's declaration, which is not
    // content of this place in the tree, so such a node counts as empty.
    xmlNodePtr First() const {
        xmlNodePtr n = base_->node();
        return n->type == XML_ENTITY_REF_NODE ? nullptr : n->children;
    }
    IXMLDOMNode* parent_;
    NodeBase* base_;
};

// A fixed list of node references.
template <class I> class FixedList : public ListBase<I> {
public:
    ~FixedList() override { Clear(); }

    HRESULT get_item(LONG index, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
        *item = nodes_[index];
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(nodes_.size());
        return S_OK;
    }

protected:
    // The list owns one reference per entry: entries are put in together with that reference, and
    // it is given up here.
    void Clear() {
        for (IXMLDOMNode* n : nodes_)
            n->Release();
        nodes_.clear();
    }
    std::vector<IXMLDOMNode*> nodes_;
};

class StaticList : public FixedList<IXMLDOMNodeList> {
public:
    // Takes over the references the caller holds and adds none, so the caller must not release
    // them.
    explicit StaticList(std::vector<IXMLDOMNode*> nodes) { nodes_ = std::move(nodes); }
};

// The result of selectNodes: re-evaluated when its expression or context changes.
class Selection : public FixedList<IXMLDOMSelection> {
public:
    Selection(IXMLDOMNode* context, std::string expr) : context_(context), expr_(std::move(expr)) {
        context_->AddRef();
    }
    ~Selection() override { context_->Release(); }

    // Replaces the list by a fresh result. The new nodes are found before the old list is cleared,
    // so a failed expression leaves the earlier nodes and position_ untouched.
    HRESULT Evaluate() {
        NodeBase* base = Internals(context_);
        DocCore* core = base->core();
        Lock lock(core->mutex);
        std::vector<Selected> found;
        std::string error;
        // libxml2 keeps a namespace declaration outside its node tree, so the element that carries
        // it serves as the context; a declaration without such an element cannot be searched from.
        xmlNodePtr ctx = base->IsDeclaration() ? base->declarationOwner() : base->node();
        if (!ctx) return Fail(E_FAIL, "The context node of the selection is not in a tree.");
        if (!SelectNodes(core, ctx, expr_, &found, &error)) return Fail(E_FAIL, error);
        Clear();
        nodes_.reserve(found.size());
        for (const Selected& s : found)
            nodes_.push_back(WrapSelected(core, s));
        position_ = 0;
        return S_OK;
    }

    HRESULT get_expr(BSTR* expression) override {
        if (!expression) return E_POINTER;
        *expression = MakeBstr(expr_);
        return S_OK;
    }
    HRESULT put_expr(BSTR expression) override {
        std::string previous = expr_;
        expr_ = FromBstr(expression);
        HRESULT hr = Evaluate();
        // An expression that cannot be evaluated is undone, so expr_ still matches the nodes in
        // the list.
        if (FAILED(hr)) expr_ = previous;
        return hr;
    }
    HRESULT get_context(IXMLDOMNode** context) override {
        if (!context) return E_POINTER;
        context_->AddRef();
        *context = context_;
        return S_OK;
    }
    HRESULT putref_context(IXMLDOMNode* context) override {
        if (!Internals(context))
            return Fail(E_INVALIDARG, "The context is not a node of this document model.");
        // AddRef comes before Release because context may be the present context_, whose last
        // reference could otherwise go here.
        context->AddRef();
        context_->Release();
        context_ = context;
        return Evaluate();
    }
    HRESULT peekNode(IXMLDOMNode** node) override { return get_item(position_, node); }
    HRESULT matches(IXMLDOMNode* node, IXMLDOMNode** match) override {
        if (!match) return E_POINTER;
        *match = nullptr;
        NodeBase* wanted = Internals(node);
        // Evaluating first makes the answer reflect the tree as it is now; it also sets position_
        // back to 0.
        HRESULT hr = Evaluate();
        if (FAILED(hr)) return hr;
        for (IXMLDOMNode* n : nodes_) {
            // A node has one NodeBase (see Wrap), so comparing these pointers compares nodes,
            // whichever interface pointer the caller passed.
            if (Internals(n) == wanted) {
                n->AddRef();
                *match = n;
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT removeNext(IXMLDOMNode** removed) override {
        if (removed) *removed = nullptr;
        if (position_ < 0 || static_cast<size_t>(position_) >= nodes_.size()) return S_FALSE;
        IXMLDOMNode* n = nodes_[position_];
        // position_ stays: with a, b, c and position_ 1, b goes and c moves to index 1, ready for
        // nextNode.
        nodes_.erase(nodes_.begin() + position_);
        {
            // The lock ends before n is released, since that release can drop the node's reference
            // to the core that owns this mutex. The core is asked of the node itself, as it may
            // have moved to another document since it was selected.
            Lock lock(Internals(n)->core()->mutex);
            RemoveFromParent(Internals(n));
        }
        // The list's own reference passes to the caller, or is given up here if no result is
        // wanted.
        if (removed)
            *removed = n;
        else
            n->Release();
        return S_OK;
    }
    HRESULT removeAll() override {
        for (IXMLDOMNode* n : nodes_) {
            Lock lock(Internals(n)->core()->mutex);
            RemoveFromParent(Internals(n));
        }
        Clear();
        position_ = 0;
        return S_OK;
    }
    HRESULT clone(IXMLDOMSelection** copy) override {
        if (!copy) return E_POINTER;
        // The copy takes the present nodes without a new evaluation and starts at position 0.
        auto* made = new Selection(context_, expr_);
        for (IXMLDOMNode* n : nodes_) {
            n->AddRef();
            made->nodes_.push_back(n);
        }
        *copy = made;
        return S_OK;
    }
    HRESULT getProperty(BSTR name, VARIANT* value) override {
        IXMLDOMDocument2* doc = DocumentOf(Internals(context_)->core());
        HRESULT hr = doc->getProperty(name, value);
        doc->Release();
        return hr;
    }
    HRESULT setProperty(BSTR, VARIANT) override {
        return Fail(E_NOTIMPL, "Selection properties are those of the document.");
    }

protected:
    bool Supports(REFIID riid) override {
        // IXMLDOMNodeList is named as well, because the base class tests just IXMLDOMSelection as
        // the object's own interface.
        return riid == IUnknown::iid || riid == IDispatch::iid || riid == IXMLDOMNodeList::iid ||
               riid == IXMLDOMSelection::iid;
    }

private:
    IXMLDOMNode* context_;
    std::string expr_;
};

class ParseErrorObject : public SimpleObject<IXMLDOMParseError> {
public:
    explicit ParseErrorObject(const ParseError& error) : error_(error) {}
    HRESULT get_errorCode(LONG* code) override { return Number(code, error_.errorCode); }
    HRESULT get_url(BSTR* url) override { return Text(url, error_.url); }
    HRESULT get_reason(BSTR* reason) override { return Text(reason, error_.reason); }
    HRESULT get_srcText(BSTR* text) override { return Text(text, error_.srcText); }
    HRESULT get_line(LONG* line) override { return Number(line, error_.line); }
    HRESULT get_linepos(LONG* position) override { return Number(position, error_.linepos); }
    HRESULT get_filepos(LONG* position) override { return Number(position, error_.filepos); }

private:
    static HRESULT Number(LONG* out, LONG value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    static HRESULT Text(BSTR* out, const std::string& value) {
        if (!out) return E_POINTER;
        *out = MakeBstr(value);
        return S_OK;
    }
    ParseError error_;
};

} // namespace

IXMLDOMNodeList* NewChildList(IXMLDOMNode* parent) {
    return new ChildList(parent);
}

IXMLDOMNodeList* NewStaticList(std::vector<IXMLDOMNode*> nodes) {
    return new StaticList(std::move(nodes));
}

IXMLDOMSelection* NewSelection(IXMLDOMNode* context, const std::string& expr, HRESULT* hr) {
    // The object starts with one reference, which goes to the caller. After a failed evaluation it
    // is released here, which deletes it, and *hr carries the reason.
    auto* selection = new Selection(context, expr);
    *hr = selection->Evaluate();
    if (FAILED(*hr)) {
        selection->Release();
        return nullptr;
    }
    return selection;
}

IXMLDOMParseError* NewParseError(const ParseError& error) {
    return new ParseErrorObject(error);
}

} // namespace msxml_impl
