// XSLT templates and processors: parameters of every kind, extension objects called
// through IDispatch, a start mode, output to a document or a text.
#include "platform/msxml/nodeimpl.h"
#include "platform/msxml/xsltcore.h"

using namespace msxml_core;

namespace msxml_impl {

namespace {

// The value of a numeric VARIANT (any integer or floating kind, also by reference).
bool NumberOf(const VARIANT& value, double* number) {
    // Strings and Booleans are left out on purpose of the list: VT_BSTR "12" stays a string for
    // the caller, and VARIANT_TRUE would otherwise convert to -1. An array keeps its VT_ARRAY bit
    // through the mask and so ends in the default branch.
    switch (value.vt & ~VT_BYREF) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DECIMAL:
    case VT_CY:
        break;
    default:
        return false;
    }
    VARIANT d;
    VariantInit(&d);
    // VariantChangeType also follows a by-reference value, so a VT_I4 of 7 and a VT_I4|VT_BYREF
    // pointing at 7 both give 7.0. The output is written only on success, and a VT_R8 result owns
    // nothing that would need clearing.
    if (FAILED(VariantChangeType(&d, const_cast<VARIANT*>(&value), 0, VT_R8))) return false;
    *number = d.dblVal;
    return true;
}

// Emptying the vector after the releases lets the same vector be passed again without releasing a
// reference twice.
void ReleaseAll(std::vector<IUnknown*>& refs) {
    for (IUnknown* r : refs)
        r->Release();
    refs.clear();
}

// The nodes a VARIANT stands for: a node, a document, or a node list. References to the
// node objects are kept in holders so that the nodes live through the transformation.
bool NodesOf(IUnknown* object, std::vector<xmlNodePtr>* nodes, std::vector<IUnknown*>* holders) {
    // A single node or document is tried before the list interface. A namespace declaration has no
    // xmlNode of its own to offer here, so the element that owns it stands in for it.
    if (NodeBase* n = Internals(object)) {
        object->AddRef();
        holders->push_back(object);
        nodes->push_back(n->IsDeclaration() ? n->declarationOwner() : n->node());
        return true;
    }
    IXMLDOMNodeList* list = nullptr;
    // An object that is neither a node nor a list returns false with both vectors untouched, so
    // the caller has nothing to undo.
    if (FAILED(object->QueryInterface(IXMLDOMNodeList::iid, reinterpret_cast<void**>(&list))))
        return false;
    LONG length = 0;
    list->get_length(&length);
    for (LONG i = 0; i < length; ++i) {
        IXMLDOMNode* item = nullptr;
        if (list->get_item(i, &item) == S_OK && item) {
            if (NodeBase* n = Internals(item)) {
                // The reference that get_item returned moves into holders, hence no AddRef here;
                // items that are not nodes of this implementation are released below and skipped.
                // An empty list still returns true, with no nodes.
                holders->push_back(item);
                nodes->push_back(n->IsDeclaration() ? n->declarationOwner() : n->node());
                continue;
            }
            item->Release();
        }
    }
    list->Release();
    return true;
}

// An automation object whose methods a style sheet calls through its namespace.
class DispatchObject : public ExtensionObject {
public:
    // The pointer is borrowed, without AddRef: Processor::objects_ holds the reference, and
    // adapters exist only during one transform call.
    explicit DispatchObject(IDispatch* object) : object_(object) {}
    // Node objects returned by the methods are released only here, so nodes handed to the style
    // sheet stay valid until the whole transformation is over, not just until the call returns.
    ~DispatchObject() override { ReleaseAll(held_); }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // Looks the method up by name, turns the arguments into VARIANTs, invokes it and converts the
    // answer back. A false return always comes with a message in error.
    bool Call(const std::string& method, const std::vector<XValue>& args, XValue* result,
              std::string* error) override {
        std::u16string name = ToUtf16(method);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(object_->GetIDsOfNames(IID_NULL_REF(), names, 1, 0, &id))) {
            *error = "The object added to the processor has no method " + method + ".";
            return false;
        }
        std::vector<VARIANT> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            // IDispatch expects arguments in reverse order: with three arguments, args[0] goes to
            // values[2] and args[2] to values[0].
            VARIANT& v = values[args.size() - 1 - i];
            VariantInit(&v);
            const XValue& a = args[i];
            switch (a.kind) {
            case XValue::Number:
                v.vt = VT_R8;
                v.dblVal = a.number;
                break;
            case XValue::Boolean:
                v.vt = VT_BOOL;
                v.boolVal = a.boolean ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            case XValue::Nodes: {
                std::vector<IXMLDOMNode*> wrapped;
                for (xmlNodePtr n : a.nodes) {
                    // Only nodes whose document has a DocCore can be wrapped as node objects. A
                    // node without one leaves wrapped shorter than a.nodes, which the size
                    // comparison below detects.
                    if (DocCore* core = CoreOf(n->doc)) wrapped.push_back(Wrap(core, n));
                }
                // All or nothing: one node that cannot be wrapped sends the argument down the text
                // path, after the wrappers already made are released. An empty node-set compares 0
                // with 0 and passes as an empty list.
                if (wrapped.size() == a.nodes.size()) {
                    v.vt = VT_DISPATCH;
                    v.pdispVal = NewStaticList(std::move(wrapped));
                    break;
                }
                for (IXMLDOMNode* w : wrapped)
                    w->Release();
                // Nodes of a temporary tree pass as their string value.
                std::string text = a.nodes.empty() ? "" : NodeText(a.nodes.front(), true);
                v.vt = VT_BSTR;
                v.bstrVal = MakeBstr(text);
                break;
            }
            default:
                v.vt = VT_BSTR;
                v.bstrVal = MakeBstr(a.text);
            }
        }
        DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
        VARIANT out;
        VariantInit(&out);
        EXCEPINFO info{};
        HRESULT hr =
            object_->Invoke(id, IID_NULL_REF(), 0, DISPATCH_METHOD, &params, &out, &info, nullptr);
        // The arguments are this side's property under the IDispatch rules; clearing frees the
        // strings and releases the node lists, whether or not the call succeeded.
        for (VARIANT& v : values)
            VariantClear(&v);
        if (FAILED(hr)) {
            *error = "The method " + method + " of an added object failed";
            // The description must be copied into the message before the strings of the EXCEPINFO,
            // which the caller of Invoke has to free, are released. SysFreeString accepts null for
            // those left unset.
            if (info.bstrDescription) *error += ": " + FromBstr(info.bstrDescription);
            *error += ".";
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrHelpFile);
            return false;
        }
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrHelpFile);
        // Convert has to run before out is cleared, since it reads the returned object or string.
        // For nodes it takes references of its own, which outlast the clearing.
        Convert(out, result);
        VariantClear(&out);
        return true;
    }

