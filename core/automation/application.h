// The core's automation interfaces as its clients see them: the class, library and
// interface ids, the sixteen dual interfaces with their operations in vtable order and
// the two outgoing event interfaces. Slots 0 to 6 of every dual interface are IUnknown
// and IDispatch; the DISPID of each operation is its slot number, so early and late
// binding reach the same operation. Hosts compile against this header; the core's
// objects implement it; the type library is made from the same declarations.
#pragma once

#include "platform/com.h"
#include "platform/win32/types.h"

// This is the id a client hands to COM to create the application object; from there it asks for
// _XMLVrnApplication, whose IID has the same text except that its first group ends in C1 instead
// of CF. The two are not interchangeable: one names the class to create, the other an interface to
// query for. Because GuidFromText is evaluated in a constexpr initializer, the id costs nothing at
// run time, and inline lets every translation unit that includes this header share one definition.
// Registered clients hold the value, so changing it cuts them off from the class.
inline constexpr CLSID CLSID_TarvexApplication =
    GuidFromText("{EC2DB7CF-F355-41ED-B67F-DDC04FE30F83}");
// The library id names the type library as a whole and differs from the class id just in the last
// digit of the first group, C0 against CF. The interfaces below take further values of that same
// group: C1 application, C2 documents, C3 document, C4 view, C6 mode, C7 text mode, C8 and C9 the
// selections, CB history. When you add an interface, compare the full id with those already used,
// because two entries here share even the first group and are told apart at the very end of the
// text.
inline constexpr GUID LIBID_Tarvex = GuidFromText("{EC2DB7C0-F355-41ED-B67F-DDC04FE30F83}");
// The ProgID is what a late-bound client writes in place of the class id, and COM maps it to the
// CLSID through the registry. The text here must therefore equal the registered one; a mismatch
// does not show when compiling, it makes the lookup fail at run time. The constant is a pointer to
// a zero-terminated UTF-16 literal, so compare it as text: == on it compares addresses, and sizeof
// gives the size of a pointer, not the length of the six characters.
inline constexpr const char16_t* kTarvexProgId = u"Tarvex";

// Window and accelerator handles cross late-bound calls as 64-bit integers.
#define XMLVRN_HANDLE_VARTYPE(type, kind)                                                          \
    template <> struct platform_com_detail::VarTypeOf<type> {                                      \
        static constexpr VARTYPE vt = kind;                                                        \
        static IID Iid() { return GUID_NULL; }                                                     \
    }
// The specialization tells the dispatch layer which VARTYPE a window handle has when it appears in
// a slot, for example as the parent of CreateHistory or the result of DebugSink. VT_I8 has 64
// bits, so a handle fits whole in a 64-bit process and in a 32-bit one with room to spare. Iid
// answers GUID_NULL because a handle is no interface. It has to stand before the first interface
// that uses HWND: C++ does not allow a template to be specialized after it was already
// instantiated for that type.
XMLVRN_HANDLE_VARTYPE(HWND, VT_I8);
// Accelerator handles need an entry of their own because HACCEL is a separate type from HWND; were
// both the same type, this line would define one specialization twice and fail to compile. Within
// the slot tables HACCEL occurs just once, as the second argument of SetHostWindow in the
// application, slot 11. The macro leaves out the final semicolon, so each use supplies it. It is
// undefined right after this line, which means a further handle type has to be added above the
// #undef.
XMLVRN_HANDLE_VARTYPE(HACCEL, VT_I8);
#undef XMLVRN_HANDLE_VARTYPE

// The interfaces refer to one another (a document hands out its view, the view its
// mode, the mode form elements...), so each is named first as a dispatch type whose
// IID is filled in once the interface is declared (at the end of this header).
#define XMLVRN_DISPATCH_TYPE(Name)                                                                 \
    struct Name;                                                                                   \
    template <> struct platform_com_detail::VarTypeOf<Name*> {                                     \
        static constexpr VARTYPE vt = VT_DISPATCH;                                                 \
        static IID Iid();                                                                          \
    }
// This list is the single place that names the dual interfaces, and it is expanded twice: once
// below to declare each name with its dispatch type, and once at the end of the header to define
// the matching Iid. A new interface needs an entry here as well as its slot table and
// COM_INTERFACE; an entry without the interface fails at the second expansion, because Name::iid
// does not exist. The order of entries affects neither vtables nor DISPIDs. The two event
// interfaces are absent since no slot takes or returns a pointer to them.
#define XMLVRN_INTERFACES(X)                                                                       \
    X(_XMLVrnApplication)                                                                          \
    X(_XMLVrnDocuments)                                                                            \
    X(_XMLVrnHistory)                                                                              \
    X(_XMLVrnDocument)                                                                             \
    X(_XMLVrnView)                                                                                 \
    X(_XMLVrnMode)                                                                                 \
    X(XMLVrnTextMode)                                                                              \
    X(_XMLVrnElementSelection)                                                                     \
    X(XMLVrnFrameSelection)                                                                        \
    X(XMLVrnTableSelection)                                                                        \
    X(XMLVrnFormElement)                                                                           \
    X(XMLVrnFormList)                                                                              \
    X(XMLVrnEnumeration)                                                                           \
    X(XMLVrnFormDataItem)                                                                          \
    X(XMLVrnFormBind)                                                                              \
    X(XMLVrnFormSubmit)
// The wrapper exists for the semicolon. XMLVRN_DISPATCH_TYPE ends in the closing brace of a
// struct, and the list puts nothing between its entries, so each expansion must finish its own
// declaration. For _XMLVrnView the result is the forward declaration struct _XMLVrnView; followed
// by the specialization VarTypeOf<_XMLVrnView*> with vt and Iid, closed by the semicolon written
// here. Both helper macros are undefined afterwards, so they cannot leak into the hosts that
// include this header.
#define XMLVRN_DECLARE_DISPATCH_TYPE(Name) XMLVRN_DISPATCH_TYPE(Name);
// After this line each listed name is an incomplete type, which is enough for the slot tables
// because they use the interfaces just through pointers. That breaks the circle: the application's
// Documents slot can mention _XMLVrnDocuments before that is declared. Iid is only declared at
// this point; its body needs Name::iid and so has to wait for the complete type. The expansion
// must also stay at global scope, since a specialization of platform_com_detail::VarTypeOf may
// only be written in a namespace that encloses the template.
XMLVRN_INTERFACES(XMLVRN_DECLARE_DISPATCH_TYPE)
#undef XMLVRN_DECLARE_DISPATCH_TYPE
#undef XMLVRN_DISPATCH_TYPE

// ---------------------------------------------------------------------------------------
// The application: the root object, one per process.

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

// ---------------------------------------------------------------------------------------
// The documents collection of the application.

#define XMLVrnDocuments_SLOTS(S)                                                                   \
    S(PROPGET, 7, Item, 0, (VARIANT index, _XMLVrnDocument * *document))                           \
    S(PROPGET, 8, Count, 0, (LONG * count))                                                        \
    S(METHOD, 9, Open, 0, (VARIANT source, _XMLVrnDocument * *document))                           \
    S(METHOD, 10, Add, 0, (LONG flags, _XMLVrnDocument * *document))                               \
    S(METHOD, 11, SaveAll, 0, ())                                                                  \
    S(METHOD, 12, CloseAll, 0, ())                                                                 \
    S(METHOD, 13, Reserved13, COM_HIDDEN, (VARIANT first, VARIANT second))                         \
    S(METHOD, 14, Reserved14, COM_HIDDEN,                                                          \
      (VARIANT first, VARIANT second, VARIANT third, VARIANT fourth, VARIANT fifth,                \
       VARIANT sixth))                                                                             \
    S(PROPGET, 15, First, 0, (_XMLVrnDocument * *document))                                        \
    S(PROPGET, 16, Next, 0, (_XMLVrnDocument * *document))                                         \
    S(PROPPUT, 17, Option, 0, (LONG id, VARIANT value, LONG scope))                                \
    S(PROPGET, 18, Option, 0, (LONG id, VARIANT * value))
// COM_INTERFACE gets the name of the table and applies its own S to every row: kind, slot, name,
// flags, parameters. The parameters sit in parentheses so that their commas do not split them into
// several macro arguments. A property that can be read and written fills two rows and has two
// numbers, here 17 to set Option and 18 to read it, and just the setter takes a scope. Next has no
// argument for a position, so the place in a First and Next walk is not carried by the call.
COM_INTERFACE(_XMLVrnDocuments, IDispatch, "{EC2DB7C2-F355-41ED-B67F-DDC04FE30F83}",
              XMLVrnDocuments_SLOTS);

// ---------------------------------------------------------------------------------------
// A navigation history: documents shown one after another in one parent window.

