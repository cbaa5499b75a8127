// The XML document object model: DOM documents, nodes, node lists, named node maps,
// parse errors, XPath selections, XSLT templates and processors, the XML Schema cache
// and the schema object model. Each interface is an abstract class whose declaration
// order is the public slot order; properties are get_/put_/putref_ methods.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"
#include "platform/com/dispatch.h"

// An interface of this layer declared from its slot list; its description (type info,
// late-bound calls) is made from the same list where every interface is complete.
#define MSXML_INTERFACE(Name, Base, iidText, SLOTS)                                                \
    struct Name : Base {                                                                           \
        static constexpr IID iid = GuidFromText(iidText);                                          \
        SLOTS(COM_SLOT_DECLARE)                                                                    \
        static const ComTypeDesc& Description();                                                   \
                                                                                                   \
    protected:                                                                                     \
        ~Name() = default;                                                                         \
    }

// Values 1 to 12 are the nodeType numbers of the W3C DOM, and 0 stands outside that range for "no
// node type". They reach callers as plain integers through get_nodeType, and the first argument of
// createNode is a variant that can carry one, so renumbering would silently change what callers
// see.
enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

// Item types of the schema object model.
enum SOMITEMTYPE {
    // The high bits sort the values into families: 0x1000 for declarations and constraints, 0x2000
    // for types, 0x4000 for particles and wildcards, with 0x0800 marking null items. A family can
    // be tested with a mask: 0x2113 & 0x2000 is non-zero, so SOMITEM_DATATYPE_INT is a type, while
    // 0x4003 & 0x2000 is 0, so an element is not.
    SOMITEM_SCHEMA = 0x1000,
    SOMITEM_ATTRIBUTE = 0x1001,
    SOMITEM_ATTRIBUTEGROUP = 0x1002,
    // This is the notation declared in a schema. The built-in simple type of the same name is
    // SOMITEM_DATATYPE_NOTATION, in the types family, so the two must not be mixed up.
    SOMITEM_NOTATION = 0x1003,
    // General value of the identity constraints. The three kinds that follow keep its upper byte
    // and number themselves in the lower one: 0x1103 & 0xFF00 gives 0x1100, so a unique constraint
    // is recognised as an identity constraint.
    SOMITEM_IDENTITYCONSTRAINT = 0x1100,
    SOMITEM_KEY = 0x1101,
    SOMITEM_KEYREF = 0x1102,
    SOMITEM_UNIQUE = 0x1103,
    // The 0x2000 bit is shared by the type values. Below it, built-in datatypes add 0x0100, simple
    // types 0x0200 and complex types 0x0400, so a single bit test tells these three apart.
    SOMITEM_ANYTYPE = 0x2000,
    // Base of the built-in datatypes, which run without a gap in alphabetical order from 0x2101 to
    // 0x212D. A new name can't be slotted into its alphabetical place without shifting the
    // published numbers after it.
    SOMITEM_DATATYPE = 0x2100,
    SOMITEM_DATATYPE_ANYTYPE = 0x2101,
    SOMITEM_DATATYPE_ANYURI = 0x2102,
    SOMITEM_DATATYPE_BASE64BINARY = 0x2103,
    SOMITEM_DATATYPE_BOOLEAN = 0x2104,
    SOMITEM_DATATYPE_BYTE = 0x2105,
    SOMITEM_DATATYPE_DATE = 0x2106,
    SOMITEM_DATATYPE_DATETIME = 0x2107,
    // DAY, MONTH, MONTHDAY, YEAR and YEARMONTH are the XML Schema types gDay, gMonth, gMonthDay,
    // gYear and gYearMonth; the enumerators drop the leading g.
    SOMITEM_DATATYPE_DAY = 0x2108,
    SOMITEM_DATATYPE_DECIMAL = 0x2109,
    SOMITEM_DATATYPE_DOUBLE = 0x210A,
    SOMITEM_DATATYPE_DURATION = 0x210B,
    SOMITEM_DATATYPE_ENTITIES = 0x210C,
    SOMITEM_DATATYPE_ENTITY = 0x210D,
    SOMITEM_DATATYPE_FLOAT = 0x210E,
    SOMITEM_DATATYPE_HEXBINARY = 0x210F,
    SOMITEM_DATATYPE_ID = 0x2110,
    SOMITEM_DATATYPE_IDREF = 0x2111,
    SOMITEM_DATATYPE_IDREFS = 0x2112,
    SOMITEM_DATATYPE_INT = 0x2113,
    SOMITEM_DATATYPE_INTEGER = 0x2114,
    SOMITEM_DATATYPE_LANGUAGE = 0x2115,
    SOMITEM_DATATYPE_LONG = 0x2116,
    SOMITEM_DATATYPE_MONTH = 0x2117,
    SOMITEM_DATATYPE_MONTHDAY = 0x2118,
    SOMITEM_DATATYPE_NAME = 0x2119,
    SOMITEM_DATATYPE_NCNAME = 0x211A,
    SOMITEM_DATATYPE_NEGATIVEINTEGER = 0x211B,
    SOMITEM_DATATYPE_NMTOKEN = 0x211C,
    SOMITEM_DATATYPE_NMTOKENS = 0x211D,
    SOMITEM_DATATYPE_NONNEGATIVEINTEGER = 0x211E,
    SOMITEM_DATATYPE_NONPOSITIVEINTEGER = 0x211F,
    SOMITEM_DATATYPE_NORMALIZEDSTRING = 0x2120,
    SOMITEM_DATATYPE_NOTATION = 0x2121,
    SOMITEM_DATATYPE_POSITIVEINTEGER = 0x2122,
    SOMITEM_DATATYPE_QNAME = 0x2123,
    SOMITEM_DATATYPE_SHORT = 0x2124,
    SOMITEM_DATATYPE_STRING = 0x2125,
    SOMITEM_DATATYPE_TIME = 0x2126,
    SOMITEM_DATATYPE_TOKEN = 0x2127,
    SOMITEM_DATATYPE_UNSIGNEDBYTE = 0x2128,
    SOMITEM_DATATYPE_UNSIGNEDINT = 0x2129,
    SOMITEM_DATATYPE_UNSIGNEDLONG = 0x212A,
    SOMITEM_DATATYPE_UNSIGNEDSHORT = 0x212B,
    SOMITEM_DATATYPE_YEAR = 0x212C,
    SOMITEM_DATATYPE_YEARMONTH = 0x212D,
    // Set apart from the contiguous run at the top of the 0x21xx block. It still answers to the
    // datatype mask, since 0x21FF & 0xFF00 is 0x2100, but code that loops from 0x2101 to 0x212D
    // doesn't meet it.
    SOMITEM_DATATYPE_ANYSIMPLETYPE = 0x21FF,
    SOMITEM_SIMPLETYPE = 0x2200,
    SOMITEM_COMPLEXTYPE = 0x2400,
    // The 0x4000 bit covers what can stand in a content model, and also the attribute wildcard,
    // SOMITEM_ANYATTRIBUTE. Testing this bit alone therefore doesn't prove that an item belongs to
    // an element's content.
    SOMITEM_PARTICLE = 0x4000,
    SOMITEM_ANY = 0x4001,
    SOMITEM_ANYATTRIBUTE = 0x4002,
    SOMITEM_ELEMENT = 0x4003,
    // Model groups add 0x0100 to the particle bit, so 0x4103 & 0xFF00 gives 0x4100 for a sequence.
    // The empty particle, 0x4104, passes the same test although it is not an all, choice or
    // sequence.
    SOMITEM_GROUP = 0x4100,
    SOMITEM_ALL = 0x4101,
    SOMITEM_CHOICE = 0x4102,
    SOMITEM_SEQUENCE = 0x4103,
    SOMITEM_EMPTYPARTICLE = 0x4104,
    // The null items set the 0x0800 bit on top of the value they stand in for: SOMITEM_ELEMENT
    // 0x4003 becomes 0x4803, and SOMITEM_ANYTYPE 0x2000 becomes 0x2800. They still pass the family
    // tests, so check this bit first when a null item must not be treated as a real one.
    SOMITEM_NULL = 0x0800,
    SOMITEM_NULL_TYPE = 0x2800,
    SOMITEM_NULL_ANY = 0x4801,
    SOMITEM_NULL_ANYATTRIBUTE = 0x4802,
    SOMITEM_NULL_ELEMENT = 0x4803,
};

