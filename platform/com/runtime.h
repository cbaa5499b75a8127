// The COM runtime: per-thread initialisation, class lookup by ProgID and class id,
// creation of objects of in-process servers and their unloading.
#pragma once

#include "platform/com/unknwn.h"

// Apartment models of CoInitializeEx. Objects of the layer take no part in marshalling;
// the model is recorded per thread so that a thread cannot switch it.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// Server contexts of CoCreateInstance; only in-process servers exist here.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Per-thread initialisation, counted: S_OK the first time on a thread, S_FALSE when
// already initialised with the same model, RPC_E_CHANGED_MODE for another model.
// Every successful call is matched by one CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize();
// OleInitialize is CoInitializeEx with the apartment model, plus the OLE services
// (clipboard, drag and drop) of the layer, which need no set-up of their own here.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// ProgID <-> class id through HKEY_CLASSES_ROOT: "<ProgID>\CLSID" and
// "CLSID\{...}\ProgID". CO_E_CLASSSTRING for an unknown ProgID, REGDB_E_CLASSNOTREG
// for a class id without a ProgID.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Creation of an object of an in-process server: the class id's InprocServer32 path
// is loaded (LoadLibraryExW with the altered search path), its DllGetClassObject
// gives the class factory. REGDB_E_CLASSNOTREG when the class or its path is not
// registered, CO_E_DLLNOTFOUND when the library cannot be loaded, CO_E_ERRORINDLL when
// it lacks the entry. Needs no CoInitialize (the layer keeps no apartments).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID riid,
                         LPVOID* object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         LPVOID* object);
// Frees every server library loaded by CoGetClassObject whose DllCanUnloadNow answers
// S_OK.
void CoFreeUnusedLibraries();

// Class objects served from inside the process (the layer's own stand-ins for
// components that are always installed, such as the XML document classes):
// CoGetClassObject asks them before the registry. The cookie revokes the registration.
#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// A ProgID of such a class, known to CLSIDFromProgID and ProgIDFromCLSID without the
// registry (the registry's entries come second).
HRESULT PlatformRegisterProgID(LPCOLESTR progId, REFCLSID clsid);
// Takes such a ProgID away again (S_FALSE when it was not registered).
HRESULT PlatformRevokeProgID(LPCOLESTR progId);

// The entries of an in-process server, exported by name (C linkage).
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();