#define XMLVrnHistory_SLOTS(S)                                                                     \
    S(METHOD, 7, Navigate, 0, (VARIANT target, VARIANT_BOOL reload, _XMLVrnDocument * *document))  \
    S(METHOD, 8, Clear, 0, (LONG mode))                                                            \
    S(METHOD, 9, GoForward, 0, (LONG steps))                                                       \
    S(METHOD, 10, GoBack, 0, (LONG steps))                                                         \
    S(PROPGET, 11, ActiveDocument, 0, (_XMLVrnDocument * *document))                               \
    S(PROPGET, 12, View, 0, (_XMLVrnView * *view))                                                 \
    S(PROPGET, 13, ParentWindow, 0, (HWND * window))                                               \
    S(PROPPUT, 14, ParentWindow, 0, (HWND window))                                                 \
    S(PROPGET, 15, ItemLocation, 0, (VARIANT index, BSTR * location))                              \
    S(PROPGET, 16, ItemDocument, 0, (VARIANT index, _XMLVrnDocument * *document))                  \
    S(PROPGET, 17, DocumentCount, 0, (LONG * count))                                               \
    S(PROPGET, 18, CurrentIndex, 0, (LONG * index))                                                \
    S(PROPPUT, 19, Option, 0, (LONG id, VARIANT value, LONG scope))                                \
    S(PROPGET, 20, Option, 0, (LONG id, VARIANT * value))
// A late-bound call passes its arguments in reverse, by the rules of IDispatch: for Navigate,
// rgvarg[0] is reload and rgvarg[1] is target, while the document comes back through the result
// VARIANT. An early-bound caller writes them in the order of the table and gets the document
// through the last pointer. That pointer carries a reference which the caller must release, as
// with every interface returned through an out parameter. GoBack and GoForward take a number of
// steps, and CurrentIndex with DocumentCount lets a host see where it stands in the list.
COM_INTERFACE(_XMLVrnHistory, IDispatch, "{EC2DB7CB-F355-41ED-B67F-DDC04FE30F83}",
              XMLVrnHistory_SLOTS);

// ---------------------------------------------------------------------------------------
// A form document. Slot 25 and slot 56 keep their places so that every later slot keeps
// its position for the hosts that call through the vtable.

