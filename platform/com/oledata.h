// OLE data transfer: data objects and their formats, storage media, data-advise holders,
// the clipboard, and drag and drop. Interfaces are declared in their public slot order.
// The clipboard is QClipboard: formats become MIME types (CF_UNICODETEXT and CF_TEXT are
// text/plain; a registered format is one fixed MIME type per name in every process), and
// the data goes through global memory blocks. Drags are QDrag, through one replaceable
// drag hook.
#pragma once

#include "platform/com/stream.h"
#include "platform/com/unknwn.h"
#include "platform/win32/kernel_globalmem.h"
#include "platform/win32/types.h"

#include <functional>

using CLIPFORMAT = WORD;

#define CF_TEXT 1
#define CF_UNICODETEXT 13

// Registers a private clipboard format: one id in 0xC000-0xFFFF per name, whatever its
// case, for the life of the process. 0 with ERROR_INVALID_PARAMETER for an empty name.
UINT RegisterClipboardFormatW(LPCWSTR name);

struct DVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

enum DVASPECT : DWORD {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8,
};

enum TYMED : DWORD {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};

enum DATADIR : DWORD {
    DATADIR_GET = 1,
    DATADIR_SET = 2,
};

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd; // task memory (CoTaskMemAlloc) when not null
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

struct IStorage;

// A storage medium. Only global memory and streams carry data here.
struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease; // when set, releasing the medium releases it instead
};
using LPSTGMEDIUM = STGMEDIUM*;

// Frees what a medium holds: the block (GlobalFree) or the stream (Release), or, with a
// release object, only that object's reference.
void ReleaseStgMedium(LPSTGMEDIUM medium);

#define DATA_S_SAMEFORMATETC PLATFORM_HR(0x00040130)
#define OLE_E_ADVISENOTSUPPORTED PLATFORM_HR(0x80040003)
#define CLIPBRD_E_CANT_OPEN PLATFORM_HR(0x800401D0)
#define CLIPBRD_E_CANT_SET PLATFORM_HR(0x800401D2)
#define CLIPBRD_E_BAD_DATA PLATFORM_HR(0x800401D3)

struct IEnumFORMATETC : IUnknown {
    static constexpr IID iid = GuidFromText("{00000103-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

struct IMoniker; // not part of the layer: OnRename is never sent

struct IAdviseSink : IUnknown {
    static constexpr IID iid = GuidFromText("{0000010F-0000-0000-C000-000000000046}");
    virtual void STDMETHODCALLTYPE OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG index) = 0;
    virtual void STDMETHODCALLTYPE OnRename(IMoniker* moniker) = 0;
    virtual void STDMETHODCALLTYPE OnSave() = 0;
    virtual void STDMETHODCALLTYPE OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};

#define ADVF_NODATA 1
#define ADVF_PRIMEFIRST 2
#define ADVF_ONLYONCE 4

struct STATDATA {
    FORMATETC formatetc;
    DWORD advf;
    IAdviseSink* pAdvSink;
    DWORD dwConnection;
};

struct IEnumSTATDATA : IUnknown {
    static constexpr IID iid = GuidFromText("{00000105-0000-0000-C000-000000000046}");
    // Each STATDATA handed out holds a reference to its sink, which the receiver releases.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, STATDATA* data, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATDATA** copy) = 0;

protected:
    ~IEnumSTATDATA() = default;
};

struct IDataObject : IUnknown {
    static constexpr IID iid = GuidFromText("{0000010E-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium,
                                              BOOL release) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink,
                                              DWORD* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) = 0;

protected:
    ~IDataObject() = default;
};
using LPDATAOBJECT = IDataObject*;

struct IDataAdviseHolder : IUnknown {
    static constexpr IID iid = GuidFromText("{00000110-0000-0000-C000-000000000046}");
    // With ADVF_PRIMEFIRST the sink hears of the data at once (with it, unless ADVF_NODATA).
    virtual HRESULT STDMETHODCALLTYPE Advise(IDataObject* data, FORMATETC* format, DWORD advf,
                                             IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advises) = 0;
    // Tells every sink, with the data it asked for unless ADVF_NODATA; ADVF_ONLYONCE
    // connections end after it.
    virtual HRESULT STDMETHODCALLTYPE SendOnDataChange(IDataObject* data, DWORD reserved,
                                                       DWORD advf) = 0;

protected:
    ~IDataAdviseHolder() = default;
};