private:
    static const IID& IID_NULL_REF() {
        static const IID none{};
        return none;
    }
    // Picks the XPath type for a returned value: empty and null become a string, then Boolean,
    // number and nodes are tried in turn, and whatever is left becomes text.
    void Convert(const VARIANT& out, XValue* result) {
        switch (out.vt) {
        case VT_EMPTY:
        case VT_NULL:
            result->kind = XValue::String;
            return;
        case VT_BOOL:
            result->kind = XValue::Boolean;
            result->boolean = out.boolVal != VARIANT_FALSE;
            return;
        default:
            break;
        }
        if (NumberOf(out, &result->number)) {
            result->kind = XValue::Number;
            return;
        }
        if (IUnknown* object = VariantObject(out)) {
            std::vector<IUnknown*> holders;
            if (NodesOf(object, &result->nodes, &holders)) {
                result->kind = XValue::Nodes;
                // The references pass from the local vector to held_, so the local one is dropped
                // without releasing them.
                held_.insert(held_.end(), holders.begin(), holders.end());
                return;
            }
        }
        result->kind = XValue::String;
        VariantText(out, &result->text);
    }

    IDispatch* object_;
    std::vector<IUnknown*> held_;
};

class Processor;

// Holds a compiled style sheet and the settings of its document, from which each new processor
// takes a copy. Compilation happens when the style sheet is set, not per processor or
// transformation.
class Template : public SimpleObject<IXSLTemplate> {
public:
    ~Template() override {
        if (stylesheet_) stylesheet_->Release();
    }
    HRESULT putref_stylesheet(IXMLDOMNode* stylesheet) override {
        NodeBase* sheet = Internals(stylesheet);
        if (!sheet || sheet->IsDeclaration())
            return Fail(E_INVALIDARG, "The style sheet must be a document or an element.");
        std::string error;
        std::shared_ptr<CompiledStylesheet> compiled;
        bool allowDocumentFunction = false;
        std::optional<std::string> localFolder;
        {
            // The lock covers both the compilation and the reading of the settings, so the copied
            // settings belong to the same moment as the tree that was compiled.
            Lock lock(sheet->core()->mutex);
            // The style sheet document's "LocalReadFolder" and "AllowDocumentFunction".
            localFolder = sheet->core()->settings.localReadFolder;
            compiled = CompiledStylesheet::Compile(sheet->node(), &error, localFolder);
            allowDocumentFunction = sheet->core()->settings.allowDocumentFunction;
        }
        // Members change only after a successful compilation: a style sheet that fails leaves the
        // earlier one, with its settings, in use.
        if (!compiled) return Fail(E_FAIL, error);
        // AddRef comes before Release because the new style sheet may be the object already held,
        // whose last reference could otherwise go.
        stylesheet->AddRef();
        if (stylesheet_) stylesheet_->Release();
        stylesheet_ = stylesheet;
        compiled_ = compiled;
        allowDocumentFunction_ = allowDocumentFunction;
        localFolder_ = localFolder;
        return S_OK;
    }
    HRESULT get_stylesheet(IXMLDOMNode** stylesheet) override {
        if (!stylesheet) return E_POINTER;
        *stylesheet = stylesheet_;
        // The caller gets its own reference; with no style sheet set the result is a null pointer
        // and S_FALSE.
        if (stylesheet_) stylesheet_->AddRef();
        return stylesheet_ ? S_OK : S_FALSE;
    }
    // Defined after Processor, because it constructs one, while Processor's constructor in turn
    // reads the members of this class.
    HRESULT createProcessor(IXSLProcessor** processor) override;