#define XMLVrnDocument_SLOTS(S)                                                                    \
    S(PROPGET, 7, Name, 0, (VARIANT * name))                                                       \
    S(PROPGET, 8, FullName, 0, (VARIANT * path))                                                   \
    S(PROPPUT, 9, FullName, 0, (BSTR path))                                                        \
    S(PROPGET, 10, Saved, 0, (VARIANT_BOOL * saved))                                               \
    S(PROPPUT, 11, Saved, 0, (VARIANT_BOOL saved))                                                 \
    S(METHOD, 12, Save, 0, ())                                                                     \
    S(METHOD, 13, SaveAs, 0, (BSTR path))                                                          \
    S(METHOD, 14, Close, 0, (LONG flags))                                                          \
    S(METHOD, 15, Undo, 0, (LONG count))                                                           \
    S(METHOD, 16, Redo, 0, (LONG count))                                                           \
    S(METHOD, 17, Validate, 0, ())                                                                 \
    S(PROPGET, 18, ViewMode, 0, (LONG * mode))                                                     \
    S(PROPPUT, 19, ViewMode, 0, (LONG mode))                                                       \
    S(PROPGET, 20, ViewOptions, 0, (LONG * bits))                                                  \
    S(PROPPUT, 21, ViewOptions, 0, (LONG bits))                                                    \
    S(PROPGET, 22, ValidationState, 0, (LONG * state))                                             \
    S(METHOD, 23, Reload, 0, ())                                                                   \
    S(METHOD, 24, ResetStyleSheet, 0, ())                                                          \
    S(METHOD, 25, Reserved25, COM_HIDDEN, (VARIANT first, VARIANT second))                         \
    S(METHOD, 26, ClearUndo, 0, ())                                                                \
    S(METHOD, 27, PrintWithDialog, 0, ())                                                          \
    S(PROPGET, 28, View, 0, (_XMLVrnView * *view))                                                 \
    S(METHOD, 29, CreateView, 0, (HWND parent, _XMLVrnView * *view))                               \
    S(METHOD, 30, PageSetup, 0, ())                                                                \
    S(PROPGET, 31, CanUndo, 0, (LONG * can))                                                       \
    S(PROPGET, 32, CanRedo, 0, (LONG * can))                                                       \
    S(PROPGET, 33, CssPath, 0, (BSTR * path, VARIANT_BOOL * written))                              \
    S(METHOD, 34, ReloadStyleSheet, 0, (BSTR href, VARIANT_BOOL write))                            \
    S(PROPPUT, 35, LayoutDetached, 0, (VARIANT_BOOL detached))                                     \
    S(PROPGET, 36, HasSchema, 0, (VARIANT_BOOL * has))                                             \
    S(PROPGET, 37, SchemaLocation, 0, (BSTR * location, VARIANT_BOOL * written))                   \
    S(PROPPUT, 38, SchemaLocation, 0, (BSTR location, VARIANT_BOOL write))                         \
    S(PROPGET, 39, IsNonFoDocument, 0, (VARIANT_BOOL * nonFo))                                     \
    S(PROPGET, 40, UndoText, 0, (BSTR * text))                                                     \
    S(PROPGET, 41, RedoText, 0, (BSTR * text))                                                     \
    S(METHOD, 42, FormatItemDialog, 0, (BSTR item))                                                \
    S(METHOD, 43, BeginUndoGroup, 0, (BSTR caption))                                               \
    S(METHOD, 44, EndUndoGroup, 0, ())                                                             \
    S(PROPGET, 45, ValidationError, 0, (BSTR * text))                                              \
    S(METHOD, 46, FormatDialog, 0, (BSTR item))                                                    \
    S(PROPGET, 47, CssText, 0, (VARIANT * text))                                                   \
    S(PROPPUT, 48, CssText, 0, (VARIANT text))                                                     \
    S(PROPPUT, 49, ReadOnly, 0, (VARIANT_BOOL readOnly))                                           \
    S(PROPGET, 50, ReadOnly, 0, (VARIANT_BOOL * readOnly))                                         \
    S(PROPPUT, 51, Option, 0, (LONG id, VARIANT value))                                            \
    S(PROPGET, 52, Option, 0, (LONG id, VARIANT * value))                                          \
    S(METHOD, 53, SetImageData, 0, (IDispatch * node, VARIANT bytes))                              \
    S(METHOD, 54, LoadSchemaLocations, 0, (VARIANT xml))                                           \
    S(PROPGET, 55, IsNonFoDocument2, 0, (VARIANT_BOOL * nonFo))                                    \
    S(METHOD, 56, Reserved56, COM_HIDDEN, ())                                                      \
    S(PROPGET, 57, PageCount, 0, (LONG * count))                                                   \
    S(PROPPUT, 58, CssHref, 0, (BSTR href, VARIANT_BOOL write))                                    \
    S(PROPGET, 59, SignatureState, 0, (LONG * state))                                              \
    S(METHOD, 60, ShowCertificate, 0, (HWND owner, LONG index))                                    \
    S(PROPGET, 61, RootNamespaceUri, 0, (BSTR * uri))                                              \
    S(PROPGET, 62, StylesheetHref, 0, (BSTR * href))                                               \
    S(PROPPUT, 63, StylesheetHref, 0, (BSTR href))                                                 \
    S(PROPGET, 64, Encoding, 0, (BSTR * encoding))                                                 \
    S(PROPGET, 65, SourceLocation, 0, (VARIANT * location))                                        \
    S(PROPGET, 66, XslFoXml, 0, (BSTR * xml))                                                      \
    S(METHOD, 67, Load, 0, (BSTR source))                                                          \
    S(METHOD, 68, TransformToText, 0, (VARIANT stylesheet, BSTR * text))                           \
    S(METHOD, 69, SendToUrl, 0, (VARIANT * url, BSTR user, BSTR password))                         \
    S(PROPPUT, 70, FormFillMode, 0, (VARIANT_BOOL on))                                             \
    S(PROPGET, 71, FormFillMode, 0, (VARIANT_BOOL * on))                                           \
    S(PROPGET, 72, DataSaveTarget, 0, (BSTR * target))                                             \
    S(PROPPUT, 73, DataSaveTarget, 0, (BSTR target))                                               \
    S(METHOD, 74, PrintOut, 0, (BSTR driver, BSTR device, LONG first, LONG last, LONG copies))     \
    S(METHOD, 75, ValidateFormFields, 0, (BSTR * message))                                         \
    S(METHOD, 76, Sign, 0, (BSTR certificate))                                                     \
    S(PROPGET, 77, SignatureCount, 0, (LONG * count))                                              \
    S(PROPGET, 78, CertificateProperty, 0,                                                         \
      (LONG index, LONG kind, LONG value, VARIANT * property))                                     \
    S(PROPGET, 79, SignatureText, 0, (BSTR * text))                                                \
    S(PROPPUT, 80, SignatureText, 0, (BSTR text))                                                  \
    S(METHOD, 81, SendToUrlEx, 0,                                                                  \
      (VARIANT * url, BSTR user, BSTR password, BSTR proxyUser, BSTR proxyPassword))               \
    S(PROPGET, 82, RootFormElement, 0, (XMLVrnFormElement * *element))                             \
    S(METHOD, 83, InputBox, 0, (BSTR title, BSTR initial, BSTR * text))                            \
    S(PROPGET, 84, DataFileName, 0, (BSTR * path))                                                 \
    S(METHOD, 85, AttachDataFile, 0, (BSTR location))                                              \
    S(METHOD, 86, GetFormElement, 0, (BSTR xpath, XMLVrnFormElement * *element))                   \
    S(METHOD, 87, CheckForm, 0, (VARIANT_BOOL * passed))                                           \
    S(PROPGET, 88, TemplateName, 0, (LONG index, BSTR * name))                                     \
    S(PROPGET, 89, Template, 0, (VARIANT key, BSTR * xml))                                         \
    S(PROPGET, 90, TemplateCount, 0, (LONG * count))                                               \
    S(METHOD, 91, AddTemplate, 0, (BSTR name, VARIANT xml))                                        \
    S(PROPGET, 92, FormData, 0, (BSTR * xml))                                                      \
    S(PROPGET, 93, EnumName, 0, (LONG index, BSTR * name))                                         \
    S(PROPGET, 94, Enum, 0, (VARIANT key, BSTR * xml))                                             \
    S(PROPGET, 95, EnumCount, 0, (LONG * count))                                                   \
    S(METHOD, 96, AddEnum, 0, (BSTR name, VARIANT xml))                                            \
    S(METHOD, 97, GetEnumeration, 0, (BSTR name, XMLVrnEnumeration * *enumeration))                \
    S(METHOD, 98, GetEnumerationOf, 0, (BSTR name, LONG flag, IDispatch * *enumeration))           \
    S(METHOD, 99, DeleteEnumeration, 0, (BSTR name))                                               \
    S(PROPGET, 100, FormId, 0, (BSTR * id))                                                        \
    S(PROPGET, 101, CreationDate, 0, (BSTR * date))                                                \
    S(PROPGET, 102, SoapDataDest, 0, (BSTR * url))                                                 \
    S(PROPPUT, 103, SoapDataDest, 0, (BSTR url))                                                   \
    S(PROPGET, 104, SoapDataAction, 0, (BSTR * action))                                            \
    S(PROPPUT, 105, SoapDataAction, 0, (BSTR action))                                              \
    S(METHOD, 106, SendSoapData, 0,                                                                \
      (BSTR url, BSTR action, BSTR user, BSTR password, BSTR proxyUser, BSTR proxyPassword))       \
    S(PROPGET, 107, LastSendStatusText, 0, (BSTR * text))                                          \
    S(PROPGET, 108, LastSendResponse, 0, (BSTR * text))                                            \
    S(PROPGET, 109, UpdateUrl, 0, (BSTR * url))                                                    \
    S(PROPPUT, 110, UpdateUrl, 0, (BSTR url))                                                      \
    S(PROPGET, 111, FormParameter, 0, (BSTR name, BSTR * value))                                   \
    S(PROPPUT, 112, FormParameter, 0, (BSTR name, BSTR value))                                     \
    S(METHOD, 113, Transform, 0, (VARIANT stylesheet, BSTR parameters, BSTR * text))               \
    S(METHOD, 114, MessageBox, 0, (BSTR caption, BSTR text, LONG type, LONG * button))             \
    S(METHOD, 115, GetFormElementByName, 0, (BSTR name, XMLVrnFormElement * *element))             \
    S(METHOD, 116, LoadFormData, 0, (VARIANT source))                                              \
    S(METHOD, 117, CleanForm, 0, ())                                                               \
    S(METHOD, 118, RecalcExternal, 0, ())                                                          \
    S(METHOD, 119, ResolveUrl, 0, (BSTR url, BSTR * resolved))                                     \
    S(PROPGET, 120, HelpText, 0, (BSTR * text))                                                    \
    S(PROPPUT, 121, HelpText, 0, (BSTR text))                                                      \
    S(PROPGET, 122, HelpUrl, 0, (BSTR * url))                                                      \
    S(PROPPUT, 123, HelpUrl, 0, (BSTR url))                                                        \
    S(PROPGET, 124, HelpNotEmbedded, 0, (VARIANT_BOOL * notEmbedded))                              \
    S(PROPPUT, 125, HelpNotEmbedded, 0, (VARIANT_BOOL notEmbedded))                                \
    S(PROPGET, 126, TemplateUpdateUrl, 0, (LONG index, BSTR * url))                                \
    S(PROPPUT, 127, TemplateUpdateUrl, 0, (LONG index, BSTR url))                                  \
    S(METHOD, 128, LockForm, 0, (VARIANT_BOOL lock))                                               \
    S(METHOD, 129, CallXslFunction, 0, (BSTR name, BSTR * result))                                 \
    S(PROPGET, 130, ModelInstance, 0, (XMLVrnFormDataItem * *item))                                \
    S(PROPGET, 131, FormGeneration, 0, (BSTR * generation))                                        \
    S(PROPGET, 132, RootBind, 0, (XMLVrnFormBind * *bind))                                         \
    S(METHOD, 133, GetBind, 0, (BSTR id, XMLVrnFormBind * *bind))                                  \
    S(PROPGET, 134, FormSetting, 0, (BSTR section, BSTR name, VARIANT * value))                    \
    S(PROPPUT, 135, FormSetting, 0, (BSTR section, BSTR name, VARIANT value))                      \
    S(METHOD, 136, SetModelSelection, 0, (BSTR selection))                                         \
    S(METHOD, 137, LoadModelSchemas, 0, (BSTR schemas))                                            \
    S(PROPGET, 138, ModelSchemaXml, 0, (BSTR * xml))                                               \
    S(PROPGET, 139, ModelSimpleTypes, 0, (BSTR * xml))                                             \
    S(METHOD, 140, GetSubmission, 0, (VARIANT key, XMLVrnFormSubmit * *submission))                \
    S(PROPGET, 141, HasSubmission, 0, (LONG * has))                                                \
    S(METHOD, 142, AddSubmission, 0, (BSTR id, XMLVrnFormSubmit * *submission))                    \
    S(METHOD, 143, RemoveSubmission, 0, (VARIANT key))                                             \
    S(PROPGET, 144, ErrorFieldsText, 0, (BSTR * text))                                             \
    S(PROPGET, 145, LastSendStatus, 0, (LONG * status))                                            \
    S(PROPGET, 146, DataAttachmentKind, 0, (LONG * kind))                                          \
    S(PROPGET, 147, ModelInactive, 0, (VARIANT_BOOL * inactive))
// Slots run without a gap from 7 to 147. With 8-byte pointers Reserved25 lies at byte 200 and
// Reserved56 at 448, so removing either would move all that follows by 8. Add operations from 148
// on. The getter is not always the lower of a pair: ViewMode reads at 18 and writes at 19,
// ReadOnly writes at 49 and reads at 50. A pointer parameter is not always the result either,
// since SendToUrl takes its url as a VARIANT pointer. Callers free returned strings with
// SysFreeString and clear returned VARIANTs.
COM_INTERFACE(_XMLVrnDocument, IDispatch, "{EC2DB7C3-F355-41ED-B67F-DDC04FE30F83}",
              XMLVrnDocument_SLOTS);

// ---------------------------------------------------------------------------------------
// The view of a document inside a host window.

#define XMLVrnView_SLOTS(S)                                                                        \
    S(METHOD, 7, ScrollToCaret, 0, ())                                                             \
    S(METHOD, 8, Resize, 0, (LONG flags, LONG cx, LONG cy))                                        \
    S(METHOD, 9, SetZoom, 0, (LONG mode, LONG kind, LONG percent))                                 \
    S(PROPGET, 10, Mode, 0, (_XMLVrnMode * *mode))                                                 \
    S(PROPGET, 11, ZoomPercent, 0, (LONG * percent))                                               \
    S(PROPGET, 12, ZoomMode, 0, (LONG * kind))                                                     \
    S(METHOD, 13, SetFocus, 0, ())                                                                 \
    S(METHOD, 14, Reserved14, COM_HIDDEN, (VARIANT value))                                         \
    S(PROPGET, 15, Scale, 0, (LONG * scale))                                                       \
    S(PROPGET, 16, Ready, 0, (LONG * ready))                                                       \
    S(METHOD, 17, ExpandToLevel, 0, (LONG level))                                                  \
    S(PROPPUT, 18, DisplayFlag, 0, (VARIANT_BOOL on))                                              \
    S(PROPGET, 19, HasFocus, 0, (VARIANT_BOOL * has))                                              \
    S(PROPGET, 20, CurrentPage, 0, (LONG * page))                                                  \
    S(METHOD, 21, GoToPage, 0, (LONG page))
