// OLE Automation extras: comparing VARIANTs, the current time as a FILETIME, and
// running an in-process object.
#pragma once

#include "platform/com/unknwn.h"
#include "platform/win32/kernel.h"

#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

#define NORM_IGNORECASE 0x00000001

// Compares two VARIANTs (by-reference ones by their values): VARCMP_NULL when either is
// VT_NULL; numbers (VT_EMPTY as 0, booleans, dates) by value; texts by their characters
// (with NORM_IGNORECASE without regard to case; VT_EMPTY as ""); a number is less than a
// text. Other kinds: DISP_E_TYPEMISMATCH (DISP_E_BADVARTYPE for kinds the layer does not
// know).
HRESULT VarCmp(LPVARIANT left, LPVARIANT right, LCID lcid, ULONG flags);

// The current time (UTC) as a FILETIME.
HRESULT CoFileTimeNow(FILETIME* now);

struct IBindCtx; // not part of the layer: Run is given null

struct IRunnableObject : IUnknown {
    static constexpr IID iid = GuidFromText("{00000126-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE GetRunningClass(LPCLSID clsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(IBindCtx* context) = 0;
    virtual BOOL STDMETHODCALLTYPE IsRunning() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRunning(BOOL lock, BOOL lastUnlockCloses) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL contained) = 0;

protected:
    ~IRunnableObject() = default;
};
inline constexpr IID IID_IRunnableObject = IRunnableObject::iid;

// Puts an object into the running state: an object that answers IRunnableObject is asked
// to Run; any other in-process object is running once it exists (S_OK). E_INVALIDARG for
// null.
HRESULT OleRun(IUnknown* object);