    // Null until a style sheet has compiled, which is what createProcessor checks. Shared
    // ownership lets existing processors go on with their compiled sheet after the template is
    // given another.
    std::shared_ptr<CompiledStylesheet> compiled_;
    bool allowDocumentFunction_ = false;
    std::optional<std::string> localFolder_;
    IXMLDOMNode* stylesheet_ = nullptr;
};

// One configured run of a style sheet: input, output, start mode, parameters and objects are
// collected by the setters and read by transform, which can be called repeatedly with them.
class Processor : public SimpleObject<IXSLProcessor> {
public:
    explicit Processor(Template* owner)
        : owner_(owner), compiled_(owner->compiled_),
          allowDocumentFunction_(owner->allowDocumentFunction_), localFolder_(owner->localFolder_) {
        // The reference keeps the template alive for get_ownerTemplate and get_stylesheet, even if
        // the client has released it.
        owner_->AddRef();
        VariantInit(&input_);
    }
    ~Processor() override {
        VariantClear(&input_);
        ClearOutput();
        // Neither Parameter nor Object releases its raw pointers when destroyed, so this has to be
        // done by hand before the vectors go.
        for (auto& p : parameters_)
            ReleaseAll(p.holders);
        for (auto& o : objects_)
            o.object->Release();
        owner_->Release();
    }