// Zoom is written in one call and read in two. SetZoom takes mode, kind and percent; ZoomMode
// returns the value called kind, which is the second argument of SetZoom and not the first, and
// ZoomPercent returns the third. A host that saves and restores the zoom has to keep that order in
// mind, since all three are plain LONGs and the compiler cannot notice a swap. DisplayFlag can be
// set but not read back through this interface. Reserved14 holds the place that keeps Scale at 15
// and the later slots where hosts expect them.
COM_INTERFACE(_XMLVrnView, IDispatch, "{EC2DB7C4-F355-41ED-B67F-DDC04FE30F83}", XMLVrnView_SLOTS);

// ---------------------------------------------------------------------------------------
// The editing modes of a view: the mode itself and its text, element, frame and table
// faces.

#define XMLVrnMode_SLOTS(S)                                                                        \
    S(METHOD, 7, Copy, 0, ())                                                                      \
    S(METHOD, 8, Paste, 0, ())                                                                     \
    S(METHOD, 9, Cut, 0, ())                                                                       \
    S(METHOD, 10, Delete, 0, ())                                                                   \
    S(PROPGET, 11, CanCopy, 0, (LONG * can))                                                       \
    S(PROPGET, 12, CanPaste, 0, (LONG * can))                                                      \
    S(PROPGET, 13, CanCut, 0, (LONG * can))                                                        \
    S(PROPGET, 14, CanDelete, 0, (LONG * can))                                                     \
    S(PROPGET, 15, CurrentXPath, 0, (BSTR * xpath))                                                \
    S(PROPGET, 16, ElementPath, 0, (BSTR * path))                                                  \
    S(PROPGET, 17, SchemaElementInfo, 0, (BSTR * info))                                            \
    S(PROPGET, 18, AttributeCount, 0, (LONG * count))                                              \
    S(METHOD, 19, GetAttributeName, 0, (LONG index, BSTR * name))                                  \
    S(METHOD, 20, GetAttributeValue, 0, (BSTR name, VARIANT * value))                              \
    S(METHOD, 21, SetAttribute, 0, (BSTR name, VARIANT value))                                     \
    S(METHOD, 22, StartCreateBarcode, 0, ())                                                       \
    S(METHOD, 23, InsertTable, 0, (LONG rows, LONG columns))                                       \
    S(PROPGET, 24, MatchingCssRules, 0, (BSTR * rules))                                            \
    S(METHOD, 25, ApplyElementCommand, 0, (BSTR text, LONG code))                                  \
    S(METHOD, 26, FindText, 0, (BSTR text, LONG reserved, LONG flags))                             \
    S(METHOD, 27, CheckSpelling, 0, ())                                                            \
    S(METHOD, 28, ShowFindDialog, 0, ())                                                           \
    S(METHOD, 29, ShowReplaceDialog, 0, ())                                                        \
    S(METHOD, 30, FindNext, 0, ())                                                                 \
    S(PROPGET, 31, HasSearchText, 0, (VARIANT_BOOL * has))                                         \
    S(METHOD, 32, CloseFindDialog, 0, ())                                                          \
    S(METHOD, 33, ChooseLanguage, 0, ())                                                           \
    S(PROPGET, 34, CurrentPageIndex, 0, (LONG * index))                                            \
    S(METHOD, 35, InsertBulletedList, 0, ())                                                       \
    S(METHOD, 36, InsertNumberedList, 0, ())                                                       \
    S(METHOD, 37, InsertListItem, 0, ())                                                           \
    S(METHOD, 38, InsertParagraph, 0, ())                                                          \
    S(METHOD, 39, InsertHeading, 0, ())                                                            \
    S(METHOD, 40, InsertSection, 0, ())                                                            \
    S(METHOD, 41, InsertBold, 0, ())                                                               \
    S(METHOD, 42, InsertItalic, 0, ())                                                             \
    S(METHOD, 43, InsertInternalLink, 0, (BSTR target, BSTR text))                                 \
    S(PROPGET, 44, CanInsertBulletedList, 0, (VARIANT_BOOL * can))                                 \
    S(PROPGET, 45, CanInsertNumberedList, 0, (VARIANT_BOOL * can))                                 \
    S(PROPGET, 46, CanInsertListItem, 0, (VARIANT_BOOL * can))                                     \
    S(PROPGET, 47, CanInsertParagraph, 0, (VARIANT_BOOL * can))                                    \
    S(PROPGET, 48, CanInsertHeading, 0, (VARIANT_BOOL * can))                                      \
    S(PROPGET, 49, CanInsertSection, 0, (VARIANT_BOOL * can))                                      \
    S(PROPGET, 50, CanSetElementId, 0, (VARIANT_BOOL * can))                                       \
    S(PROPGET, 51, CanClearElementId, 0, (VARIANT_BOOL * can))                                     \
    S(PROPGET, 52, CanJumpToTarget, 0, (VARIANT_BOOL * can))                                       \
    S(PROPGET, 53, CanInsertBold, 0, (VARIANT_BOOL * can))                                         \
    S(PROPGET, 54, CanInsertItalic, 0, (VARIANT_BOOL * can))                                       \
    S(PROPGET, 55, CanInsertInternalLink, 0, (VARIANT_BOOL * can))                                 \
    S(PROPGET, 56, ElementIdList, 0, (BSTR * list))                                                \
    S(METHOD, 57, InsertTitle, 0, ())                                                              \
    S(PROPGET, 58, CanInsertTitle, 0, (VARIANT_BOOL * can))                                        \
    S(METHOD, 59, SetElementId, 0, (BSTR id))                                                      \
    S(METHOD, 60, JumpToTarget, 0, (BSTR id))                                                      \
    S(METHOD, 61, ClearElementId, 0, (BSTR id))                                                    \
    S(METHOD, 62, SetAsFormFieldEx, 0, (LONG kind, BSTR name, BSTR text, BSTR tooltip, BSTR type)) \
    S(METHOD, 63, SetBlockAttribute, 0, (LONG what, LONG placement, LONG value))                   \
    S(METHOD, 64, StartRulerMode, 0, ())                                                           \
    S(METHOD, 65, InsertCheckBox, 0, (BSTR name, BSTR on, BSTR off))                               \
    S(PROPGET, 66, CanInsertCheckBox, 0, (VARIANT_BOOL * can))                                     \
    S(METHOD, 67, SetAsFormField, 0, (BSTR name))                                                  \
    S(METHOD, 68, CloneSection, 0, ())                                                             \
    S(PROPGET, 69, CanCloneSection, 0, (VARIANT_BOOL * can))                                       \
    S(METHOD, 70, DeleteSection, 0, ())                                                            \
    S(METHOD, 71, InsertDocument, 0, (VARIANT source))                                             \
    S(METHOD, 72, LocateCaret, 0, ())                                                              \
    S(METHOD, 73, InsertListField, 0, (BSTR name, VARIANT_BOOL indexed))                           \
    S(PROPGET, 74, CanInsertListField, 0, (VARIANT_BOOL * can))                                    \
    S(METHOD, 75, InsertDateField, 0, (BSTR name))                                                 \
    S(PROPGET, 76, CanInsertDateField, 0, (VARIANT_BOOL * can))                                    \
    S(PROPGET, 77, CurrentFormElement, 0, (XMLVrnFormElement * *element))                          \
    S(METHOD, 78, SelectFormElement, 0, (XMLVrnFormElement * element))                             \
    S(METHOD, 79, InsertRadioButton, 0, (BSTR group, BSTR on))                                     \
    S(METHOD, 80, InsertNumberField, 0, (BSTR name, BSTR format))                                  \
    S(PROPGET, 81, CurrentSection, 0, (XMLVrnFormElement * *section))                              \
    S(PROPGET, 82, CanSetAsFormField, 0, (VARIANT_BOOL * can))                                     \
    S(METHOD, 83, GetCaretPoint, COM_NORETVAL, (LONG * x, LONG * y))                               \
    S(PROPGET, 84, CanDeleteSection, 0, (VARIANT_BOOL * can))                                      \
    S(PROPGET, 85, SelectionProperty, 0, (LONG code, VARIANT * value))                             \
    S(METHOD, 86, InsertBarcode, 0, (BSTR text))                                                   \
    S(METHOD, 87, EditBarcode, 0, ())                                                              \
    S(PROPGET, 88, CanEditBarcode, 0, (VARIANT_BOOL * can))                                        \
    S(PROPGET, 89, IsBarcodeSelected, 0, (VARIANT_BOOL * selected))                                \
    S(METHOD, 90, SetAsFormFieldNamed, 0, (BSTR name, BSTR minOccurs, BSTR maxOccurs))             \
    S(METHOD, 91, ReplaceAll, 0, (BSTR find, BSTR replace, LONG flags, LONG * count))