// Answered by ISchemaComplexType's contentType. Only ELEMENTONLY and MIXED allow child elements,
// and only TEXTONLY and MIXED allow character data beyond white space, so look at this value
// before walking the content model.
enum SCHEMACONTENTTYPE {
    SCHEMACONTENTTYPE_EMPTY = 0,
    SCHEMACONTENTTYPE_TEXTONLY = 1,
    SCHEMACONTENTTYPE_ELEMENTONLY = 2,
    SCHEMACONTENTTYPE_MIXED = 3,
};

// Zero is optional, which is also what XML Schema assumes for an attribute declaration without a
// use. The numbers don't rise with strictness (prohibited comes before required), so compare them
// for equality and not by order.
enum SCHEMAUSE {
    SCHEMAUSE_OPTIONAL = 0,
    SCHEMAUSE_PROHIBITED = 1,
    SCHEMAUSE_REQUIRED = 2,
};

// The values from 0x1 to 0x10 are bits that can be combined: a type closed to both extension and
// restriction has 0x2 | 0x4 = 0x6. Because this is an unscoped enumeration, such an expression has
// an integer type in C++ and needs a cast to be stored back.
enum SCHEMADERIVATIONMETHOD {
    SCHEMADERIVATIONMETHOD_EMPTY = 0,
    SCHEMADERIVATIONMETHOD_SUBSTITUTION = 0x1,
    SCHEMADERIVATIONMETHOD_EXTENSION = 0x2,
    SCHEMADERIVATIONMETHOD_RESTRICTION = 0x4,
    SCHEMADERIVATIONMETHOD_LIST = 0x8,
    SCHEMADERIVATIONMETHOD_UNION = 0x10,
    // Wider than the five named bits together, which make only 0x1F. Test single methods with a
    // bitwise and, as 0xFF & 0x4 is non-zero; an equality test against the OR of the named bits
    // would fail.
    SCHEMADERIVATIONMETHOD_ALL = 0xFF,
    // A bit of its own outside ALL, so NONE & ALL is 0 and no derivation method seems to be set.
    // It isn't zero, however: code that checks for "nothing" by comparing with 0 matches EMPTY and
    // misses NONE.
    SCHEMADERIVATIONMETHOD_NONE = 0x100,
};

// Zero already means atomic, so the absence of a variety is -1. A zero-filled variable therefore
// reads as an atomic type; start from NONE where no answer is meant.
enum SCHEMATYPEVARIETY {
    SCHEMATYPEVARIETY_NONE = -1,
    SCHEMATYPEVARIETY_ATOMIC = 0,
    SCHEMATYPEVARIETY_LIST = 1,
    SCHEMATYPEVARIETY_UNION = 2,
};

// As with the variety, absence is -1 because 0 is a real setting. In XML Schema, replace turns
// each tab and line break into a space, and collapse then also joins runs of spaces and trims the
// ends: tab, a, tab, tab, b becomes " a  b" under replace and "a b" under collapse.
enum SCHEMAWHITESPACE {
    SCHEMAWHITESPACE_NONE = -1,
    SCHEMAWHITESPACE_PRESERVE = 0,
    SCHEMAWHITESPACE_REPLACE = 1,
    SCHEMAWHITESPACE_COLLAPSE = 2,
};

// The enumerations cross late-bound calls as 32-bit integers.
#define MSXML_ENUM_VARTYPE(type)                                                                   \
    template <> struct platform_com_detail::VarTypeOf<type> {                                      \
        static constexpr VARTYPE vt = VT_I4;                                                       \
        static IID Iid() { return GUID_NULL; }                                                     \
    }
// An enumeration that appears in a slot needs a line here, ahead of the interfaces, because a
// template specialisation must be declared before anything makes the compiler instantiate the
// general template for that type. The macro specialises a template of another namespace by its
// qualified name, so these lines have to stay at global scope.
MSXML_ENUM_VARTYPE(DOMNodeType);
MSXML_ENUM_VARTYPE(SOMITEMTYPE);
MSXML_ENUM_VARTYPE(SCHEMACONTENTTYPE);
MSXML_ENUM_VARTYPE(SCHEMAUSE);
MSXML_ENUM_VARTYPE(SCHEMADERIVATIONMETHOD);
MSXML_ENUM_VARTYPE(SCHEMATYPEVARIETY);
MSXML_ENUM_VARTYPE(SCHEMAWHITESPACE);
#undef MSXML_ENUM_VARTYPE

// The slot lists refer to one another in circles: a node hands out its document, and the document
// is itself a node. Pointers to declared but incomplete types are enough to declare the methods,
// so these names come first. An interface needs a line here when a slot list mentions it before
// its definition; IXSLTemplate needs none, as it is defined just before the processor that uses
// it.
struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMDocumentType;
struct IXMLDOMImplementation;
struct IXMLDOMElement;
struct IXMLDOMDocumentFragment;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMCDATASection;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMAttribute;
struct IXMLDOMEntityReference;
struct IXMLDOMParseError;
struct IXMLDOMSchemaCollection;
struct IXMLDOMSelection;
struct IXSLProcessor;
struct ISchema;
struct ISchemaItem;
struct ISchemaItemCollection;
struct ISchemaStringCollection;
struct ISchemaType;
struct ISchemaComplexType;
struct ISchemaModelGroup;
struct ISchemaElement;
struct ISchemaAny;

// Interfaces the layer names in its slots without providing them: the document type,
// the implementation object and entity references.
#define MSXML_OPAQUE_VARTYPE(type)                                                                 \
    template <> struct platform_com_detail::VarTypeOf<type*> {                                     \
        static constexpr VARTYPE vt = VT_DISPATCH;                                                 \
        static IID Iid() { return GUID_NULL; }                                                     \
    }
// These three types stay incomplete, so they have no iid member that a type description could
// read. The specialisations give a dispatch type with a null interface id instead. C++ callers can
// hold such a pointer but can't call a method through it or convert it to a base interface.
MSXML_OPAQUE_VARTYPE(IXMLDOMDocumentType);
MSXML_OPAQUE_VARTYPE(IXMLDOMImplementation);
MSXML_OPAQUE_VARTYPE(IXMLDOMEntityReference);
#undef MSXML_OPAQUE_VARTYPE

