// The core's application interface _XMLVrnApplication as its clients see it: the class
// and interface ids and the operations in their vtable order (slots 0 to 6 are IUnknown
// and IDispatch; the DISPID of each operation is its slot number). The core's
// application object implements it; other libraries (the gateway client asking for a
// signing certificate) call it through COM.
#pragma once

#include "platform/com.h"
#include "platform/win32/types.h"

// Interfaces of the object model that the operations hand out; their declarations live
// with the objects that implement them.
struct _XMLVrnDocuments;
struct _XMLVrnHistory;

// Window and accelerator handles cross late-bound calls as 64-bit integers.
#define XMLVRN_HANDLE_VARTYPE(type, kind)                                                          \
    template <> struct platform_com_detail::VarTypeOf<type> {                                      \
        static constexpr VARTYPE vt = kind;                                                        \
        static IID Iid() { return GUID_NULL; }                                                     \
    }
XMLVRN_HANDLE_VARTYPE(HWND, VT_I8);
XMLVRN_HANDLE_VARTYPE(HACCEL, VT_I8);
XMLVRN_HANDLE_VARTYPE(_XMLVrnDocuments*, VT_DISPATCH);
XMLVRN_HANDLE_VARTYPE(_XMLVrnHistory*, VT_DISPATCH);
#undef XMLVRN_HANDLE_VARTYPE

inline constexpr CLSID CLSID_TarvexApplication =
    GuidFromText("{EC2DB7CF-F355-41ED-B67F-DDC04FE30F83}");
inline constexpr const char16_t* kTarvexProgId = u"Tarvex";

#define XMLVrnApplication_SLOTS(S)                                                                 \
    S(PROPGET, 7, Documents, 0, (_XMLVrnDocuments * *documents))                                   \
    S(METHOD, 8, Reserved8, COM_HIDDEN, (VARIANT value))                                           \
    S(METHOD, 9, Reserved9, COM_HIDDEN, (VARIANT value))                                           \
    S(METHOD, 10, CreateHistory, 0, (HWND parent, _XMLVrnHistory * *history))                      \
    S(METHOD, 11, SetHostWindow, 0, (HWND window, HACCEL accelerators))                            \
    S(PROPPUT, 12, Option, 0, (LONG id, VARIANT value))                                            \
    S(PROPGET, 13, Option, 0, (LONG id, VARIANT * value))                                          \
    S(METHOD, 14, ChooseCertificate, 0, (HWND parent, BSTR * name))                                \
    S(METHOD, 15, ValidateXml, 0, (VARIANT xml, BSTR * message))                                   \
    S(METHOD, 16, GetSchemaElementList, 0, (BSTR namespaceUri, BSTR * list))                       \
    S(METHOD, 17, RegisterSchema, 0, (VARIANT schema, BSTR * message))                             \
    S(METHOD, 18, Reserved18, COM_HIDDEN, (VARIANT value))                                         \
    S(PROPGET, 19, VersionMajor, 0, (LONG * major))                                                \
    S(PROPGET, 20, VersionMinor, 0, (LONG * minor))                                                \
    S(PROPGET, 21, Language, 0, (BSTR * code))                                                     \
    S(PROPPUT, 22, Language, 0, (BSTR code))                                                       \
    S(METHOD, 23, BrowseForFoFile, 0, (BSTR * path))                                               \
    S(METHOD, 24, IsValidQName, 0, (BSTR text, VARIANT_BOOL * valid))                              \
    S(PROPPUT, 25, StartupParameter, 0, (BSTR text))                                               \
    S(PROPGET, 26, DebugSink, 0, (HWND * window))                                                  \
    S(PROPPUT, 27, DebugSink, 0, (HWND window))
COM_INTERFACE(_XMLVrnApplication, IDispatch, "{EC2DB7C1-F355-41ED-B67F-DDC04FE30F83}",
              XMLVrnApplication_SLOTS);