// The yes/no answers come in two types: slots 11 to 14 return a LONG, while the Can properties
// from slot 44 on return a VARIANT_BOOL, whose true value is -1. Test either against zero and
// never against 1. A Can property does not have a fixed distance from its command: CloneSection is
// 68 and its test 69, but DeleteSection is 70 and its test 84. GetCaretPoint carries COM_NORETVAL
// because x and y are both outputs; without the flag the last pointer would be treated as the
// return value and x would be left as a lone argument.
COM_INTERFACE(_XMLVrnMode, IDispatch, "{EC2DB7C6-F355-41ED-B67F-DDC04FE30F83}", XMLVrnMode_SLOTS);

// Numbering starts again at 7 because this interface derives straight from IDispatch and not from
// _XMLVrnMode. The same number therefore means different things on the two: slot 7 inserts an
// element here and copies the selection there. Never cast one pointer to the other; query for the
// interface instead. The parameter named ignored in Activate still belongs to the signature, so
// callers have to pass a value for it. RowHeight and ColumnWidth can only be written, and they
// take text, which leaves room for a unit next to the number.
#define XMLVrnTextMode_SLOTS(S)                                                                    \
    S(METHOD, 7, InsertElement, 0, (BSTR qname))                                                   \
    S(PROPGET, 8, Active, 0, (LONG * active))                                                      \
    S(METHOD, 9, Activate, 0, (LONG ignored))                                                      \
    S(METHOD, 10, MoveCaret, 0, (LONG command, VARIANT_BOOL extend))                               \
    S(METHOD, 11, InsertLink, 0, (BSTR target, VARIANT_BOOL internal, BSTR text))                  \
    S(METHOD, 12, InsertImage, 0, (BSTR src))                                                      \
    S(PROPGET, 13, CommandState, 0, (LONG * state))                                                \
    S(METHOD, 14, DeleteTableSelection, 0, ())                                                     \
    S(METHOD, 15, AppendRow, 0, ())                                                                \
    S(METHOD, 16, InsertRow, 0, ())                                                                \
    S(METHOD, 17, DeleteRow, 0, ())                                                                \
    S(METHOD, 18, AppendColumn, 0, ())                                                             \
    S(METHOD, 19, InsertColumn, 0, ())                                                             \
    S(METHOD, 20, DeleteColumn, 0, ())                                                             \
    S(METHOD, 21, JoinCellsHorizontal, 0, (VARIANT_BOOL flag))                                     \
    S(METHOD, 22, JoinCellsVertical, 0, (VARIANT_BOOL flag))                                       \
    S(METHOD, 23, SplitCellHorizontal, 0, ())                                                      \
    S(METHOD, 24, SplitCellVertical, 0, ())                                                        \
    S(PROPPUT, 25, RowHeight, 0, (BSTR height))                                                    \
    S(PROPPUT, 26, ColumnWidth, 0, (BSTR width))                                                   \
    S(PROPGET, 27, SelectedText, 0, (BSTR * text))                                                 \
    S(METHOD, 28, InsertFile, 0, (BSTR path))                                                      \
    S(METHOD, 29, InsertText, 0, (BSTR text))                                                      \
    S(METHOD, 30, ColumnWidthsDialog, 0, ())
// No operation in this header hands out an XMLVrnTextMode pointer: the view's Mode slot returns
// _XMLVrnMode, and a client reaches the text commands by querying for the IID given here. The same
// holds for the element, frame and table selections below. For that reason the IID matters more
// than usual, being the one link between a host and these slots. The last slot is 30, and since no
// interface in this header derives from this one, a new operation can go to 31 without disturbing
// any other table.
COM_INTERFACE(XMLVrnTextMode, IDispatch, "{EC2DB7C7-F355-41ED-B67F-DDC04FE30F83}",
              XMLVrnTextMode_SLOTS);

// The four Enabled properties carry their slot number as a name, so moving one to another slot
// would make its name wrong as well as break vtable callers. Enabled24 differs from the other
// three by a leading LONG; a caller that treats the four alike would hand over its result pointer
// in the place of that number. SelectFirst and SelectNext have no out parameter, so the node they
// reach is read afterwards through SelectedNode or XPath. SelectedNode is typed as a bare
// IDispatch, which means its members have to be found by name or by a further query.
#define XMLVrnElementSelection_SLOTS(S)                                                            \
    S(PROPGET, 7, Active, 0, (LONG * active))                                                      \
    S(METHOD, 8, Select, 0, (VARIANT ignored))                                                     \
    S(PROPGET, 9, XPath, 0, (BSTR * xpath))                                                        \
    S(METHOD, 10, SelectByXPath, 0, (BSTR xpath))                                                  \
    S(PROPGET, 11, Count, 0, (LONG * count))                                                       \
    S(PROPGET, 12, SelectedNode, 0, (IDispatch * *node))                                           \
    S(METHOD, 13, SelectFirst, 0, ())                                                              \
    S(METHOD, 14, SelectNext, 0, ())                                                               \
    S(METHOD, 15, Rename, 0, (BSTR name))                                                          \
    S(METHOD, 16, RemoveContainerTags, 0, ())                                                      \
    S(METHOD, 17, Collapse, 0, ())                                                                 \
    S(METHOD, 18, Expand, 0, ())                                                                   \
    S(METHOD, 19, CollapseAll, 0, ())                                                              \
    S(METHOD, 20, ExpandToDepth, 0, (LONG depth))                                                  \
    S(PROPGET, 21, Enabled21, 0, (VARIANT_BOOL * enabled))                                         \
    S(PROPGET, 22, Enabled22, 0, (VARIANT_BOOL * enabled))                                         \
    S(PROPGET, 23, Enabled23, 0, (VARIANT_BOOL * enabled))                                         \
    S(PROPGET, 24, Enabled24, 0, (LONG ignored, VARIANT_BOOL * enabled))                           \
    S(METHOD, 25, ReplaceContent, 0, (BSTR xml))                                                   \
    S(PROPGET, 26, SelectedText, 0, (BSTR * text))
// The table's name drops the leading underscore that the interface has, so the two macro arguments
// are not spelled alike; the interface name must match the entry in XMLVRN_INTERFACES exactly, or
// the later Iid definition finds no complete type. The IID is nearly that of the frame selection:
// the first four groups are equal and the last ends in 83 here and in 84 there. Code that compares
// or logs shortened ids would mix the two up, so always use the whole value.
COM_INTERFACE(_XMLVrnElementSelection, IDispatch, "{EC2DB7C8-F355-41ED-B67F-DDC04FE30F83}",
              XMLVrnElementSelection_SLOTS);

// The first slots look like those of the element selection, with Active at 7, Select at 8, XPath
// at 9 and Count at 11, yet the two interfaces are unrelated types. Slot 12 shows why one cannot
// stand in for the other: there it returns a node through an IDispatch pointer, here it takes a
// VARIANT by value. A call through the wrong pointer type would compile after a cast and pass
// arguments the callee does not expect. Slot 10 also has another name, SelectNodes instead of
// SelectByXPath, so late-bound scripts written for one do not run on the other.
#define XMLVrnFrameSelection_SLOTS(S)                                                              \
    S(PROPGET, 7, Active, 0, (LONG * active))                                                      \
    S(METHOD, 8, Select, 0, (VARIANT ignored))                                                     \
    S(PROPGET, 9, XPath, 0, (BSTR * xpath))                                                        \
    S(METHOD, 10, SelectNodes, 0, (BSTR xpath))                                                    \
    S(PROPGET, 11, Count, 0, (LONG * count))                                                       \
    S(METHOD, 12, Reserved12, COM_HIDDEN, (VARIANT value))                                         \
    S(METHOD, 13, Reserved13, COM_HIDDEN, ())                                                      \
    S(METHOD, 14, Reserved14, COM_HIDDEN, ())
// The three reserved rows close the table, so the next free slot is 15 and not 12. COM_HIDDEN
// concerns how the members are presented; the rows still count as vtable entries, and an
// implementing class has to supply a function for each of them just as for the visible ones. Their
// signatures are part of the layout too: Reserved12 takes a VARIANT, while the two after it take
// nothing. Keep these as they are, because a callee that expects different arguments misreads the
// call even if its position is right.
COM_INTERFACE(XMLVrnFrameSelection, IDispatch, "{EC2DB7C8-F355-41ED-B67F-DDC04FE30F84}",
              XMLVrnFrameSelection_SLOTS);

