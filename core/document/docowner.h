// What a document needs of the object that owns it (the automation document): its
// effective options, one option as a VARIANT, and the document events. The owner also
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
    // Fires a document event to the connected sinks; the first sink's boolean answer,
    // true when no sink is connected.
    virtual bool FireEvent(DISPID id, const VARIANT& value) = 0;

protected:
    ~DOCOWNER() = default;
};
