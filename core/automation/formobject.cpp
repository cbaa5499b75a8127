// The pools and the document link of the form objects.
#include "core/automation/formobject.h"

#include "core/automation/document.h"
#include "core/automation/formundo.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/foundation/debuglog.h"
#include "platform/win32.h"

#include <cstdio>
#include <new>

namespace {

// Each piece of storage starts with the pools it came from and its size, so that the
// class-level delete, which gets only the address, can give it back.
struct StorageHeader {
    // operator new takes a reference for this pointer and operator delete gives it back, so it
    // stays valid as long as the storage does.
    FormObjectPools* pools;
    // The whole allocation, header included. It must equal the size given to Alloc, because Free
    // finds the pool by it.
    size_t size;
};

} // namespace

// ----- pools

FormObjectPools* FormObjectPools::Create(_DocumentI* document) {
    try {
        return new FormObjectPools(document);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* FormObjectPools::Alloc(size_t size) {
    try {
        // Sizes must match exactly, without rounding up: a request for 80 bytes does not take a
        // slot from a 96-byte pool but gets a pool of its own.
        for (auto& [objectSize, pool] : pools_)
            if (objectSize == size) return pool->Alloc();
        pools_.emplace_back(size, std::make_unique<FIXEDPOOL>(&arena_, size));
        return pools_.back().second->Alloc();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FormObjectPools::Free(void* storage, size_t size) {
    for (auto& [objectSize, pool] : pools_)
        if (objectSize == size) return pool->Free(storage);
}

void FormObjectPools::Attach(FormObjectBase* object) {
    object->next_ = first_;
    if (first_ != nullptr) first_->previous_ = object;
    first_ = object;
}

void FormObjectPools::Detach(FormObjectBase* object) {
    // With A, B, C linked, detaching B joins A and C, and detaching A moves first_ to B. The test
    // of first_ makes detaching an already unlinked object harmless.
    if (object->previous_ != nullptr)
        object->previous_->next_ = object->next_;
    else if (first_ == object)
        first_ = object->next_;
    if (object->next_ != nullptr) object->next_->previous_ = object->previous_;
    object->previous_ = object->next_ = nullptr;
}

void FormObjectPools::DocumentGone() {
    // A second call stops here, so the document's one reference is dropped only once.
    if (document_ == nullptr) return;
    // Objects drop their nodes while the document's DOM still stands. The list is copied
    // first: nothing an object drops may unlink another object under the walk.
    std::vector<FormObjectBase*> live;
    for (FormObjectBase* object = first_; object != nullptr; object = object->next_)
        live.push_back(object);
    // Cleared before the callbacks, so Document() already answers null inside them and operator
    // new refuses further objects.
    document_ = nullptr;
    for (FormObjectBase* object : live)
        object->DocumentGone();
    // This deletes the pools when no object's storage is left, so no member may be touched after
    // it.
    Release();
}

void FormObjectPools::Release() {
    if (--count_ == 0) delete this;
}

size_t FormObjectPools::LiveObjects() const {
    size_t count = 0;
    for (FormObjectBase* object = first_; object != nullptr; object = object->next_)
        ++count;
    return count;
}

// ----- objects

void* FormObjectBase::operator new(size_t size, _DocumentI* document) noexcept {
    FormObjectPools* pools = document != nullptr ? document->FormObjects() : nullptr;
    if (pools == nullptr || pools->Document() == nullptr) return nullptr;
    const size_t total = sizeof(StorageHeader) + size;
    void* storage = pools->Alloc(total);
    if (storage == nullptr) return nullptr;
    auto* header = new (storage) StorageHeader{pools, total};
    // The reference belongs to the storage, not the object: the pools are still there when the
    // destructor unlinks the object and when operator delete returns the memory.
    pools->AddRef();
    return header + 1;
}

void FormObjectBase::operator delete(void* storage) noexcept {
    if (storage == nullptr) return;
    StorageHeader* header = static_cast<StorageHeader*>(storage) - 1;
    // Copied out first, since the header lies in the storage that Free gives back. Release comes
    // last because it may delete the pools and their arena.
    FormObjectPools* pools = header->pools;
    pools->Free(header, header->size);
    pools->Release();
}

// The language calls this form when a constructor throws after the matching operator new. The
// header already names the pools, so the document is not needed.
void FormObjectBase::operator delete(void* storage, _DocumentI*) noexcept {
    operator delete(storage);
}

FormObjectBase::FormObjectBase(_DocumentI* document)
    : pools_(document != nullptr ? document->FormObjects() : nullptr) {
    if (pools_ != nullptr) pools_->Attach(this);
}

FormObjectBase::~FormObjectBase() {
    if (pools_ != nullptr) pools_->Detach(this);
}

DOC* FormObjectBase::Doc() const {
    _DocumentI* document = Document();
    return document != nullptr ? document->Doc() : nullptr;
}

const OLECHAR* DisconnectedText() {
    return u"The document of this object is closed.";
}

const OLECHAR* RefusedEditText() {
    return u"The document does not accept changes.";
}

bool DocumentAcceptsEdits(DOC* doc) {
    return doc != nullptr && !doc->IsStatusBit3or14();
}

bool IsNodeOfForm(DOC* doc, IXMLDOMNode* node) {
    // A removed node has no path up to its tree's root, so IsInSpace fails for it. The null tests
    // come first because SpaceOfNode uses doc unchecked.
    return doc != nullptr && node != nullptr && IsInSpace(doc, SpaceOfNode(doc, node), node);
}

const OLECHAR* NodeGoneText() {
    return u"The node of this object is no longer part of the form.";
}

// ----- COM services

HRESULT AnswerText(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return S_OK;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // Empty text still gives a non-null BSTR of length 0, so null here means that memory ran out.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

std::u16string AttributeValue(IXMLDOMNode* node, const WCHAR* name) {
    return node != nullptr ? AttributeText(node, name) : std::u16string();
}

std::u16string TextOf(BSTR text) {
    return text != nullptr ? BstrText(text) : std::u16string();
}

std::u16string ComErrorText(const _com_error& error) {
    char code[16];
    // E_FAIL prints as 0x80004005: ten characters and the terminator, within the 16 of the buffer.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.Error()));
    std::u16string text = u"COM error ";
    for (const char* c = code; *c != 0; ++c)
        text += char16_t(*c);
    text += u": ";
    if (const OLECHAR* meaning = error.ErrorMessage()) text += meaning;
    const _bstr_t source = error.Source();
    const _bstr_t description = error.Description();
    if (source.length() != 0) text += u"; source: " + BstrText(source);
    if (description.length() != 0) text += u"; description: " + BstrText(description);
    return text;
}

void DumpComError(const _com_error& error) {
    const std::u16string text = ComErrorText(error);
    PostDebugText(text.c_str(), 1);
    OutputDebugStringW(text.c_str());
}