// The numbering again begins at 7 on its own. Slot 8 is called Activate here and Select in the
// frame and element selections, though the parameter is a VARIANT named ignored in all three. The
// commands that change rows, columns and cells are not in this interface but in XMLVrnTextMode,
// slots 14 to 26, so a host that edits tables needs both pointers. CursorCell returns the cell as
// a plain IDispatch, with a reference the caller has to release.
#define XMLVrnTableSelection_SLOTS(S)                                                              \
    S(PROPGET, 7, Active, 0, (LONG * active))                                                      \
    S(METHOD, 8, Activate, 0, (VARIANT ignored))                                                   \
    S(PROPGET, 9, CursorCell, 0, (IDispatch * *cell))                                              \
    S(METHOD, 10, SelectSpan, 0, (LONG kind))
// The IID ends in 84 like that of the frame selection, but its first group is C9 where the frame
// selection has C8. Together the faces of a mode use C7 and C8 with the ending 83, and C8 and C9
// with the ending 84, so neither the first group nor the ending identifies an interface alone. The
// table stops at slot 10, which makes it the shortest of the dual interfaces; a host that calls
// slot 11 through this pointer reads past the declared vtable.
COM_INTERFACE(XMLVrnTableSelection, IDispatch, "{EC2DB7C9-F355-41ED-B67F-DDC04FE30F84}",
              XMLVrnTableSelection_SLOTS);

// ---------------------------------------------------------------------------------------
// The form fields of a document; a list field adds its items after the common slots.

#define XMLVrnFormElement_SLOTS(S)                                                                 \
    S(PROPGET, 7, Type, 0, (LONG * kind))                                                          \
    S(PROPGET, 8, Value, 0, (BSTR * value))                                                        \
    S(PROPPUT, 9, Value, 0, (BSTR value))                                                          \
    S(PROPGET, 10, Name, 0, (BSTR * name))                                                         \
    S(PROPPUT, 11, Name, 0, (BSTR name))                                                           \
    S(PROPGET, 12, ToolTip, 0, (BSTR * text))                                                      \
    S(PROPPUT, 13, ToolTip, 0, (BSTR text))                                                        \
    S(PROPGET, 14, Format, 0, (BSTR * format))                                                     \
    S(PROPPUT, 15, Format, 0, (BSTR format))                                                       \
    S(PROPGET, 16, Priority, 0, (BSTR * priority))                                                 \
    S(PROPPUT, 17, Priority, 0, (BSTR priority))                                                   \
    S(PROPGET, 18, Group, 0, (BSTR * group))                                                       \
    S(PROPPUT, 19, Group, 0, (BSTR group))                                                         \
    S(PROPGET, 20, NextField, 0, (XMLVrnFormElement * *field))                                     \
    S(PROPGET, 21, PreviousField, 0, (XMLVrnFormElement * *field))                                 \
    S(PROPGET, 22, Parent, 0, (XMLVrnFormElement * *field))                                        \
    S(PROPGET, 23, FirstChild, 0, (XMLVrnFormElement * *field))                                    \
    S(METHOD, 24, FindField, 0, (BSTR value, XMLVrnFormElement * *field))                          \
    S(PROPGET, 25, XPath, 0, (BSTR * xpath))                                                       \
    S(PROPGET, 26, DataValue, 0, (BSTR * value))                                                   \
    S(PROPPUT, 27, DataValue, 0, (BSTR value))
// Slot 27 must remain the last one here. XMLVrnFormList continues this table at 28, so an added
// row would collide with IsIndexed and shift every list operation; a new common operation needs
// another interface or a place after the list's own slots. The walking properties NextField,
// PreviousField, Parent and FirstChild are typed as XMLVrnFormElement even when the field is a
// list, so the list operations are reached by querying the returned pointer for XMLVrnFormList.
// Each step of such a walk yields a new reference, and the previous one has to be released.
COM_INTERFACE(XMLVrnFormElement, IDispatch, "{5217C6A3-9CD9-4D31-A8D3-81DD4C02FFB4}",
              XMLVrnFormElement_SLOTS);

// The numbers start at 28 because slots 7 to 27 come from the base interface and are not repeated.
// With 8-byte pointers IsIndexed is at byte 224, directly behind the base's DataValue setter at
// 216. An item has two sides with different types: ItemText is a BSTR, while ItemValue is a
// VARIANT and so can keep a number or a date without turning it into text. AddItem takes both at
// once in that order, and ItemText and ItemValue address an existing item by its index.
#define XMLVrnFormList_SLOTS(S)                                                                    \
    S(PROPGET, 28, IsIndexed, 0, (VARIANT_BOOL * indexed))                                         \
    S(PROPGET, 29, ItemText, 0, (LONG index, BSTR * text))                                         \
    S(PROPPUT, 30, ItemText, 0, (LONG index, BSTR text))                                           \
    S(PROPGET, 31, ItemValue, 0, (LONG index, VARIANT * value))                                    \
    S(PROPPUT, 32, ItemValue, 0, (LONG index, VARIANT value))                                      \
    S(PROPGET, 33, ItemCount, 0, (LONG * count))                                                   \
    S(METHOD, 34, AddItem, 0, (BSTR text, VARIANT value))                                          \
    S(PROPGET, 35, ListNode, 0, (IDispatch * *node))                                               \
    S(METHOD, 36, ClearItems, 0, ())                                                               \
    S(METHOD, 37, AppendItemsXml, 0, (BSTR xml))                                                   \
    S(PROPGET, 38, ListAttribute, 0, (BSTR * name))                                                \
    S(PROPPUT, 39, ListAttribute, 0, (BSTR name))                                                  \
    S(PROPGET, 40, Condition, 0, (BSTR * condition))                                               \
    S(PROPPUT, 41, Condition, 0, (BSTR condition))                                                 \
    S(PROPGET, 42, Filter, 0, (BSTR * filter))                                                     \
    S(PROPPUT, 43, Filter, 0, (BSTR filter))
// This is the one interface in the header whose base is not IDispatch. Its base has to be a
// complete type here, so the declaration must stay below that of XMLVrnFormElement. A list pointer
// converts to a field pointer without a query and can be given to SelectFormElement as it is; the
// other direction needs QueryInterface, because an arbitrary field does not have slots 28 to 43.
// The interface therefore answers DISPIDs 7 to 43, the first 21 of them with the same meaning as
// on any field.
COM_INTERFACE(XMLVrnFormList, XMLVrnFormElement, "{5217C6A3-9CD9-4D31-A8D3-81DD4C02FFB5}",
              XMLVrnFormList_SLOTS);

// ---------------------------------------------------------------------------------------
// A named enumeration (value list) of a form.

#define XMLVrnEnumeration_SLOTS(S)                                                                 \
    S(PROPGET, 7, IsConditional, 0, (VARIANT_BOOL * conditional))                                  \
    S(PROPGET, 8, ItemText, 0, (LONG index, BSTR * text))                                          \
    S(PROPPUT, 9, ItemText, 0, (LONG index, BSTR text))                                            \
    S(PROPGET, 10, ItemValue, 0, (LONG index, VARIANT * value))                                    \
    S(PROPPUT, 11, ItemValue, 0, (LONG index, VARIANT value))                                      \
    S(PROPGET, 12, Count, 0, (LONG * count))                                                       \
    S(METHOD, 13, AddItem, 0, (BSTR text, VARIANT value))                                          \
    S(PROPGET, 14, ListNode, 0, (IDispatch * *node))                                               \
    S(METHOD, 15, Clear, 0, ())                                                                    \
    S(PROPGET, 16, Name, 0, (BSTR * name))                                                         \
    S(PROPPUT, 17, Name, 0, (BSTR name))                                                           \
    S(PROPGET, 18, Case, 0, (BSTR * text))                                                         \
    S(PROPPUT, 19, Case, 0, (BSTR text))                                                           \
    S(METHOD, 20, FirstCase, 0, ())                                                                \
    S(METHOD, 21, NextCase, 0, (VARIANT_BOOL * more))                                              \
    S(METHOD, 22, AddCase, 0, (BSTR text))                                                         \
    S(METHOD, 23, RemoveCase, 0, ())                                                               \
    S(PROPGET, 24, ItemFilter, 0, (LONG index, BSTR * filter))                                     \
    S(PROPPUT, 25, ItemFilter, 0, (LONG index, BSTR filter))                                       \
    S(METHOD, 26, RemoveItem, 0, (LONG index))                                                     \
    S(PROPGET, 27, ItemDefault, 0, (LONG index, VARIANT_BOOL * isDefault))                         \
    S(PROPPUT, 28, ItemDefault, 0, (LONG index, VARIANT_BOOL isDefault))                           \
    S(PROPGET, 29, UpdateUrl, 0, (BSTR * url))                                                     \
    S(PROPPUT, 30, UpdateUrl, 0, (BSTR url))                                                       \
    S(PROPGET, 31, NotEmbedded, 0, (VARIANT_BOOL * notEmbedded))                                   \
    S(PROPPUT, 32, NotEmbedded, 0, (VARIANT_BOOL notEmbedded))                                     \
    S(PROPGET, 33, UpdateXsl, 0, (BSTR * xsl))                                                     \
    S(PROPPUT, 34, UpdateXsl, 0, (BSTR xsl))                                                       \
    S(PROPGET, 35, HasExtraItemData, 0, (VARIANT_BOOL * has))