// An entry gives the kind of member, its dispatch id, its name, its flags and the parameter list,
// which is kept in parentheses so that its commas pass as one macro argument. The getter and
// setter of a property share an id but take two slots. Position alone fixes the slot and the id
// alone fixes the late-bound call, so a new entry in the middle would break callers compiled
// against this order, in the derived interfaces too.
#define IXMLDOMNode_SLOTS(S)                                                                       \
    S(PROPGET, 101, nodeName, 0, (BSTR * name))                                                    \
    S(PROPGET, 102, nodeValue, 0, (VARIANT * value))                                               \
    S(PROPPUT, 102, nodeValue, 0, (VARIANT value))                                                 \
    S(PROPGET, 103, nodeType, 0, (DOMNodeType * type))                                             \
    S(PROPGET, 104, parentNode, 0, (IXMLDOMNode * *parent))                                        \
    S(PROPGET, 105, childNodes, 0, (IXMLDOMNodeList * *children))                                  \
    S(PROPGET, 106, firstChild, 0, (IXMLDOMNode * *child))                                         \
    S(PROPGET, 107, lastChild, 0, (IXMLDOMNode * *child))                                          \
    S(PROPGET, 108, previousSibling, 0, (IXMLDOMNode * *sibling))                                  \
    S(PROPGET, 109, nextSibling, 0, (IXMLDOMNode * *sibling))                                      \
    S(PROPGET, 110, attributes, 0, (IXMLDOMNamedNodeMap * *attributes))                            \
    S(METHOD, 111, insertBefore, 0,                                                                \
      (IXMLDOMNode * newChild, VARIANT refChild, IXMLDOMNode * *inserted))                         \
    S(METHOD, 112, replaceChild, 0,                                                                \
      (IXMLDOMNode * newChild, IXMLDOMNode * oldChild, IXMLDOMNode * *replaced))                   \
    S(METHOD, 113, removeChild, 0, (IXMLDOMNode * child, IXMLDOMNode * *removed))                  \
    S(METHOD, 114, appendChild, 0, (IXMLDOMNode * newChild, IXMLDOMNode * *appended))              \
    S(METHOD, 115, hasChildNodes, 0, (VARIANT_BOOL * has))                                         \
    S(PROPGET, 116, ownerDocument, 0, (IXMLDOMDocument * *document))                               \
    S(METHOD, 117, cloneNode, 0, (VARIANT_BOOL deep, IXMLDOMNode * *clone))                        \
    S(PROPGET, 118, nodeTypeString, 0, (BSTR * text))                                              \
    S(PROPGET, 119, text, 0, (BSTR * text))                                                        \
    S(PROPPUT, 119, text, 0, (BSTR text))                                                          \
    S(PROPGET, 120, specified, 0, (VARIANT_BOOL * specified))                                      \
    S(PROPGET, 121, definition, 0, (IXMLDOMNode * *definition))                                    \
    S(PROPGET, 122, nodeTypedValue, 0, (VARIANT * value))                                          \
    S(PROPPUT, 122, nodeTypedValue, 0, (VARIANT value))                                            \
    S(PROPGET, 123, dataType, 0, (VARIANT * type))                                                 \
    S(PROPPUT, 123, dataType, 0, (BSTR type))                                                      \
    S(PROPGET, 124, xml, 0, (BSTR * xml))                                                          \
    S(METHOD, 125, transformNode, 0, (IXMLDOMNode * stylesheet, BSTR * output))                    \
    S(METHOD, 126, selectNodes, 0, (BSTR expression, IXMLDOMNodeList * *nodes))                    \
    S(METHOD, 127, selectSingleNode, 0, (BSTR expression, IXMLDOMNode * *node))                    \
    S(PROPGET, 128, parsed, 0, (VARIANT_BOOL * parsed))                                            \
    S(PROPGET, 129, namespaceURI, 0, (BSTR * uri))                                                 \
    S(PROPGET, 130, prefix, 0, (BSTR * prefix))                                                    \
    S(PROPGET, 131, baseName, 0, (BSTR * name))                                                    \
    S(METHOD, 132, transformNodeToObject, 0, (IXMLDOMNode * stylesheet, VARIANT output))
