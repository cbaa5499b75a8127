// What a document needs of the object that owns it (the automation document): its
// effective options, one option as a VARIANT, the event connection points, the document's own
// option set and the import of a data file. The owner also
// makes the document (in zero-filled memory) and destroys it when it is released.
#pragma once

#include "core/foundation/propset.h"
#include "platform/com.h"

class DOCOWNER {
public:
    // The application's option set overlaid by the owning collection's set and by the
    // document's own set.
    virtual OPTIONSET EffectiveOptions() = 0;
    // One option: the document's own value, else the view's or the collection's, else
    // the application's.
    virtual HRESULT get_Option(LONG id, VARIANT* value) = 0;
    // The connection point of the document's events (_XMLVrnDocumentEvents) that the
    // document fires through; null when there is none (the object is going away).
    virtual ComConnectionPoint* DocumentEvents() = 0;
    // The document's own option set, which the form parameters write.
    virtual OPTIONSET& DocumentOptions() = 0;
    // Loads the XML at the URL (resolved against the document's location) into the form,
    // counting a change.
    virtual HRESULT ImportXml(BSTR url) = 0;
    // The connection point of the application's events (_XMLVrnApplicationEvents) of the
    // application that owns the document's collection; null when there is none.
    virtual ComConnectionPoint* ApplicationEvents() { return nullptr; }

    // Signs the form data with a certificate (Base64 text; empty: the user chooses one);
    // the data-only save answers its result.
    virtual HRESULT Sign(BSTR certificate) {
        (void)certificate;
        return E_NOTIMPL;
    }
    // Replaces the document by the one loaded from the source (path, URL or XML text),
    // clearing undo history, signature state and layout first.
    virtual HRESULT Load(const VARIANT& source) {
        (void)source;
        return E_NOTIMPL;
    }
    // Follows a link of the view (a path, a hash sign and an XPath): the navigation
    // history that shows the view goes there, else the documents collection opens the
    // target; with reload the document is loaded again instead.
    virtual HRESULT FollowLink(BSTR target, bool reload) {
        (void)target, (void)reload;
        return E_NOTIMPL;
    }
    // The automation objects handed to a form's style sheets by name: "curdocument",
    // "application", "history", "view" and "mode" (a new reference; null when there is
    // none).
    virtual IDispatch* AutomationObject(const WCHAR* name) {
        (void)name;
        return nullptr;
    }

protected:
    ~DOCOWNER() = default;
};