// Case and RemoveCase do not say which case they mean, so they work on a current one, which
// FirstCase and NextCase move. To visit them all, call FirstCase, read Case, then call NextCase
// until more comes back as zero. The item operations resemble those of XMLVrnFormList but share no
// positions: ItemText is at 8 and 9 here and at 29 and 30 there. The document's GetEnumeration
// returns this type directly, whereas its GetEnumerationOf returns an IDispatch that must be
// queried for it.
COM_INTERFACE(XMLVrnEnumeration, IDispatch, "{5217C6A3-9CD9-4D31-A8D3-81DD4C02FFB6}",
              XMLVrnEnumeration_SLOTS);

// ---------------------------------------------------------------------------------------
// The data model of a second-generation form: data items, binds and submissions.

#define XMLVrnFormDataItem_SLOTS(S)                                                                \
    S(PROPGET, 7, Kind, 0, (LONG * kind))                                                          \
    S(PROPGET, 8, Value, 0, (BSTR * value))                                                        \
    S(PROPPUT, 9, Value, 0, (BSTR value))                                                          \
    S(PROPGET, 10, Name, 0, (BSTR * name))                                                         \
    S(PROPGET, 11, Prefix, 0, (BSTR * prefix))                                                     \
    S(PROPGET, 12, NamespaceURI, 0, (BSTR * uri))                                                  \
    S(PROPGET, 13, NextSibling, 0, (XMLVrnFormDataItem * *item))                                   \
    S(PROPGET, 14, PreviousSibling, 0, (XMLVrnFormDataItem * *item))                               \
    S(PROPGET, 15, Parent, 0, (XMLVrnFormDataItem * *item))                                        \
    S(PROPGET, 16, FirstChild, 0, (XMLVrnFormDataItem * *item))                                    \
    S(METHOD, 17, AddChild, 0, (LONG kind, BSTR name, XMLVrnFormDataItem * *item))                 \
    S(METHOD, 18, RemoveChild, 0, (XMLVrnFormDataItem * child))                                    \
    S(METHOD, 19, IsSameNode, 0, (XMLVrnFormDataItem * other, VARIANT_BOOL * same))                \
    S(PROPGET, 20, XPath, 0, (BSTR * xpath))                                                       \
    S(METHOD, 21, MoveTo, 0, (XMLVrnFormDataItem * target, VARIANT_BOOL before))
// Value is the sole property with a setter; name, prefix and namespace can be read but not
// changed, so renaming an item means adding another and removing the old. To go through a tree,
// take FirstChild of an item and then NextSibling of each child, starting from the document's
// ModelInstance. Use IsSameNode to find out whether two pointers mean one node: COM guarantees
// equal pointers just for IUnknown, so comparing XMLVrnFormDataItem pointers with == can say no
// for the same node. The table may name its own interface because the type was declared in
// advance.
COM_INTERFACE(XMLVrnFormDataItem, IDispatch, "{5217C6A3-9CD9-4D31-A8D3-81DD4C02FFB7}",
              XMLVrnFormDataItem_SLOTS);

// ReadOnly, Required, Relevant, Calculate and Constraint are text and not flags, because in
// XForms, whose vocabulary this follows, these properties of a bind are XPath expressions. A text
// such as false() is not empty, so testing whether the string has characters does not tell if the
// rule applies; the expression must be evaluated against the data. Mind the equal names elsewhere
// with another type: the document's ReadOnly is a VARIANT_BOOL, and so is Relevant on a
// submission. The binds form a tree of their own, with ParentBind, FirstChildBind and NextBind for
// walking it.
#define XMLVrnFormBind_SLOTS(S)                                                                    \
    S(PROPGET, 7, Id, 0, (BSTR * id))                                                              \
    S(PROPPUT, 8, Id, 0, (BSTR id))                                                                \
    S(PROPGET, 9, NextBind, 0, (XMLVrnFormBind * *bind))                                           \
    S(PROPGET, 10, PreviousBind, 0, (XMLVrnFormBind * *bind))                                      \
    S(PROPGET, 11, ParentBind, 0, (XMLVrnFormBind * *bind))                                        \
    S(PROPGET, 12, FirstChildBind, 0, (XMLVrnFormBind * *bind))                                    \
    S(METHOD, 13, AddBind, 0,                                                                      \
      (BSTR id, XMLVrnFormDataItem * item, LONG mode, XMLVrnFormBind * *bind))                     \
    S(METHOD, 14, RemoveBind, 0, (XMLVrnFormBind * child))                                         \
    S(PROPGET, 15, Nodeset, 0, (BSTR * nodeset))                                                   \
    S(PROPPUT, 16, Nodeset, 0, (BSTR nodeset))                                                     \
    S(PROPGET, 17, Type, 0, (BSTR * type))                                                         \
    S(PROPPUT, 18, Type, 0, (BSTR type))                                                           \
    S(PROPGET, 19, ReadOnly, 0, (BSTR * text))                                                     \
    S(PROPPUT, 20, ReadOnly, 0, (BSTR text))                                                       \
    S(PROPGET, 21, Required, 0, (BSTR * text))                                                     \
    S(PROPPUT, 22, Required, 0, (BSTR text))                                                       \
    S(PROPGET, 23, Relevant, 0, (BSTR * text))                                                     \
    S(PROPPUT, 24, Relevant, 0, (BSTR text))                                                       \
    S(PROPGET, 25, Calculate, 0, (BSTR * text))                                                    \
    S(PROPPUT, 26, Calculate, 0, (BSTR text))                                                      \
    S(PROPGET, 27, Depends, 0, (BSTR * text))                                                      \
    S(PROPPUT, 28, Depends, 0, (BSTR text))                                                        \
    S(PROPGET, 29, DataXPath, 0, (BSTR * xpath))                                                   \
    S(METHOD, 30, SelectData, 0, (XMLVrnFormDataItem * *item))                                     \
    S(PROPGET, 31, Constraint, 0, (BSTR * text))                                                   \
    S(PROPPUT, 32, Constraint, 0, (BSTR text))                                                     \
    S(PROPGET, 33, ConstraintComment, 0, (BSTR * text))                                            \
    S(PROPPUT, 34, ConstraintComment, 0, (BSTR text))
// Binds and data items are joined in both directions here: AddBind takes an XMLVrnFormDataItem as
// its second argument, and SelectData gives one back, while DataXPath offers the place as text and
// cannot be set. A client enters through the document, by RootBind for the whole tree or by
// GetBind for one id. RemoveBind takes the child's pointer and not its id, so a caller that knows
// just the id fetches the bind first. The client's own reference outlives that call and still has
// to be released.
COM_INTERFACE(XMLVrnFormBind, IDispatch, "{5217C6A3-9CD9-4D31-A8D3-81DD4C02FFB8}",
              XMLVrnFormBind_SLOTS);

