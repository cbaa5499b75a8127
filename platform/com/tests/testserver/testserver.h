// The interfaces of the test server: one dual interface whose operations take and give
// every VARIANT kind, and one event interface. The host tests include this header to
// call the server early bound.
#pragma once

#include "platform/com.h"

// The ProgID is a UTF-16 literal because COM strings here are char16_t text; it can go to a COM
// call without conversion.
#define TESTSERVER_PROGID u"PlatformTest.Object"
// Class, library, object interface and event interface each need an identity of their own. The
// four GUIDs in this header differ only in the end of their first group, from 61 for the class to
// 64 for the events.
inline constexpr CLSID CLSID_TestObject = GuidFromText("{3D0C2B61-7E4A-4F0B-9C55-1A2B3C4D5E60}");
inline constexpr GUID LIBID_TestServer = GuidFromText("{3D0C2B62-7E4A-4F0B-9C55-1A2B3C4D5E60}");

// clang-format off
#define ITestObjectSlots(X)                                                        \
    X(PROPGET, 1, Name, 0, (BSTR * value))                                         \
    X(PROPPUT, 1, Name, 0, (BSTR value))                                           \
    X(PROPGET, 2, Count, 0, (LONG * value))                                        \
    X(PROPPUT, 2, Count, 0, (LONG value))                                          \
    X(METHOD, 3, Add, 0, (LONG a, LONG b, LONG * sum))                             \
    X(METHOD, 4, Scale, 0, (double value, double factor, double* result))          \
    X(METHOD, 5, Negate, 0, (VARIANT_BOOL value, VARIANT_BOOL * result))           \
    X(METHOD, 6, Describe, 0, (VARIANT value, BSTR * text))                        \
    X(METHOD, 7, Echo, 0, (VARIANT value, VARIANT * result))                       \
    X(METHOD, 8, Checksum, 0, (SAFEARRAY * bytes, LONG * sum))                     \
    X(METHOD, 9, Self, 0, (IDispatch * *result))                                   \
    X(METHOD, 10, Mix, 0, (BYTE b, UINT u, float f, double* total))                \
    X(METHOD, 11, Fail, 0, (BSTR description))                                     \
    X(METHOD, 12, Fire, 0, (LONG value, VARIANT_BOOL * answer))                    \
    X(METHOD, 13, Optional, COM_OPTIONAL(1), (LONG a, VARIANT b, LONG * result))   \
    X(METHOD, 14, Swap, COM_NORETVAL, (LONG * a, LONG * b))                        \
    X(METHOD, 15, Secret, COM_HIDDEN, ())                                          \
    X(METHOD, 16, TakeSix, 0, (LONG a, LONG b, LONG c, BSTR d, BSTR e, BSTR f))
// The columns are those of ITestObjectSlots: kind, DISPID, name, flags and parameter list. DISPIDs
// 1 and 2 also occur there, which does not clash because a DISPID has meaning only within its own
// interface. Neither event has a pointer parameter, so neither gets a return value.
#define ITestEventsSlots(X)                                                        \
    X(METHOD, 1, Changed, 0, (LONG value))                                         \
    X(METHOD, 2, Ask, 0, (BSTR question))
// clang-format on

COM_INTERFACE(ITestObject, IDispatch, "{3D0C2B63-7E4A-4F0B-9C55-1A2B3C4D5E60}", ITestObjectSlots);
// A dispinterface adds no vtable slots to those of IDispatch, so a sink is reached through Invoke
// with these DISPIDs.
COM_DISPINTERFACE(_TestEvents, "{3D0C2B64-7E4A-4F0B-9C55-1A2B3C4D5E60}", ITestEventsSlots);
// Declares ITestObjectPtr, the smart pointer that releases its reference when it goes out of
// scope.
_COM_SMARTPTR_TYPEDEF(ITestObject, ITestObject::iid);