// The macro ends at the closing brace, so the semicolon here completes the struct. Its destructor
// is protected and not virtual: deleting through an interface pointer doesn't compile, and objects
// are given up with Release. With the three IUnknown and four IDispatch methods in front,
// get_nodeName is slot 7 counted from 0.
MSXML_INTERFACE(IXMLDOMNode, IDispatch, "{2933BF80-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMNode_SLOTS);

// Ids start at 201 because a derived interface shares one id space with its bases, and the node's
// run from 101 to 132. load and loadXML report through two channels: the HRESULT and the success
// flag. In MSXML a badly formed document clears the flag and fills parseError, so checking the
// HRESULT with FAILED alone misses it. With async on, load can return before parsing has finished,
// and readyState tells how far it is.
#define IXMLDOMDocument_SLOTS(S)                                                                   \
    S(PROPGET, 201, doctype, 0, (IXMLDOMDocumentType * *doctype))                                  \
    S(PROPGET, 202, implementation, 0, (IXMLDOMImplementation * *implementation))                  \
    S(PROPGET, 203, documentElement, 0, (IXMLDOMElement * *element))                               \
    S(PROPPUTREF, 203, documentElement, 0, (IXMLDOMElement * element))                             \
    S(METHOD, 204, createElement, 0, (BSTR tagName, IXMLDOMElement * *element))                    \
    S(METHOD, 205, createDocumentFragment, 0, (IXMLDOMDocumentFragment * *fragment))               \
    S(METHOD, 206, createTextNode, 0, (BSTR data, IXMLDOMText * *text))                            \
    S(METHOD, 207, createComment, 0, (BSTR data, IXMLDOMComment * *comment))                       \
    S(METHOD, 208, createCDATASection, 0, (BSTR data, IXMLDOMCDATASection * *cdata))               \
    S(METHOD, 209, createProcessingInstruction, 0,                                                 \
      (BSTR target, BSTR data, IXMLDOMProcessingInstruction * *pi))                                \
    S(METHOD, 210, createAttribute, 0, (BSTR name, IXMLDOMAttribute * *attribute))                 \
    S(METHOD, 211, createEntityReference, 0, (BSTR name, IXMLDOMEntityReference * *reference))     \
    S(METHOD, 212, getElementsByTagName, 0, (BSTR tagName, IXMLDOMNodeList * *elements))           \
    S(METHOD, 213, createNode, 0,                                                                  \
      (VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode * *node))                           \
    S(METHOD, 214, nodeFromID, 0, (BSTR id, IXMLDOMNode * *node))                                  \
    S(METHOD, 215, load, 0, (VARIANT source, VARIANT_BOOL * success))                              \
    S(PROPGET, 216, readyState, 0, (LONG * state))                                                 \
    S(PROPGET, 217, parseError, 0, (IXMLDOMParseError * *error))                                   \
    S(PROPGET, 218, url, 0, (BSTR * url))                                                          \
    S(PROPGET, 219, async, 0, (VARIANT_BOOL * async))                                              \
    S(PROPPUT, 219, async, 0, (VARIANT_BOOL async))                                                \
    S(METHOD, 220, abort, 0, ())                                                                   \
    S(METHOD, 221, loadXML, 0, (BSTR xml, VARIANT_BOOL * success))                                 \
    S(METHOD, 222, save, 0, (VARIANT destination))                                                 \
    S(PROPGET, 223, validateOnParse, 0, (VARIANT_BOOL * validate))                                 \
    S(PROPPUT, 223, validateOnParse, 0, (VARIANT_BOOL validate))                                   \
    S(PROPGET, 224, resolveExternals, 0, (VARIANT_BOOL * resolve))                                 \
    S(PROPPUT, 224, resolveExternals, 0, (VARIANT_BOOL resolve))                                   \
    S(PROPGET, 225, preserveWhiteSpace, 0, (VARIANT_BOOL * preserve))                              \
    S(PROPPUT, 225, preserveWhiteSpace, 0, (VARIANT_BOOL preserve))                                \
    S(PROPPUT, 226, onreadystatechange, 0, (VARIANT handler))                                      \
    S(PROPPUT, 227, ondataavailable, 0, (VARIANT handler))                                         \
    S(PROPPUT, 228, ontransformnode, 0, (VARIANT handler))
// A document is a node, so it can be passed wherever IXMLDOMNode is taken. Its own slots follow
// the node's 36: get_doctype is slot 7 + 36 = 43. Adding a slot to the node interface would move
// the document's slots as well.
MSXML_INTERFACE(IXMLDOMDocument, IXMLDOMNode, "{2933BF81-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMDocument_SLOTS);

// The schemas property travels as a VARIANT, so its getter and setter must look at the variant's
// type before using the pointer in it. validate hands its findings back as an error object through
// its own out-parameter, whereas load leaves them in the parseError property.
#define IXMLDOMDocument2_SLOTS(S)                                                                  \
    S(PROPGET, 301, namespaces, 0, (IXMLDOMSchemaCollection * *namespaces))                        \
    S(PROPGET, 302, schemas, 0, (VARIANT * schemas))                                               \
    S(PROPPUTREF, 302, schemas, 0, (VARIANT schemas))                                              \
    S(METHOD, 303, validate, 0, (IXMLDOMParseError * *error))                                      \
    S(METHOD, 304, setProperty, 0, (BSTR name, VARIANT value))                                     \
    S(METHOD, 305, getProperty, 0, (BSTR name, VARIANT * value))
// Adds its slots after the document's 33, so get_namespaces is slot 43 + 33 = 76. A plain
// IXMLDOMDocument pointer gives no access to them: ask for this interface with QueryInterface and
// don't cast down.
MSXML_INTERFACE(IXMLDOMDocument2, IXMLDOMDocument, "{2933BF95-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMDocument2_SLOTS);

// DISPID_VALUE makes item the default member, so script can write list(0), and DISPID_NEWENUM is
// what a For Each loop asks for. nextNode and reset take no position: the cursor belongs to the
// list object, so two loops that share one list disturb each other. Loop with item and length
// where that can happen.
#define IXMLDOMNodeList_SLOTS(S)                                                                   \
    S(PROPGET, DISPID_VALUE, item, 0, (LONG index, IXMLDOMNode * *item))                           \
    S(PROPGET, 401, length, 0, (LONG * length))                                                    \
    S(METHOD, 402, nextNode, 0, (IXMLDOMNode * *next))                                             \
    S(METHOD, 403, reset, 0, ())                                                                   \
    S(PROPGET, DISPID_NEWENUM, _newEnum, COM_HIDDEN, (IUnknown * *enumerator))
// A list is not a node; it derives straight from IDispatch. It comes from childNodes, selectNodes
// and getElementsByTagName, and by the COM rules the caller releases both the list and the nodes
// taken from it.
MSXML_INTERFACE(IXMLDOMNodeList, IDispatch, "{2933BF82-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMNodeList_SLOTS);

// In MSXML peekNode shows the next node without moving the cursor that nextNode advances, while
// removeNext and removeAll take nodes out of the document and not just out of the selection.
// getProperty stands before setProperty here, the reverse of IXMLDOMDocument2; that order is part
// of the slot layout, so the two lists must not be made alike.
#define IXMLDOMSelection_SLOTS(S)                                                                  \
    S(PROPGET, 501, expr, 0, (BSTR * expression))                                                  \
    S(PROPPUT, 501, expr, 0, (BSTR expression))                                                    \
    S(PROPGET, 502, context, 0, (IXMLDOMNode * *context))                                          \
    S(PROPPUTREF, 502, context, 0, (IXMLDOMNode * context))                                        \
    S(METHOD, 503, peekNode, 0, (IXMLDOMNode * *node))                                             \
    S(METHOD, 504, matches, 0, (IXMLDOMNode * node, IXMLDOMNode * *match))                         \
    S(METHOD, 505, removeNext, 0, (IXMLDOMNode * *removed))                                        \
    S(METHOD, 506, removeAll, 0, ())                                                               \
    S(METHOD, 507, clone, 0, (IXMLDOMSelection * *copy))                                           \
    S(METHOD, 508, getProperty, 0, (BSTR name, VARIANT * value))                                   \
    S(METHOD, 509, setProperty, 0, (BSTR name, VARIANT value))
// Extends the node list, so a selection can be used wherever a list is expected. The list has five
// slots after IDispatch's seven, which puts get_expr at slot 12.
MSXML_INTERFACE(IXMLDOMSelection, IXMLDOMNodeList, "{AA634FC7-5888-44A7-A257-3A47150D3A0E}",
                IXMLDOMSelection_SLOTS);

// Two ways of naming an item stand side by side. The named methods take the qualified name, such
// as "xml:space"; the qualified-item methods take the base name, "space", with the namespace
// apart, and so don't depend on the prefix a document happens to use. item is fourth in the slot
// order but still the default member, since DISPID_VALUE and not position decides that.
#define IXMLDOMNamedNodeMap_SLOTS(S)                                                               \
    S(METHOD, 601, getNamedItem, 0, (BSTR name, IXMLDOMNode * *item))                              \
    S(METHOD, 602, setNamedItem, 0, (IXMLDOMNode * item, IXMLDOMNode * *replaced))                 \
    S(METHOD, 603, removeNamedItem, 0, (BSTR name, IXMLDOMNode * *removed))                        \
    S(PROPGET, DISPID_VALUE, item, 0, (LONG index, IXMLDOMNode * *item))                           \
    S(PROPGET, 604, length, 0, (LONG * length))                                                    \
    S(METHOD, 605, getQualifiedItem, 0, (BSTR baseName, BSTR namespaceURI, IXMLDOMNode * *item))   \
    S(METHOD, 606, removeQualifiedItem, 0,                                                         \
      (BSTR baseName, BSTR namespaceURI, IXMLDOMNode * *removed))                                  \
    S(METHOD, 607, nextNode, 0, (IXMLDOMNode * *next))                                             \
    S(METHOD, 608, reset, 0, ())                                                                   \
    S(PROPGET, DISPID_NEWENUM, _newEnum, COM_HIDDEN, (IUnknown * *enumerator))
// Reached through the node's attributes property. In the DOM that property is null for node types
// that can't carry attributes, such as text, so test the pointer before using the map.
MSXML_INTERFACE(IXMLDOMNamedNodeMap, IDispatch, "{2933BF83-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMNamedNodeMap_SLOTS);

// Offsets count from 0 and, as BSTR text is UTF-16, they count 16-bit units: a character outside
// the basic plane takes two, and an offset between them would split it. On "abcd", replaceData(1,
// 2, "XY") removes "bc" and leaves "aXYd". The arguments are signed LONGs, so the type itself
// doesn't keep negative values out.
#define IXMLDOMCharacterData_SLOTS(S)                                                              \
    S(PROPGET, 701, data, 0, (BSTR * data))                                                        \
    S(PROPPUT, 701, data, 0, (BSTR data))                                                          \
    S(PROPGET, 702, length, 0, (LONG * length))                                                    \
    S(METHOD, 703, substringData, 0, (LONG offset, LONG count, BSTR * data))                       \
    S(METHOD, 704, appendData, 0, (BSTR data))                                                     \
    S(METHOD, 705, insertData, 0, (LONG offset, BSTR data))                                        \
    S(METHOD, 706, deleteData, 0, (LONG offset, LONG count))                                       \
    S(METHOD, 707, replaceData, 0, (LONG offset, LONG count, BSTR data))
// Common base of text, comment and, through text, CDATA sections. Its eight slots follow the
// node's, from 43 to 50, so the slots of an interface derived from it begin at 51.
MSXML_INTERFACE(IXMLDOMCharacterData, IXMLDOMNode, "{2933BF84-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMCharacterData_SLOTS);

// The value is a VARIANT in both directions, unlike the BSTR of character data. A caller has to
// check the type it receives, and clear the variant afterwards.
#define IXMLDOMAttribute_SLOTS(S)                                                                  \
    S(PROPGET, 801, name, 0, (BSTR * name))                                                        \
    S(PROPGET, 802, value, 0, (VARIANT * value))                                                   \
    S(PROPPUT, 802, value, 0, (VARIANT value))
// An attribute is a node but not a child of its element: in the DOM its parentNode is null, and it
// is found through the attribute map or getAttributeNode and not by walking childNodes.
MSXML_INTERFACE(IXMLDOMAttribute, IXMLDOMNode, "{2933BF85-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMAttribute_SLOTS);

// getAttribute answers with a VARIANT because an absent attribute has no string value: MSXML gives
// VT_NULL with S_FALSE, which SUCCEEDED lets through, so check the variant's type before reading
// its text. removeAttribute takes the qualified name, prefix included, the same form that
// XmlSaveFilter uses for its dropped names.
#define IXMLDOMElement_SLOTS(S)                                                                    \
    S(PROPGET, 901, tagName, 0, (BSTR * name))                                                     \
    S(METHOD, 902, getAttribute, 0, (BSTR name, VARIANT * value))                                  \
    S(METHOD, 903, setAttribute, 0, (BSTR name, VARIANT value))                                    \
    S(METHOD, 904, removeAttribute, 0, (BSTR name))                                                \
    S(METHOD, 905, getAttributeNode, 0, (BSTR name, IXMLDOMAttribute * *attribute))                \
    S(METHOD, 906, setAttributeNode, 0,                                                            \
      (IXMLDOMAttribute * attribute, IXMLDOMAttribute * *replaced))                                \
    S(METHOD, 907, removeAttributeNode, 0,                                                         \
      (IXMLDOMAttribute * attribute, IXMLDOMAttribute * *removed))                                 \
    S(METHOD, 908, getElementsByTagName, 0, (BSTR tagName, IXMLDOMNodeList * *elements))           \
    S(METHOD, 909, normalize, 0, ())
// A sibling of IXMLDOMDocument and not a base of it. Both offer getElementsByTagName, but as
// separate members with separate ids (212 and 908) and slots, so the two can't be called through a
// common interface.
MSXML_INTERFACE(IXMLDOMElement, IXMLDOMNode, "{2933BF86-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMElement_SLOTS);

// The node keeps the text before the offset, and the rest moves to a new node handed back through
// the out-parameter: "abcd" split at 1 leaves "a" here and gives "bcd". The element's normalize
// does the reverse by joining neighbouring text nodes.
#define IXMLDOMText_SLOTS(S) S(METHOD, 1001, splitText, 0, (LONG offset, IXMLDOMText * *rest))
// Derives from character data and not straight from the node, so it has the editing methods, and
// splitText lands in slot 51.
MSXML_INTERFACE(IXMLDOMText, IXMLDOMCharacterData, "{2933BF87-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMText_SLOTS);

// The list is empty on purpose: the interface macro expands a slot list for whatever interface it
// declares, so the name has to exist even when nothing is added. A comment then differs from its
// base only by its C++ type and its interface id, which is what QueryInterface goes by.
#define IXMLDOMComment_SLOTS(S)
MSXML_INTERFACE(IXMLDOMComment, IXMLDOMCharacterData, "{2933BF88-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMComment_SLOTS);

// target can only be read, so a different target means creating a new instruction. data has its
// own id, 1202, because this interface derives from the node and not from character data; code
// that edits IXMLDOMCharacterData doesn't cover instructions.
#define IXMLDOMProcessingInstruction_SLOTS(S)                                                      \
    S(PROPGET, 1201, target, 0, (BSTR * target))                                                   \
    S(PROPGET, 1202, data, 0, (BSTR * data))                                                       \
    S(PROPPUT, 1202, data, 0, (BSTR data))
MSXML_INTERFACE(IXMLDOMProcessingInstruction, IXMLDOMNode, "{2933BF89-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMProcessingInstruction_SLOTS);

// Empty as well: what a CDATA section offers comes entirely from its bases.
#define IXMLDOMCDATASection_SLOTS(S)
// The base is text and not character data, so splitText works on it and a section converts to
// IXMLDOMText. Code that must tell the two apart has to look at nodeType, 3 for text and 4 for
// CDATA.
MSXML_INTERFACE(IXMLDOMCDATASection, IXMLDOMText, "{2933BF8A-7B36-11D2-B20E-00C04F983E60}",
                IXMLDOMCDATASection_SLOTS);

// Adds no slots. A fragment is a carrier for a group of nodes: in the DOM, appending or inserting
// it moves its children into place and leaves the fragment itself empty and outside the tree.
#define IXMLDOMDocumentFragment_SLOTS(S)
MSXML_INTERFACE(IXMLDOMDocumentFragment, IXMLDOMNode, "{3EFAA413-272F-11D2-836F-0000F87A7782}",
                IXMLDOMDocumentFragment_SLOTS);

// Everything here is read-only. In MSXML an errorCode of 0 means that there was no error, so a
// caller tests the code and not the presence of the object. linepos counts within the line given
// by line, whereas filepos is the position in the whole input.
#define IXMLDOMParseError_SLOTS(S)                                                                 \
    S(PROPGET, 1501, errorCode, 0, (LONG * code))                                                  \
    S(PROPGET, 1502, url, 0, (BSTR * url))                                                         \
    S(PROPGET, 1503, reason, 0, (BSTR * reason))                                                   \
    S(PROPGET, 1504, srcText, 0, (BSTR * text))                                                    \
    S(PROPGET, 1505, line, 0, (LONG * line))                                                       \
    S(PROPGET, 1506, linepos, 0, (LONG * position))                                                \
    S(PROPGET, 1507, filepos, 0, (LONG * position))
// Derives from IDispatch, so it is no part of the tree and can't be passed as a node. Both the
// parseError property and IXMLDOMDocument2's validate hand out this type.
MSXML_INTERFACE(IXMLDOMParseError, IDispatch, "{3EFAA426-272F-11D2-836F-0000F87A7782}",
                IXMLDOMParseError_SLOTS);

// Entries are keyed by namespace URI. To walk them by number, read length, turn an index into a
// URI with the namespaceURI property, and pass that URI to get. The indexed property has an
// ordinary id, 1605, so unlike item in the node list it isn't reached as a default member.
#define IXMLDOMSchemaCollection_SLOTS(S)                                                           \
    S(METHOD, 1601, add, 0, (BSTR namespaceURI, VARIANT schema))                                   \
    S(METHOD, 1602, get, 0, (BSTR namespaceURI, IXMLDOMNode * *schema))                            \
    S(METHOD, 1603, remove, 0, (BSTR namespaceURI))                                                \
    S(PROPGET, 1604, length, 0, (LONG * length))                                                   \
    S(PROPGET, 1605, namespaceURI, 0, (LONG index, BSTR * uri))                                    \
    S(METHOD, 1606, addCollection, 0, (IXMLDOMSchemaCollection * other))                           \
    S(PROPGET, DISPID_NEWENUM, _newEnum, COM_HIDDEN, (IUnknown * *enumerator))
// The base has seven slots of its own, 7 to 13, which decides where IXMLDOMSchemaCollection2
// continues.
MSXML_INTERFACE(IXMLDOMSchemaCollection, IDispatch, "{373984C8-B845-449B-91E7-45AC83036ADE}",
                IXMLDOMSchemaCollection_SLOTS);

// Here the setter of validateOnLoad precedes the getter, against the habit of the other lists:
// validate is slot 14, the put 15 and the get 16. Swapping them for tidiness would make compiled
// callers write where they mean to read. getSchema answers with the object model's ISchema,
// whereas the older get answers with a DOM node.
#define IXMLDOMSchemaCollection2_SLOTS(S)                                                          \
    S(METHOD, 1701, validate, 0, ())                                                               \
    S(PROPPUT, 1702, validateOnLoad, 0, (VARIANT_BOOL validate))                                   \
    S(PROPGET, 1702, validateOnLoad, 0, (VARIANT_BOOL * validate))                                 \
    S(METHOD, 1703, getSchema, 0, (BSTR namespaceURI, ISchema * *schema))                          \
    S(METHOD, 1704, getDeclaration, 0, (IXMLDOMNode * node, ISchemaItem * *item))
// getDeclaration is the bridge from an instance document to the object model: it takes a DOM node
// and gives the schema item for it. That result has the base type ISchemaItem, so read itemType
// before asking for a more specific interface.
MSXML_INTERFACE(IXMLDOMSchemaCollection2, IXMLDOMSchemaCollection,
                "{50EA08B0-DD1B-4664-9A50-C2F40F4BD79A}", IXMLDOMSchemaCollection2_SLOTS);

// A template holds one stylesheet and createProcessor gives an object for a single run, so that
// input, parameters and output stay with the processor and the stylesheet can be reused. Set the
// stylesheet before creating processors. The setter is a putref, as it assigns an object, and it
// stands before the getter in the slot order.
#define IXSLTemplate_SLOTS(S)                                                                      \
    S(PROPPUTREF, 1801, stylesheet, 0, (IXMLDOMNode * stylesheet))                                 \
    S(PROPGET, 1801, stylesheet, 0, (IXMLDOMNode * *stylesheet))                                   \
    S(METHOD, 1802, createProcessor, 0, (IXSLProcessor * *processor))
MSXML_INTERFACE(IXSLTemplate, IDispatch, "{2933BF93-7B36-11D2-B20E-00C04F983E60}",
                IXSLTemplate_SLOTS);

// Set input, parameters and, where needed, output before calling transform. Its HRESULT and its
// done flag are separate answers, so a successful call doesn't by itself mean that the
// transformation is complete. setStartMode sets both parts of the mode's name together, though
// they are read back one by one. The stylesheet can only be read here; it is set on the template.
#define IXSLProcessor_SLOTS(S)                                                                     \
    S(PROPPUT, 1901, input, 0, (VARIANT input))                                                    \
    S(PROPGET, 1901, input, 0, (VARIANT * input))                                                  \
    S(PROPGET, 1902, ownerTemplate, 0, (IXSLTemplate * *owner))                                    \
    S(METHOD, 1903, setStartMode, 0, (BSTR mode, BSTR namespaceURI))                               \
    S(PROPGET, 1904, startMode, 0, (BSTR * mode))                                                  \
    S(PROPGET, 1905, startModeURI, 0, (BSTR * uri))                                                \
    S(PROPPUT, 1906, output, 0, (VARIANT output))                                                  \
    S(PROPGET, 1906, output, 0, (VARIANT * output))                                                \
    S(METHOD, 1907, transform, 0, (VARIANT_BOOL * done))                                           \
    S(METHOD, 1908, reset, 0, ())                                                                  \
    S(PROPGET, 1909, readyState, 0, (LONG * state))                                                \
    S(METHOD, 1910, addParameter, 0, (BSTR baseName, VARIANT parameter, BSTR namespaceURI))        \
    S(METHOD, 1911, addObject, 0, (IDispatch * object, BSTR namespaceURI))                         \
    S(PROPGET, 1912, stylesheet, 0, (IXMLDOMNode * *stylesheet))
// ownerTemplate leads back to the template, which is already a complete type at this point.
MSXML_INTERFACE(IXSLProcessor, IDispatch, "{2933BF92-7B36-11D2-B20E-00C04F983E60}",
                IXSLProcessor_SLOTS);

// ----- schema object model --------------------------------------------------------------

#define ISchemaStringCollection_SLOTS(S)                                                           \
    S(PROPGET, DISPID_VALUE, item, 0, (LONG index, BSTR * item))                                   \
    S(PROPGET, 2001, length, 0, (LONG * length))                                                   \
    S(PROPGET, DISPID_NEWENUM, _newEnum, COM_HIDDEN, (IUnknown * *enumerator))
// A plain list of strings, used for schema locations, enumeration values, patterns and wildcard
// namespaces. Unlike the node list it has no cursor, so loops over one shared collection don't
// disturb each other when they go by index. Under COM rules a BSTR taken from item is the caller's
// to free with SysFreeString.
MSXML_INTERFACE(ISchemaStringCollection, IDispatch, "{50EA08B1-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaStringCollection_SLOTS);

// itemByName looks at the local name only, and a collection may hold items from several
// namespaces; itemByQName takes the namespace too and is the one to use when names can coincide.
#define ISchemaItemCollection_SLOTS(S)                                                             \
    S(PROPGET, DISPID_VALUE, item, 0, (LONG index, ISchemaItem * *item))                           \
    S(METHOD, 2101, itemByName, 0, (BSTR name, ISchemaItem * *item))                               \
    S(METHOD, 2102, itemByQName, 0, (BSTR name, BSTR namespaceURI, ISchemaItem * *item))           \
    S(PROPGET, 2103, length, 0, (LONG * length))                                                   \
    S(PROPGET, DISPID_NEWENUM, _newEnum, COM_HIDDEN, (IUnknown * *enumerator))
// The items are handed out as ISchemaItem whatever they really are. The usual path is to read
// itemType, decide on the kind and then call QueryInterface for the element, type or group
// interface.
MSXML_INTERFACE(ISchemaItemCollection, IDispatch, "{50EA08B2-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaItemCollection_SLOTS);

// Two members are deliberately loose in their types: unhandledAttributes gives a bare IDispatch
// and writeAnnotation takes any IUnknown, so the interface really needed has to be queried for at
// run time. writeAnnotation says through its flag whether it wrote something, apart from the
// HRESULT.
#define ISchemaItem_SLOTS(S)                                                                       \
    S(PROPGET, 2201, name, 0, (BSTR * name))                                                       \
    S(PROPGET, 2202, namespaceURI, 0, (BSTR * uri))                                                \
    S(PROPGET, 2203, schema, 0, (ISchema * *schema))                                               \
    S(PROPGET, 2204, id, 0, (BSTR * id))                                                           \
    S(PROPGET, 2205, itemType, 0, (SOMITEMTYPE * type))                                            \
    S(PROPGET, 2206, unhandledAttributes, 0, (IDispatch * *attributes))                            \
    S(METHOD, 2207, writeAnnotation, 0, (IUnknown * output, VARIANT_BOOL * written))
// Root of the object model's items; schema, particle, attribute and type all derive from it. Its
// seven slots, 7 to 13, come first in each of them, so an addition here would shift the whole
// family.
MSXML_INTERFACE(ISchemaItem, IDispatch, "{50EA08B3-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaItem_SLOTS);

// The collections sort a schema's global components by kind, each behind its own property, so a
// search for a name has to choose the right one: XML Schema lets an element and a type share a
// name. targetNamespace is a separate member from the namespaceURI inherited from the item.
#define ISchema_SLOTS(S)                                                                           \
    S(PROPGET, 2301, targetNamespace, 0, (BSTR * uri))                                             \
    S(PROPGET, 2302, version, 0, (BSTR * version))                                                 \
    S(PROPGET, 2303, types, 0, (ISchemaItemCollection * *types))                                   \
    S(PROPGET, 2304, elements, 0, (ISchemaItemCollection * *elements))                             \
    S(PROPGET, 2305, attributes, 0, (ISchemaItemCollection * *attributes))                         \
    S(PROPGET, 2306, attributeGroups, 0, (ISchemaItemCollection * *groups))                        \
    S(PROPGET, 2307, modelGroups, 0, (ISchemaItemCollection * *groups))                            \
    S(PROPGET, 2308, notations, 0, (ISchemaItemCollection * *notations))                           \
    S(PROPGET, 2309, schemaLocations, 0, (ISchemaStringCollection * *locations))
// A schema is itself an item, so a walk upwards through the schema property ends in something that
// also has a name and an itemType.
MSXML_INTERFACE(ISchema, ISchemaItem, "{50EA08B4-DD1B-4664-9A50-C2F40F4BD79A}", ISchema_SLOTS);

// Both bounds are VARIANTs. XML Schema allows "unbounded" for maxOccurs, so don't treat the value
// as an ordinary upper limit without looking at what the variant holds.
#define ISchemaParticle_SLOTS(S)                                                                   \
    S(PROPGET, 2401, minOccurs, 0, (VARIANT * minOccurs))                                          \
    S(PROPGET, 2402, maxOccurs, 0, (VARIANT * maxOccurs))
// Base of elements, model groups and wildcards, the things that can repeat in a content model.
// Attributes don't derive from it and say how they may occur through use instead.
MSXML_INTERFACE(ISchemaParticle, ISchemaItem, "{50EA08B5-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaParticle_SLOTS);

// XML Schema doesn't let one declaration have both a default and a fixed value, so at most one of
// these two is meaningful. scope points to the complex type of a local declaration, which a global
// one doesn't have, so be ready for a null pointer.
#define ISchemaAttribute_SLOTS(S)                                                                  \
    S(PROPGET, 2501, type, 0, (ISchemaType * *type))                                               \
    S(PROPGET, 2502, scope, 0, (ISchemaComplexType * *scope))                                      \
    S(PROPGET, 2503, defaultValue, 0, (BSTR * value))                                              \
    S(PROPGET, 2504, fixedValue, 0, (BSTR * value))                                                \
    S(PROPGET, 2505, use, 0, (SCHEMAUSE * use))                                                    \
    S(PROPGET, 2506, isReference, 0, (VARIANT_BOOL * reference))
MSXML_INTERFACE(ISchemaAttribute, ISchemaItem, "{50EA08B6-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaAttribute_SLOTS);

// The two sets of derivation methods differ: substitutionGroupExclusions reflects the schema's
// final attribute and disallowedSubstitutions its block attribute. Both are bit sets, so test them
// with a mask. substitutionGroup gives the head element of the group, which can in turn belong to
// another group.
#define ISchemaElement_SLOTS(S)                                                                    \
    S(PROPGET, 2601, type, 0, (ISchemaType * *type))                                               \
    S(PROPGET, 2602, scope, 0, (ISchemaComplexType * *scope))                                      \
    S(PROPGET, 2603, defaultValue, 0, (BSTR * value))                                              \
    S(PROPGET, 2604, fixedValue, 0, (BSTR * value))                                                \
    S(PROPGET, 2605, isNillable, 0, (VARIANT_BOOL * nillable))                                     \
    S(PROPGET, 2606, identityConstraints, 0, (ISchemaItemCollection * *constraints))               \
    S(PROPGET, 2607, substitutionGroup, 0, (ISchemaElement * *element))                            \
    S(PROPGET, 2608, substitutionGroupExclusions, 0, (SCHEMADERIVATIONMETHOD * exclusions))        \
    S(PROPGET, 2609, disallowedSubstitutions, 0, (SCHEMADERIVATIONMETHOD * disallowed))            \
    S(PROPGET, 2610, isAbstract, 0, (VARIANT_BOOL * abstract))                                     \
    S(PROPGET, 2611, isReference, 0, (VARIANT_BOOL * reference))
// An element is a particle, so its minOccurs and maxOccurs come from ISchemaParticle. Its own
// slots start at 7 + 7 + 2 = 16.
MSXML_INTERFACE(ISchemaElement, ISchemaParticle, "{50EA08B7-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaElement_SLOTS);

// The facets come in two shapes. The four bounds are strings, since their meaning depends on the
// type: a bound can be a number for a decimal and a calendar date for a date, so comparing them as
// text gives wrong orders ("10" sorts before "9"). The digit and length facets are VARIANTs. final
// is only special to C++ in certain positions, so it is legal as a parameter name here.
#define ISchemaType_SLOTS(S)                                                                       \
    S(PROPGET, 2701, baseTypes, 0, (ISchemaItemCollection * *types))                               \
    S(PROPGET, 2702, final, 0, (SCHEMADERIVATIONMETHOD * final))                                   \
    S(PROPGET, 2703, variety, 0, (SCHEMATYPEVARIETY * variety))                                    \
    S(PROPGET, 2704, derivedBy, 0, (SCHEMADERIVATIONMETHOD * derivedBy))                           \
    S(METHOD, 2705, isValid, 0, (BSTR data, VARIANT_BOOL * valid))                                 \
    S(PROPGET, 2706, minExclusive, 0, (BSTR * value))                                              \
    S(PROPGET, 2707, minInclusive, 0, (BSTR * value))                                              \
    S(PROPGET, 2708, maxExclusive, 0, (BSTR * value))                                              \
    S(PROPGET, 2709, maxInclusive, 0, (BSTR * value))                                              \
    S(PROPGET, 2710, totalDigits, 0, (VARIANT * value))                                            \
    S(PROPGET, 2711, fractionDigits, 0, (VARIANT * value))                                         \
    S(PROPGET, 2712, length, 0, (VARIANT * value))                                                 \
    S(PROPGET, 2713, minLength, 0, (VARIANT * value))                                              \
    S(PROPGET, 2714, maxLength, 0, (VARIANT * value))                                              \
    S(PROPGET, 2715, enumeration, 0, (ISchemaStringCollection * *values))                          \
    S(PROPGET, 2716, whitespace, 0, (SCHEMAWHITESPACE * whitespace))                               \
    S(PROPGET, 2717, patterns, 0, (ISchemaStringCollection * *patterns))
// Serves simple types directly and is the base of the complex type interface. Having an
// ISchemaType pointer therefore doesn't prove that the type is simple; itemType does that.
MSXML_INTERFACE(ISchemaType, ISchemaItem, "{50EA08B8-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaType_SLOTS);

// contentModel describes child elements, so read contentType first: under EMPTY or TEXTONLY there
// are none to describe. The attribute wildcard is given as an ISchemaAny apart from the attributes
// collection, so a check of permitted attributes has to consult both.
#define ISchemaComplexType_SLOTS(S)                                                                \
    S(PROPGET, 2801, isAbstract, 0, (VARIANT_BOOL * abstract))                                     \
    S(PROPGET, 2802, anyAttribute, 0, (ISchemaAny * *any))                                         \
    S(PROPGET, 2803, attributes, 0, (ISchemaItemCollection * *attributes))                         \
    S(PROPGET, 2804, contentType, 0, (SCHEMACONTENTTYPE * type))                                   \
    S(PROPGET, 2805, contentModel, 0, (ISchemaModelGroup * *model))                                \
    S(PROPGET, 2806, prohibitedSubstitutions, 0, (SCHEMADERIVATIONMETHOD * prohibited))
// The slots continue after the type's 17, with get_isAbstract at 7 + 7 + 17 = 31. The type facets
// remain callable on a complex type because they are inherited.
MSXML_INTERFACE(ISchemaComplexType, ISchemaType, "{50EA08B9-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaComplexType_SLOTS);

// A group is itself a particle, so its particles can be further groups and a content model is
// walked by recursion. Whether it is a sequence, choice or all isn't a member here; it comes from
// the inherited itemType.
#define ISchemaModelGroup_SLOTS(S)                                                                 \
    S(PROPGET, 2901, particles, 0, (ISchemaItemCollection * *particles))
MSXML_INTERFACE(ISchemaModelGroup, ISchemaParticle, "{50EA08BB-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaModelGroup_SLOTS);

// processContents is a plain LONG and not one of the enumerations above, so it needs no type
// mapping of its own. namespaces lists strings and can hold more than one, so test membership and
// don't look only at the first.
#define ISchemaAny_SLOTS(S)                                                                        \
    S(PROPGET, 3001, namespaces, 0, (ISchemaStringCollection * *namespaces))                       \
    S(PROPGET, 3002, processContents, 0, (LONG * process))
// Used both for element wildcards and for a complex type's anyAttribute. The occurrence bounds
// inherited from the particle have meaning only in the first case, as XML Schema gives attribute
// wildcards no minOccurs or maxOccurs.
MSXML_INTERFACE(ISchemaAny, ISchemaParticle, "{50EA08BC-DD1B-4664-9A50-C2F40F4BD79A}",
                ISchemaAny_SLOTS);

// ----- classes --------------------------------------------------------------------------

// Class ids of the MSXML 4.0 classes, registered under the ProgIDs below.
inline constexpr CLSID CLSID_DOMDocument40 = GuidFromText("{88D969C0-F192-11D4-A65F-0040963251E5}");
// The free-threaded class has a class id of its own, but the direct creation function serves both
// document classes and tells them apart by its bool. Nodes can't be moved freely between the
// threading models in MSXML, so use one kind throughout a set of cooperating documents.
inline constexpr CLSID CLSID_FreeThreadedDOMDocument40 =
    GuidFromText("{88D969C1-F192-11D4-A65F-0040963251E5}");
// These ids differ from their neighbours in one digit of the first group only (C0 to C3), so a
// slip when copying still gives a valid id, but of another class.
inline constexpr CLSID CLSID_XMLSchemaCache40 =
    GuidFromText("{88D969C2-F192-11D4-A65F-0040963251E5}");
// Names the template class only. There is no class id for a processor here, because processors
// come from the template's createProcessor.
inline constexpr CLSID CLSID_XSLTemplate40 = GuidFromText("{88D969C3-F192-11D4-A65F-0040963251E5}");

// Names in the usual IID_ style for the interfaces below, taken from the iid members so that the
// text of an id is written only once. Interfaces without such a name, IXMLDOMAttribute for
// instance, are reached as IXMLDOMAttribute::iid. Being inline, each constant is one object across
// the program and can sit in a header.
inline constexpr IID IID_IXMLDOMNode = IXMLDOMNode::iid;
inline constexpr IID IID_IXMLDOMDocument = IXMLDOMDocument::iid;
inline constexpr IID IID_IXMLDOMDocument2 = IXMLDOMDocument2::iid;
inline constexpr IID IID_IXMLDOMElement = IXMLDOMElement::iid;
inline constexpr IID IID_IXMLDOMNodeList = IXMLDOMNodeList::iid;
inline constexpr IID IID_IXMLDOMSelection = IXMLDOMSelection::iid;
inline constexpr IID IID_IXMLDOMParseError = IXMLDOMParseError::iid;
inline constexpr IID IID_IXMLDOMSchemaCollection = IXMLDOMSchemaCollection::iid;
inline constexpr IID IID_IXSLTemplate = IXSLTemplate::iid;
inline constexpr IID IID_IXSLProcessor = IXSLProcessor::iid;

// Creates the objects directly (the class factories of the registered classes use them).
HRESULT CreateDOMDocument40(bool freeThreaded, REFIID riid, void** object);
// The void pointer has no type check, so riid must match the pointer type whose address is passed.
// As usual in COM, a successful call gives the caller a reference to release.
HRESULT CreateXMLSchemaCache40(REFIID riid, void** object);
// Gives a template, which still needs a stylesheet before createProcessor is of use.
HRESULT CreateXSLTemplate40(REFIID riid, void** object);
