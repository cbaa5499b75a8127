// _DocumentsI, the application's list of open documents (interface _XMLVrnDocuments):
// hosts open and create documents through it, walk it with a cursor that several
// operations move, and set options at the collection level (for every document, or only
// for the next one made). It has no count of its own: its references are the
// application's. The list holds no references; a document is listed from its opening
// until its destructor removes it.
#pragma once

#include "core/automation/base.h"
#include "core/automation/options.h"

#include <vector>

class _ApplicationI;
class _DocumentsI;
class DOC;

// What the collection asks of the document object (core/automation/document.cpp): a new
// document of the collection loaded from source, opened by `history` (null: by the
// collection), with no reference yet (null when it could not be made; an exception
// passes through); and the core document behind a document object (null: none).
_XMLVrnDocument* NewDocumentObject(_DocumentsI* owner, const VARIANT& source,
                                   _XMLVrnHistory* history);
DOC* CoreDocumentOf(_XMLVrnDocument* document);

class _DocumentsI final : public CDispatch<_XMLVrnDocuments> {
public:
    explicit _DocumentsI(_ApplicationI* application);
    ~_DocumentsI() = default;

    _ApplicationI* Application() const { return application_; }

    // ----- IUnknown: the application's count
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ----- _XMLVrnDocuments
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, _XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
    HRESULT STDMETHODCALLTYPE Open(VARIANT source, _XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE Add(LONG flags, _XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE SaveAll() override;
    HRESULT STDMETHODCALLTYPE CloseAll() override;
    HRESULT STDMETHODCALLTYPE Reserved13(VARIANT first, VARIANT second) override;
    HRESULT STDMETHODCALLTYPE Reserved14(VARIANT first, VARIANT second, VARIANT third,
                                         VARIANT fourth, VARIANT fifth, VARIANT sixth) override;
    HRESULT STDMETHODCALLTYPE get_First(_XMLVrnDocument** document) override;
    HRESULT STDMETHODCALLTYPE get_Next(_XMLVrnDocument** document) override;
    // Scope 0: the collection's own set (announced to every document); any other scope:
    // the set for the next document made.
    HRESULT STDMETHODCALLTYPE put_Option(LONG id, VARIANT value, LONG scope) override;
    // The collection's value, else the application's.
    HRESULT STDMETHODCALLTYPE get_Option(LONG id, VARIANT* value) override;

    // ----- for the documents and the histories
    // The body of Open: a document loaded from source, opened by `history` (null: by the
    // collection), listed after the cursor and answered with one reference; the first
    // sink advised on it hears DocumentOpen.
    HRESULT OpenDocument(const VARIANT& source, _XMLVrnHistory* history,
                         _XMLVrnDocument** document);
    // Unlists a document (its destructor calls this); nothing when it is not listed.
    void RemoveDocument(_XMLVrnDocument* document);
    // DOC::ApplyOptionChange on every listed document, first to last.
    void NotifyOptionChange(LONG id);
    // The application's set overlaid by the collection's.
    OPTIONSET GetEffectiveOptions() const;
    // The set for the next document made; a new document takes it (texts included) and
    // the collection's set is empty again, so its values apply to one document only.
    const OPTIONSET& NextDocumentOptions() const { return next_.Set(); }
    OptionLevel TakeNextDocumentOptions();
    // A history hands its next-document set over before it opens a document.
    void SetNextDocumentOptions(const OptionLevel& options) { next_ = options; }
    // The listed documents, first to last.
    const std::vector<_XMLVrnDocument*>& List() const { return list_; }

private:
    // The document at the cursor with one reference, or DV_E_LINDEX with error info.
    HRESULT AnswerCursor(_XMLVrnDocument** document);
    // Lists a new document after the cursor and moves the cursor onto it.
    void Insert(_XMLVrnDocument* document);

    _ApplicationI* application_; // not counted
    OptionLevel options_;
    OptionLevel next_;
    std::vector<_XMLVrnDocument*> list_;
    ptrdiff_t cursor_ = -1; // -1 while the list is empty
};