// Slots 7 to 24 are strict pairs, the getter on the odd number and the setter on the next even
// one: Action reads at 11 and writes at 12. Slots 25 and 26 are methods, and the pattern resumes
// with ReplaceBind at 27 and 28. Two names need care because they mean something else on other
// interfaces: Validate is a switch of the submission here and an operation of the document at its
// slot 17, and Method is a property kept as text. GetAttribute and SetAttribute reach attributes
// by name and carry their values as VARIANTs.
#define XMLVrnFormSubmit_SLOTS(S)                                                                  \
    S(PROPGET, 7, Id, 0, (BSTR * id))                                                              \
    S(PROPPUT, 8, Id, 0, (BSTR id))                                                                \
    S(PROPGET, 9, BindElement, 0, (BSTR * id))                                                     \
    S(PROPPUT, 10, BindElement, 0, (BSTR id))                                                      \
    S(PROPGET, 11, Action, 0, (BSTR * url))                                                        \
    S(PROPPUT, 12, Action, 0, (BSTR url))                                                          \
    S(PROPGET, 13, Method, 0, (BSTR * method))                                                     \
    S(PROPPUT, 14, Method, 0, (BSTR method))                                                       \
    S(PROPGET, 15, Replace, 0, (BSTR * replace))                                                   \
    S(PROPPUT, 16, Replace, 0, (BSTR replace))                                                     \
    S(PROPGET, 17, OmitXmlDeclaration, 0, (VARIANT_BOOL * on))                                     \
    S(PROPPUT, 18, OmitXmlDeclaration, 0, (VARIANT_BOOL on))                                       \
    S(PROPGET, 19, Validate, 0, (VARIANT_BOOL * on))                                               \
    S(PROPPUT, 20, Validate, 0, (VARIANT_BOOL on))                                                 \
    S(PROPGET, 21, Relevant, 0, (VARIANT_BOOL * on))                                               \
    S(PROPPUT, 22, Relevant, 0, (VARIANT_BOOL on))                                                 \
    S(PROPGET, 23, CutNamespaces, 0, (VARIANT_BOOL * on))                                          \
    S(PROPPUT, 24, CutNamespaces, 0, (VARIANT_BOOL on))                                            \
    S(METHOD, 25, GetAttribute, 0, (BSTR name, VARIANT * value))                                   \
    S(METHOD, 26, SetAttribute, 0, (BSTR name, VARIANT value))                                     \
    S(PROPGET, 27, ReplaceBind, 0, (BSTR * id))                                                    \
    S(PROPPUT, 28, ReplaceBind, 0, (BSTR id))
// BindElement and ReplaceBind exchange the id of a bind as text, not an XMLVrnFormBind pointer; to
// get at the bind itself, pass that id to the document's GetBind. Submissions are reached the same
// way from the document: GetSubmission and RemoveSubmission take a VARIANT key, AddSubmission
// takes an id as BSTR and returns the new object. The switches are VARIANT_BOOL, so a C++ caller
// sets them with VARIANT_TRUE, which is -1, rather than with the 1 of TRUE.
COM_INTERFACE(XMLVrnFormSubmit, IDispatch, "{5217C6A3-9CD9-4D31-A8D3-81DD4C02FFB9}",
              XMLVrnFormSubmit_SLOTS);

// ---------------------------------------------------------------------------------------
// Events. Sinks receive them through IDispatch::Invoke as methods; the parameters are
// listed in declaration order (DISPPARAMS holds them reversed). Yes/no events read the
// result VARIANT left by the last sink, text events its BSTR.

#define XMLVrnDocumentEvents_SLOTS(S)                                                              \
    S(METHOD, 1, UpdateDialog, 0, (UINT Value))                                                    \
    S(METHOD, 2, DocumentNew, 0, ())                                                               \
    S(METHOD, 3, DocumentOpen, 0, ())                                                              \
    S(METHOD, 4, DocumentClose, 0, ())                                                             \
    S(METHOD, 5, DocumentChanged, 0, ())                                                           \
    S(METHOD, 6, DocumentChangeNumPages, 0, (UINT Value))                                          \
    S(METHOD, 7, DocumentStartPrintingPage, 0, (UINT Value))                                       \
    S(METHOD, 8, BeforeSaveCSS, 0, ())                                                             \
    S(METHOD, 9, CornerBtnPressed, 0, ())                                                          \
    S(METHOD, 10, Progress, 0, (UINT From, UINT Pos))                                              \
    S(METHOD, 11, BackgroundProcess, 0, ())                                                        \
    S(METHOD, 12, Focused, 0, (UINT Value))                                                        \
    S(METHOD, 13, AppCall, 0,                                                                      \
      (BSTR functionName, BSTR param1, BSTR param2, BSTR param3, BSTR param4, BSTR param5))        \
    S(METHOD, 101, MouseArrivedToACR, 0, (UINT ActiveRectType, BSTR XPath))                        \
    S(METHOD, 102, MouseLeaveACR, 0, (UINT ActiveRectType, BSTR XPath))                            \
    S(METHOD, 103, MouseLBDown, 0, (UINT ActiveRectType, BSTR XPath))                              \
    S(METHOD, 104, MouseLBDblClk, 0, (UINT ActiveRectType, BSTR XPath))                            \
    S(METHOD, 105, MouseLBUp, 0, (UINT ActiveRectType, BSTR XPath))                                \
    S(METHOD, 106, MouseRBDown, 0, (UINT ActiveRectType, BSTR XPath))                              \
    S(METHOD, 107, MouseRBDblClk, 0, (UINT ActiveRectType, BSTR XPath))                            \
    S(METHOD, 108, MouseRBUp, 0, (UINT ActiveRectType, BSTR XPath))                                \
    S(METHOD, 109, NeedToolTipText, 0, (UINT ActiveRectType, BSTR XPath))                          \
    S(METHOD, 110, KeyReturn, 0, (UINT ActiveRectType, BSTR XPath))                                \
    S(METHOD, 111, PositionChanging, 0, (UINT ActiveRectType, BSTR XPath))                         \
    S(METHOD, 112, GetTextForNode, 0, (BSTR name, BSTR xpath))                                     \
    S(METHOD, 113, LeaveFormField, 0, (BSTR priority, BSTR value, BSTR datatypename))              \
    S(METHOD, 114, FormFieldKeyDown, 0,                                                            \
      (UINT key, UINT currentoffset, UINT lLastOffset, BSTR texttoinsert, BSTR value,              \
       BSTR datatypename))                                                                         \
    S(METHOD, 115, AfterMouseRBDown, 0, (UINT ActiveRectType, BSTR XPath))                         \
    S(METHOD, 116, AfterMouseLBDown, 0, (UINT ActiveRectType, BSTR XPath))
// The numbers of an event interface are DISPIDs alone and no vtable positions, since a sink is
// called through Invoke; that is why the jump from 13 to 101 needs no filler rows. For Progress a
// sink finds Pos in rgvarg[0] and From in rgvarg[1]. For FormFieldKeyDown with its six parameters,
// key is in rgvarg[5] and datatypename in rgvarg[0]. These ids may equal those of the dual
// interfaces, 10 for instance being Saved on the document, without conflict, because they belong
// to different interfaces. Sinks compare against these values, so keep them fixed.
COM_DISPINTERFACE(_XMLVrnDocumentEvents, "{DBC5DB51-BA40-4429-D29F-7764D8107ADF}",
                  XMLVrnDocumentEvents_SLOTS);

// The ids 20 to 22 do not occur among the document events, which use 1 to 13 and 101 to 116, so
// one sink can serve both interfaces with a single switch on the DISPID; keep new numbers apart
// for the same reason. The position of Doc in the reversed arguments depends on the event:
// LoadDataRequest has three parameters and puts it in rgvarg[2], the other two have two and put it
// in rgvarg[1]. The arguments belong to the caller, so a sink that keeps the document beyond the
// call has to add its own reference.
#define XMLVrnApplicationEvents_SLOTS(S)                                                           \
    S(METHOD, 20, LoadDataRequest, 0, (_XMLVrnDocument * Doc, BSTR URL, UINT dataID))              \
    S(METHOD, 21, LoadSchemaRequest, 0, (_XMLVrnDocument * Doc, BSTR URL))                         \
    S(METHOD, 22, LoadStyleRequest, 0, (_XMLVrnDocument * Doc, BSTR URL))
// A client subscribes by asking the source object for the connection point with this IID and
// passing its sink to Advise; the returned cookie is needed later for Unadvise. The id differs
// from that of the document events in the first group alone, DB50 against DB51 at its end, and a
// sink connected with the wrong one would wait for DISPIDs that do not come. The event interface
// has nothing in common with _XMLVrnApplication but part of the name: that one is called by the
// host, this one is implemented by it.
COM_DISPINTERFACE(_XMLVrnApplicationEvents, "{DBC5DB50-BA40-4429-D29F-7764D8107ADF}",
                  XMLVrnApplicationEvents_SLOTS);

// The IIDs behind the dispatch types named at the top.
#define XMLVRN_DISPATCH_TYPE_IID(Name)                                                             \
    inline IID platform_com_detail::VarTypeOf<Name*>::Iid() {                                      \
        return Name::iid;                                                                          \
    }
// The second expansion gives each Iid declared at the top its body, returning the iid of the
// interface. It has to come after the last COM_INTERFACE, because Name::iid can only be looked up
// in a complete type; moved further up, it would fail to compile for every interface not yet
// declared. The functions are inline so that several source files can include the header without
// duplicate definitions. Unlike the first expansion it needs no wrapper for a semicolon, since
// each entry ends with the brace of a function body.
XMLVRN_INTERFACES(XMLVRN_DISPATCH_TYPE_IID)
#undef XMLVRN_DISPATCH_TYPE_IID

// The type library: every interface above, in the order of this header.
const ComLibraryDesc& TarvexTypeLibrary();