inline constexpr IID IID_IEnumFORMATETC = IEnumFORMATETC::iid;
inline constexpr IID IID_IAdviseSink = IAdviseSink::iid;
inline constexpr IID IID_IEnumSTATDATA = IEnumSTATDATA::iid;
inline constexpr IID IID_IDataObject = IDataObject::iid;
inline constexpr IID IID_IDataAdviseHolder = IDataAdviseHolder::iid;

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder);

// ---------------------------------------------------------------------------------------
// The clipboard (on the thread of the Qt application)
// ---------------------------------------------------------------------------------------

// Puts a copy of every format the object offers as global memory (EnumFormatEtc, or the
// text formats and the registered ones when it cannot enumerate) on the clipboard at
// once, so the object is never called back; it is not kept. Null empties the clipboard
// when the layer filled it. When a copy fails (E_OUTOFMEMORY for a payload that does not
// fit) the clipboard keeps what it held. CLIPBRD_E_CANT_OPEN off the application's thread.
HRESULT OleSetClipboard(IDataObject* data);
// A data object over whatever the clipboard holds when it is asked: CF_UNICODETEXT and
// CF_TEXT when there is text, a registered format when its MIME type is there.
HRESULT OleGetClipboard(IDataObject** data);

// ---------------------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------------------

#define MK_ALT 0x0020

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

#define DRAGDROP_S_DROP PLATFORM_HR(0x00040100)
#define DRAGDROP_S_CANCEL PLATFORM_HR(0x00040101)
#define DRAGDROP_S_USEDEFAULTCURSORS PLATFORM_HR(0x00040102)
#define DRAGDROP_E_NOTREGISTERED PLATFORM_HR(0x80040100)
#define DRAGDROP_E_ALREADYREGISTERED PLATFORM_HR(0x80040101)
#define DRAGDROP_E_INVALIDHWND PLATFORM_HR(0x80040102)

struct POINTL {
    LONG x;
    LONG y;
};

struct IDropSource : IUnknown {
    static constexpr IID iid = GuidFromText("{00000121-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};

struct IDropTarget : IUnknown {
    static constexpr IID iid = GuidFromText("{00000122-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                                DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point,
                                           DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

inline constexpr IID IID_IDropSource = IDropSource::iid;
inline constexpr IID IID_IDropTarget = IDropTarget::iid;

// Makes a window a drop target: Qt drags over it (or over a child without a target of its
// own) reach the target instead of WM_DROPFILES. Needs OleInitialize on the calling
// thread (CO_E_NOTINITIALIZED), a window (DRAGDROP_E_INVALIDHWND) and a target
// (E_INVALIDARG); a second registration gives DRAGDROP_E_ALREADYREGISTERED. The target is
// held until RevokeDragDrop (DRAGDROP_E_NOTREGISTERED when there is none); after it the
// target hears nothing more, even in a drag that is under way.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(HWND window);

// Keeps an object alive (one reference per lock) for as long as it is locked; the unlock
// gives that reference back. E_INVALIDARG for null, S_OK for an unlock without a lock.
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases);

// Runs a drag of data to completion through the drag hook. Each step asks the source's
// QueryContinueDrag, finds the registered window under the pointer (the window or its
// nearest ancestor with a target), sends DragEnter, DragOver or DragLeave, masks the
// effect with the allowed ones and tells the source through GiveFeedback; the end is
// Drop on the target under the pointer (DRAGDROP_S_DROP with the target's effect) or a
// cancel (DRAGDROP_S_CANCEL, DROPEFFECT_NONE: Escape, no target, or no effect).
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect);

// The drag loop as the hook drives it.
class PlatformDragSession {
public:
    virtual ~PlatformDragSession() = default;
    // One step: the pointer at a screen point with the MK_* key and button state, Escape
    // pressed or not. Answers false once the drag has ended (the source dropped or
    // cancelled); later steps do nothing.
    virtual bool Step(POINT screen, DWORD keyState, bool escape) = 0;
    virtual IDataObject* Data() const = 0;
    virtual DWORD AllowedEffects() const = 0;
    // Ends the drag with a result the hook found out itself (the default hook's QDrag).
    virtual void Finish(HRESULT result, DWORD effect) = 0;
};
// A hook runs the whole drag; a drag it leaves unfinished is cancelled.
using PlatformDragHook = std::function<void(PlatformDragSession& session)>;
// Replaces the hook (an empty function restores QDrag::exec); answers the previous one.
PlatformDragHook SetPlatformDragHook(PlatformDragHook hook);
