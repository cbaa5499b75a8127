// A stand-in for the core library that the program's tests register in place of the real
// one: it implements the operations the programs use, answers from a state the test
// scripts, records every call, fails any call on demand with error info, fires any event
// with any arguments, and paints a page in the view window it makes inside the host's
// window. Tests reach the running stand-in through FakeCoreControl, an export of the
// library (load it, then look the export up).
#pragma once

#include "core/automation/application.h"

#include <functional>
#include <string>
#include <vector>

class FakeCore {
public:
    // Every call the clients made, oldest first, as "Object.operation arg, arg" (texts
    // quoted, windows as "window", empty VARIANTs as "empty").
    virtual std::vector<std::string> Calls() const = 0;
    virtual void ClearCalls() = 0;

    // The scripted state: the value an operation answers, under "Object.Property" or,
    // for properties with inputs, "Object.Property(input,input)" (for example
    // "Document.PageCount", "Document.FormParameter(showhelp)", "Application.Option(19)").
    // What clients put is stored under the same keys and read back.
    virtual void SetValue(const std::string& key, const VARIANT& value) = 0;
    // A copy of the value (empty when none is kept).
    virtual VARIANT Value(const std::string& key) const = 0;

    // From now on `operation` ("Object.operation", or "*" for every call including the
    // application's creation) fails with `hr`, its error info carrying `description` and
    // the source "FakeCore".
    virtual void Fail(const std::string& operation, HRESULT hr,
                      const std::u16string& description) = 0;
    // Runs `hook` inside `operation`, after it is recorded and before it answers (to
    // re-enter the client from within the core).
    virtual void During(const std::string& operation, std::function<void()> hook) = 0;

    // Fires an event with the arguments as given (DISPPARAMS order, any count and
    // types) through the connection point of the application or of the document last
    // opened or added; answers the sinks' HRESULT.
    virtual HRESULT FireApplicationEvent(DISPID id, DISPPARAMS* params, VARIANT* result) = 0;
    virtual HRESULT FireDocumentEvent(DISPID id, DISPPARAMS* params, VARIANT* result) = 0;
    // The same through the connection point of `document` (one of the stand-in's), for
    // clients that hold more than one document.
    virtual HRESULT FireDocumentEventTo(_XMLVrnDocument* document, DISPID id, DISPPARAMS* params,
                                        VARIANT* result) = 0;
    // The sinks advised on the application, and on `document` (one of the stand-in's;
    // null: the document last opened or added).
    virtual int ApplicationSinks() const = 0;
    virtual int DocumentSinks(_XMLVrnDocument* document) const = 0;
    // The document last opened or added (a new reference; null when none lives).
    virtual _XMLVrnDocument* LastDocument() const = 0;

    // Back to the first state: no calls, failures or hooks, the default values.
    virtual void Reset() = 0;

protected:
    ~FakeCore() = default;
};

// The export tests look up.
extern "C" FakeCore* FakeCoreControl();
using FakeCoreControlProc = FakeCore* (*)();