    HRESULT put_input(VARIANT input) override {
        // The check precedes the clearing, so a rejected value leaves the former input in place.
        IUnknown* object = VariantObject(input);
        if (!object || !Internals(object))
            return Fail(E_INVALIDARG, "The input of the processor must be a node or a document.");
        VariantClear(&input_);
        return VariantCopy(&input_, &input);
    }
    HRESULT get_input(VARIANT* input) override {
        if (!input) return E_POINTER;
        VariantInit(input);
        return VariantCopy(input, &input_);
    }
    HRESULT get_ownerTemplate(IXSLTemplate** owner) override {
        if (!owner) return E_POINTER;
        owner_->AddRef();
        *owner = owner_;
        return S_OK;
    }
    HRESULT setStartMode(BSTR mode, BSTR namespaceURI) override {
        // The mode is only stored here; transform looks it up in the style sheet, so an unsuitable
        // mode is reported there. While the mode is empty, the URI has no effect.
        mode_ = FromBstr(mode);
        modeUri_ = FromBstr(namespaceURI);
        return S_OK;
    }
    HRESULT get_startMode(BSTR* mode) override {
        if (!mode) return E_POINTER;
        *mode = MakeBstr(mode_);
        return S_OK;
    }
    HRESULT get_startModeURI(BSTR* uri) override {
        if (!uri) return E_POINTER;
        *uri = MakeBstr(modeUri_);
        return S_OK;
    }
    HRESULT put_output(VARIANT output) override {
        IUnknown* object = VariantObject(output);
        // A value without an object, such as VT_EMPTY, is accepted and switches the processor back
        // to text output.
        if (object) {
            NodeBase* target = Internals(object);
            if (!target || target->IsDeclaration() || target->node()->type != XML_DOCUMENT_NODE)
                return Fail(E_INVALIDARG, "The output of the processor must be a document.");
        }
        ClearOutput();
        if (object) {
            object->AddRef();
            output_ = object;
        }
        return S_OK;
    }
    HRESULT get_output(VARIANT* output) override {
        if (!output) return E_POINTER;
        VariantInit(output);
        if (output_) {
            IDispatch* d = nullptr;
            // QueryInterface already adds the reference that the caller will release by clearing
            // the VARIANT.
            output_->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&d));
            output->vt = VT_DISPATCH;
            output->pdispVal = d;
            return S_OK;
        }
        output->vt = VT_BSTR;
        // This is the text of the last successful transformation without an output document; it is
        // empty before the first one and after reset.
        output->bstrVal = MakeBstr(text_);
        return S_OK;
    }
    // Builds a request from the stored settings, runs it and delivers the result to the output
    // document or to text_. Every failure returns before state_ is set, so the state and the text
    // of an earlier success remain.
    HRESULT transform(VARIANT_BOOL* done) override {
        if (done) *done = VARIANT_FALSE;
        NodeBase* input = Internals(VariantObject(input_));
        if (!input) return Fail(E_FAIL, "The processor has no input.");
        if (!compiled_) return Fail(E_FAIL, "The template has no style sheet.");
        std::string error;
        XsltRequest request;
        request.reads.allowDocumentFunction = allowDocumentFunction_;
        request.reads.localFolder = localFolder_;
        // Without a mode the template's compiled sheet is used directly; otherwise WithStartMode
        // supplies the sheet for this run, and null means failure, with the reason in error.
        request.stylesheet =
            mode_.empty() ? compiled_ : compiled_->WithStartMode(mode_, modeUri_, &error);
        if (!request.stylesheet) return Fail(E_FAIL, error);
        // The request holds plain pointers to the adapters, so this vector owns them and must
        // outlive RunTransform.
        std::vector<std::unique_ptr<DispatchObject>> adapters;
        for (auto& o : objects_) {
            adapters.push_back(std::make_unique<DispatchObject>(o.object));
            request.objects.emplace_back(o.ns, adapters.back().get());
        }
        for (auto& p : parameters_)
            request.parameters.push_back({p.name, p.ns, p.value});
        XsltResult result;
        {
            // The input document stays locked while its tree is read. The block ends the lock
            // before the result is put into the output document.
            Lock lock(input->core()->mutex);
            request.input = input->IsDeclaration() ? input->declarationOwner() : input->node();
            // The second argument tells whether a document is wanted as the result rather than
            // text, matching the branch on output_ below.
            result = RunTransform(request, output_ != nullptr);
        }
        if (!result.error.empty()) return Fail(E_FAIL, result.error);
        if (output_) {
            HRESULT hr = ReplaceDocumentTree(output_, result.document);
            if (FAILED(hr)) return hr;
        } else {
            text_ = result.text;
        }
        state_ = 4;
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    // Drops only the text and the state; input, output document, start mode, parameters and
    // objects stay for the next transform.
    HRESULT reset() override {
        text_.clear();
        state_ = 0;
        return S_OK;
    }
    HRESULT get_readyState(LONG* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    HRESULT addParameter(BSTR baseName, VARIANT parameter, BSTR namespaceURI) override {
        Parameter p;
        p.name = FromBstr(baseName);
        p.ns = FromBstr(namespaceURI);
        if (p.name.empty()) return Fail(E_INVALIDARG, "A parameter needs a name.");
        const VARIANT* v = &parameter;
        // Script engines may pass a variable as a reference to another VARIANT; one such level is
        // unwrapped, so that the type tests see the real value.
        if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
        // Numbers go first. What NumberOf refuses, including Booleans and numeric strings, is
        // sorted by type in the switch.
        if (NumberOf(*v, &p.value.number)) {
            p.value.kind = XValue::Number;
        } else
            switch (v->vt & ~VT_BYREF) {
            case VT_BOOL:
                p.value.kind = XValue::Boolean;
                p.value.boolean = (v->vt & VT_BYREF ? *v->pboolVal : v->boolVal) != VARIANT_FALSE;
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH: {
                IUnknown* object = VariantObject(*v);
                p.value.kind = XValue::Nodes;
                // A null object pointer is no error: it passes as an empty node-set.
                if (object && !NodesOf(object, &p.value.nodes, &p.holders))
                    return Fail(E_INVALIDARG, "A parameter object must be a node or a node list.");
                break;
            }
            case VT_EMPTY:
            case VT_NULL:
                p.value.kind = XValue::String;
                break;
            default:
                p.value.kind = XValue::String;
                if (!VariantText(*v, &p.value.text))
                    return Fail(E_INVALIDARG,
                                "The parameter value has a type that cannot be passed.");
            }
        for (auto& existing : parameters_) {
            // Name and namespace together identify a parameter, so adding it again replaces the
            // value instead of creating a duplicate.
            if (existing.name == p.name && existing.ns == p.ns) {
                // The assignment below would overwrite the old holders without releasing them, so
                // they are released first.
                ReleaseAll(existing.holders);
                existing = std::move(p);
                return S_OK;
            }
        }
        parameters_.push_back(std::move(p));
        return S_OK;
    }
    HRESULT addObject(IDispatch* object, BSTR namespaceURI) override {
        std::string ns = FromBstr(namespaceURI);
        if (!object || ns.empty()) return Fail(E_INVALIDARG, "An object needs a namespace URI.");
        // Taken before the search, so that adding the same object again under its namespace is
        // harmless: the count goes up by one here and down by one at the Release below, leaving
        // the single stored reference.
        object->AddRef();
        for (auto& o : objects_) {
            // Each namespace has one object, since the style sheet finds it by namespace alone; a
            // second object replaces the first.
            if (o.ns == ns) {
                o.object->Release();
                o.object = object;
                return S_OK;
            }
        }
        objects_.push_back({ns, object});
        return S_OK;
    }
    HRESULT get_stylesheet(IXMLDOMNode** stylesheet) override {
        return owner_->get_stylesheet(stylesheet);
    }

private:
    // The node pointers in value are valid only as long as holders keeps the node objects alive,
    // so the two must be replaced or dropped together.
    struct Parameter {
        std::string name;
        std::string ns;
        XValue value;
        std::vector<IUnknown*> holders;
    };
    struct Object {
        std::string ns;
        // An owned reference, released on replacement or by the processor's destructor.
        IDispatch* object;
    };
    void ClearOutput() {
        if (output_) output_->Release();
        // Set to null so that a later call, such as the one in the destructor, does not release
        // the object again.
        output_ = nullptr;
    }

    Template* owner_;
    std::shared_ptr<CompiledStylesheet> compiled_;
    bool allowDocumentFunction_;
    std::optional<std::string> localFolder_;
    VARIANT input_;
    // Null means text output; otherwise an owned reference to a document, checked in put_output.
    IUnknown* output_ = nullptr;
    std::string text_;
    std::string mode_, modeUri_;
    // Takes two values: 0 at the start and after reset, 4 after a successful transform.
    LONG state_ = 0;
    std::vector<Parameter> parameters_;
    std::vector<Object> objects_;
};

HRESULT Template::createProcessor(IXSLProcessor** processor) {
    if (!processor) return E_POINTER;
    *processor = nullptr;
    // Refusing here means that a processor starts with a compiled style sheet to copy.
    if (!compiled_) return Fail(E_FAIL, "The template has no style sheet.");
    *processor = new Processor(this);
    return S_OK;
}

} // namespace

} // namespace msxml_impl

HRESULT CreateXSLTemplate40(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* made = new msxml_impl::Template();
    // QueryInterface adds the caller's reference, and the Release after it drops the one from
    // creation. If the interface is not supported, that Release destroys the object and the caller
    // gets the error code.
    HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}
