// The small objects a document hands its host for the parts of a form (data items,
// submissions, binds, enumerations, form elements and lists) all rest on the same base:
// their storage comes from pools their document keeps, sized from each class, and they
// reach the document only while it lives. The pools outlive the document as long as any
// object is held, so releasing an object late never touches freed memory; once the
// document is gone every operation answers RPC_E_DISCONNECTED with error info.
//
// A form object class derives from FormObject<Interface>, is made with
// `new (document) Class(document, ...)` (null when memory runs out or the document has no
// pools), and starts each operation with
//     DOC* doc = nullptr;
//     if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
// It overrides DocumentGone to drop the DOM nodes it holds.
#pragma once

#include "core/automation/base.h"
#include "core/foundation/arena.h"
#include "platform/msxml.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DOC;
class _DocumentI;
class FormObjectBase;

// The pools and the list of live form objects of one document. Counted: the document
// holds one reference until it is destroyed, each object's storage one more.
class FormObjectPools {
public:
    // Pools for the document, with the document's reference; null when memory runs out.
    static FormObjectPools* Create(_DocumentI* document);
    FormObjectPools(const FormObjectPools&) = delete;
    FormObjectPools& operator=(const FormObjectPools&) = delete;

    // The document while it lives, else null.
    _DocumentI* Document() const { return document_; }

    // Storage of `size` bytes from the pool of that size (made on first use; objects of
    // one class share one); null when memory runs out. Free gives it back.
    void* Alloc(size_t size);
    void Free(void* storage, size_t size);

    // The document is being destroyed: every live object drops what it holds of the
    // document, objects answer disconnected from now on, and the document's reference
    // goes (the pools stay while any object's storage is held).
    void DocumentGone();

    void AddRef() { ++count_; }
    void Release();

    // How many objects of this document live, and how many chunks the pools' arena
    // holds: what a host's walk leaves behind, for checks and benchmarks.
    size_t LiveObjects() const;
    DWORD ArenaChunks() const { return arena_.ChunkCount(); }

private:
    friend class FormObjectBase;
    explicit FormObjectPools(_DocumentI* document) : document_(document) {}
    ~FormObjectPools() = default;

    void Attach(FormObjectBase* object);
    void Detach(FormObjectBase* object);

    _DocumentI* document_;
    ULONG count_ = 1;
    ARENA arena_;
    std::vector<std::pair<size_t, std::unique_ptr<FIXEDPOOL>>> pools_;
    FormObjectBase* first_ = nullptr; // the live objects, linked through their members
};

// The storage and document link of a form object.
class FormObjectBase {
public:
    // Storage from the document's pools; null when the document has none or memory runs
    // out (the object is then not constructed). Plain `new` is not available.
    static void* operator new(size_t size, _DocumentI* document) noexcept;
    static void operator delete(void* storage, _DocumentI* document) noexcept;
    static void operator delete(void* storage) noexcept;
    static void* operator new(size_t size) = delete;

    FormObjectBase(const FormObjectBase&) = delete;
    FormObjectBase& operator=(const FormObjectBase&) = delete;

protected:
    explicit FormObjectBase(_DocumentI* document);
    virtual ~FormObjectBase();

    // The document while it lives (null once it is gone), and its form.
    _DocumentI* Document() const { return pools_ != nullptr ? pools_->Document() : nullptr; }
    DOC* Doc() const;

    // Called once while the document is being destroyed: drop every reference into its
    // DOM. The object stays alive for its clients and answers disconnected.
    virtual void DocumentGone() {}

private:
    friend class FormObjectPools;

    FormObjectPools* pools_ = nullptr;
    FormObjectBase* previous_ = nullptr;
    FormObjectBase* next_ = nullptr;
};

// A new string with the text into out (nothing when out is null); E_OUTOFMEMORY when it
// cannot be made.
HRESULT AnswerText(const std::u16string& text, BSTR* out);
// The text of a BSTR (empty for null).
std::u16string TextOf(BSTR text);

// The error texts every form object answers with.
const OLECHAR* DisconnectedText();
const OLECHAR* RefusedEditText();

// IUnknown, IDispatch and the document link of a form object implementing interface I.
// initialCount: 1 for objects whose receiver takes the first reference at creation, 0 for
// those whose handing-out adds it.
template <class I> class FormObject : public CDispatch<I>, public FormObjectBase {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }

protected:
    FormObject(_DocumentI* document, ULONG initialCount)
        : FormObjectBase(document), count_(initialCount) {}
    ~FormObject() override = default;

    // S_OK with the live document's form in doc; else RPC_E_DISCONNECTED with error info.
    HRESULT Reach(DOC*& doc) const {
        doc = Doc();
        return doc != nullptr ? S_OK : this->Error(RPC_E_DISCONNECTED, DisconnectedText());
    }
    // S_OK when the document accepts edits; else E_ACCESSDENIED with error info, as every
    // edit of a locked document is refused.
    HRESULT CheckEditable(DOC* doc) const;
    // Reach and CheckEditable, then E_UNEXPECTED with error info when the node the object
    // changes is no longer part of the form or its data (a change to it could be neither
    // counted nor undone).
    HRESULT ReachForEdit(DOC*& doc, IXMLDOMNode* node) const;
    // The text of the node's attribute (empty when absent) as a new string into out.
    HRESULT AnswerAttribute(IXMLDOMNode* node, const WCHAR* name, BSTR* out) const;
    // Writes the node's attribute as one undo step described by the string key (refused
    // as ReachForEdit refuses).
    HRESULT WriteAttribute(IXMLDOMNode* node, const WCHAR* name, const std::u16string& value,
                           const char* key);

private:
    ULONG count_;
};

// Whether the document accepts edits (neither read-only nor locked).
bool DocumentAcceptsEdits(DOC* doc);
// Whether the node stands in the form's DOM or in its data model's instance.
bool IsNodeOfForm(DOC* doc, IXMLDOMNode* node);
const OLECHAR* NodeGoneText();

template <class I> HRESULT FormObject<I>::CheckEditable(DOC* doc) const {
    return DocumentAcceptsEdits(doc) ? S_OK : this->Error(E_ACCESSDENIED, RefusedEditText());
}

// The text of an attribute of an element node (empty when absent).
std::u16string AttributeValue(IXMLDOMNode* node, const WCHAR* name);
// Sets (a value) or removes (none) an attribute of an element of the form or its data as
// one undo step described by the string key; false when nothing changed.
bool RecordAttributeChange(DOC* doc, IXMLDOMNode* element, const std::u16string& name,
                           std::optional<std::u16string> value, const char* key);

template <class I>
HRESULT FormObject<I>::AnswerAttribute(IXMLDOMNode* node, const WCHAR* name, BSTR* out) const {
    DOC* doc = nullptr;
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    return AnswerText(AttributeValue(node, name), out);
}

template <class I>
HRESULT FormObject<I>::WriteAttribute(IXMLDOMNode* node, const WCHAR* name,
                                      const std::u16string& value, const char* key) {
    DOC* doc = nullptr;
    if (HRESULT hr = ReachForEdit(doc, node); hr != S_OK) return hr;
    RecordAttributeChange(doc, node, name, value, key);
    return S_OK;
}

template <class I> HRESULT FormObject<I>::ReachForEdit(DOC*& doc, IXMLDOMNode* node) const {
    if (HRESULT hr = Reach(doc); hr != S_OK) return hr;
    if (HRESULT hr = CheckEditable(doc); hr != S_OK) return hr;
    return IsNodeOfForm(doc, node) ? S_OK : this->Error(E_UNEXPECTED, NodeGoneText());
}

// The object of this core's class C behind an interface (borrowed; null for an object of
// another implementation). C answers QueryInterface for its C::kClassIid with itself.
template <class C> C* OwnObject(IUnknown* unknown) {
    void* found = nullptr;
    if (unknown == nullptr || FAILED(unknown->QueryInterface(C::kClassIid, &found)) || !found)
        return nullptr;
    C* object = static_cast<C*>(found);
    object->Release();
    return object;
}

// ----- small COM services of the document objects

// True for VT_EMPTY, VT_NULL and a text of length 0 (defined with the document's element
// helpers, core/document/elements.h).
bool IsEmptyVariant(const VARIANT& value);
// Writes a COM error (its code, the code's meaning, its source and description) to the
// standard output (defined with the XML layer's error reporting, core/document/xmlerrors.h).
void DumpComError(const _com_error& error);
// The text DumpComError writes.
std::u16string ComErrorText(const _com_error& error);
