// The XML document object model: DOM documents, nodes, node lists, named node maps,
// parse errors, XPath selections, XSLT templates and processors, the XML Schema cache
// and the schema object model. Each interface is an abstract class whose declaration
// order is the public slot order; properties are get_/put_/putref_ methods.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"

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
    SOMITEM_SCHEMA = 0x1000,
    SOMITEM_ATTRIBUTE = 0x1001,
    SOMITEM_ATTRIBUTEGROUP = 0x1002,
    SOMITEM_NOTATION = 0x1003,
    SOMITEM_IDENTITYCONSTRAINT = 0x1100,
    SOMITEM_KEY = 0x1101,
    SOMITEM_KEYREF = 0x1102,
    SOMITEM_UNIQUE = 0x1103,
    SOMITEM_ANYTYPE = 0x2000,
    SOMITEM_DATATYPE = 0x2100,
    SOMITEM_DATATYPE_ANYTYPE = 0x2101,
    SOMITEM_DATATYPE_ANYURI = 0x2102,
    SOMITEM_DATATYPE_BASE64BINARY = 0x2103,
    SOMITEM_DATATYPE_BOOLEAN = 0x2104,
    SOMITEM_DATATYPE_BYTE = 0x2105,
    SOMITEM_DATATYPE_DATE = 0x2106,
    SOMITEM_DATATYPE_DATETIME = 0x2107,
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
    SOMITEM_DATATYPE_ANYSIMPLETYPE = 0x21FF,
    SOMITEM_SIMPLETYPE = 0x2200,
    SOMITEM_COMPLEXTYPE = 0x2400,
    SOMITEM_PARTICLE = 0x4000,
    SOMITEM_ANY = 0x4001,
    SOMITEM_ANYATTRIBUTE = 0x4002,
    SOMITEM_ELEMENT = 0x4003,
    SOMITEM_GROUP = 0x4100,
    SOMITEM_ALL = 0x4101,
    SOMITEM_CHOICE = 0x4102,
    SOMITEM_SEQUENCE = 0x4103,
    SOMITEM_EMPTYPARTICLE = 0x4104,
    SOMITEM_NULL = 0x0800,
    SOMITEM_NULL_TYPE = 0x2800,
    SOMITEM_NULL_ANY = 0x4801,
    SOMITEM_NULL_ANYATTRIBUTE = 0x4802,
    SOMITEM_NULL_ELEMENT = 0x4803,
};

enum SCHEMACONTENTTYPE {
    SCHEMACONTENTTYPE_EMPTY = 0,
    SCHEMACONTENTTYPE_TEXTONLY = 1,
    SCHEMACONTENTTYPE_ELEMENTONLY = 2,
    SCHEMACONTENTTYPE_MIXED = 3,
};

enum SCHEMAUSE {
    SCHEMAUSE_OPTIONAL = 0,
    SCHEMAUSE_PROHIBITED = 1,
    SCHEMAUSE_REQUIRED = 2,
};

enum SCHEMADERIVATIONMETHOD {
    SCHEMADERIVATIONMETHOD_EMPTY = 0,
    SCHEMADERIVATIONMETHOD_SUBSTITUTION = 0x1,
    SCHEMADERIVATIONMETHOD_EXTENSION = 0x2,
    SCHEMADERIVATIONMETHOD_RESTRICTION = 0x4,
    SCHEMADERIVATIONMETHOD_LIST = 0x8,
    SCHEMADERIVATIONMETHOD_UNION = 0x10,
    SCHEMADERIVATIONMETHOD_ALL = 0xFF,
    SCHEMADERIVATIONMETHOD_NONE = 0x100,
};

enum SCHEMATYPEVARIETY {
    SCHEMATYPEVARIETY_NONE = -1,
    SCHEMATYPEVARIETY_ATOMIC = 0,
    SCHEMATYPEVARIETY_LIST = 1,
    SCHEMATYPEVARIETY_UNION = 2,
};

enum SCHEMAWHITESPACE {
    SCHEMAWHITESPACE_NONE = -1,
    SCHEMAWHITESPACE_PRESERVE = 0,
    SCHEMAWHITESPACE_REPLACE = 1,
    SCHEMAWHITESPACE_COLLAPSE = 2,
};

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

struct IXMLDOMNode : IDispatch {
    static constexpr IID iid = GuidFromText("{2933BF80-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild,
                                 IXMLDOMNode** inserted) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild,
                                 IXMLDOMNode** replaced) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    virtual HRESULT get_nodeTypeString(BSTR* text) = 0;
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    virtual HRESULT get_specified(VARIANT_BOOL* specified) = 0;
    virtual HRESULT get_definition(IXMLDOMNode** definition) = 0;
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT value) = 0;
    virtual HRESULT get_dataType(VARIANT* type) = 0;
    virtual HRESULT put_dataType(BSTR type) = 0;
    virtual HRESULT get_xml(BSTR* xml) = 0;
    virtual HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* output) = 0;
    virtual HRESULT selectNodes(BSTR expression, IXMLDOMNodeList** nodes) = 0;
    virtual HRESULT selectSingleNode(BSTR expression, IXMLDOMNode** node) = 0;
    virtual HRESULT get_parsed(VARIANT_BOOL* parsed) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;
    virtual HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr IID iid = GuidFromText("{2933BF81-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_doctype(IXMLDOMDocumentType** doctype) = 0;
    virtual HRESULT get_implementation(IXMLDOMImplementation** implementation) = 0;
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data,
                                                IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT createEntityReference(BSTR name, IXMLDOMEntityReference** reference) = 0;
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) = 0;
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    virtual HRESULT nodeFromID(BSTR id, IXMLDOMNode** node) = 0;
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* success) = 0;
    virtual HRESULT get_readyState(LONG* state) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    virtual HRESULT abort() = 0;
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* success) = 0;
    virtual HRESULT save(VARIANT destination) = 0;
    virtual HRESULT get_validateOnParse(VARIANT_BOOL* validate) = 0;
    virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
    virtual HRESULT get_resolveExternals(VARIANT_BOOL* resolve) = 0;
    virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) = 0;
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
    virtual HRESULT put_onreadystatechange(VARIANT handler) = 0;
    virtual HRESULT put_ondataavailable(VARIANT handler) = 0;
    virtual HRESULT put_ontransformnode(VARIANT handler) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
    static constexpr IID iid = GuidFromText("{2933BF95-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaces) = 0;
    virtual HRESULT get_schemas(VARIANT* schemas) = 0;
    virtual HRESULT putref_schemas(VARIANT schemas) = 0;
    virtual HRESULT validate(IXMLDOMParseError** error) = 0;
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;

protected:
    ~IXMLDOMDocument2() = default;
};

struct IXMLDOMNodeList : IDispatch {
    static constexpr IID iid = GuidFromText("{2933BF82-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMSelection : IXMLDOMNodeList {
    static constexpr IID iid = GuidFromText("{AA634FC7-5888-44A7-A257-3A47150D3A0E}");
    virtual HRESULT get_expr(BSTR* expression) = 0;
    virtual HRESULT put_expr(BSTR expression) = 0;
    virtual HRESULT get_context(IXMLDOMNode** context) = 0;
    virtual HRESULT putref_context(IXMLDOMNode* context) = 0;
    virtual HRESULT peekNode(IXMLDOMNode** node) = 0;
    virtual HRESULT matches(IXMLDOMNode* node, IXMLDOMNode** match) = 0;
    virtual HRESULT removeNext(IXMLDOMNode** removed) = 0;
    virtual HRESULT removeAll() = 0;
    virtual HRESULT clone(IXMLDOMSelection** copy) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;

protected:
    ~IXMLDOMSelection() = default;
};

struct IXMLDOMNamedNodeMap : IDispatch {
    static constexpr IID iid = GuidFromText("{2933BF83-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
    virtual HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** replaced) = 0;
    virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) = 0;
    virtual HRESULT removeQualifiedItem(BSTR baseName, BSTR namespaceURI,
                                        IXMLDOMNode** removed) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};

struct IXMLDOMCharacterData : IXMLDOMNode {
    static constexpr IID iid = GuidFromText("{2933BF84-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT appendData(BSTR data) = 0;
    virtual HRESULT insertData(LONG offset, BSTR data) = 0;
    virtual HRESULT deleteData(LONG offset, LONG count) = 0;
    virtual HRESULT replaceData(LONG offset, LONG count, BSTR data) = 0;

protected:
    ~IXMLDOMCharacterData() = default;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    static constexpr IID iid = GuidFromText("{2933BF85-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(VARIANT* value) = 0;
    virtual HRESULT put_value(VARIANT value) = 0;

protected:
    ~IXMLDOMAttribute() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr IID iid = GuidFromText("{2933BF86-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_tagName(BSTR* name) = 0;
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
    virtual HRESULT removeAttributeNode(IXMLDOMAttribute* attribute,
                                        IXMLDOMAttribute** removed) = 0;
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) = 0;
    virtual HRESULT normalize() = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMText : IXMLDOMCharacterData {
    static constexpr IID iid = GuidFromText("{2933BF87-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT splitText(LONG offset, IXMLDOMText** rest) = 0;

protected:
    ~IXMLDOMText() = default;
};

struct IXMLDOMComment : IXMLDOMCharacterData {
    static constexpr IID iid = GuidFromText("{2933BF88-7B36-11D2-B20E-00C04F983E60}");

protected:
    ~IXMLDOMComment() = default;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    static constexpr IID iid = GuidFromText("{2933BF89-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT get_target(BSTR* target) = 0;
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;

protected:
    ~IXMLDOMProcessingInstruction() = default;
};

struct IXMLDOMCDATASection : IXMLDOMText {
    static constexpr IID iid = GuidFromText("{2933BF8A-7B36-11D2-B20E-00C04F983E60}");

protected:
    ~IXMLDOMCDATASection() = default;
};

struct IXMLDOMDocumentFragment : IXMLDOMNode {
    static constexpr IID iid = GuidFromText("{3EFAA413-272F-11D2-836F-0000F87A7782}");

protected:
    ~IXMLDOMDocumentFragment() = default;
};

struct IXMLDOMParseError : IDispatch {
    static constexpr IID iid = GuidFromText("{3EFAA426-272F-11D2-836F-0000F87A7782}");
    virtual HRESULT get_errorCode(LONG* code) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_srcText(BSTR* text) = 0;
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* position) = 0;
    virtual HRESULT get_filepos(LONG* position) = 0;

protected:
    ~IXMLDOMParseError() = default;
};

struct IXMLDOMSchemaCollection : IDispatch {
    static constexpr IID iid = GuidFromText("{373984C8-B845-449B-91E7-45AC83036ADE}");
    virtual HRESULT add(BSTR namespaceURI, VARIANT schema) = 0;
    virtual HRESULT get(BSTR namespaceURI, IXMLDOMNode** schema) = 0;
    virtual HRESULT remove(BSTR namespaceURI) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_namespaceURI(LONG index, BSTR* uri) = 0;
    virtual HRESULT addCollection(IXMLDOMSchemaCollection* other) = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMSchemaCollection() = default;
};

struct IXMLDOMSchemaCollection2 : IXMLDOMSchemaCollection {
    static constexpr IID iid = GuidFromText("{50EA08B0-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT validate() = 0;
    virtual HRESULT put_validateOnLoad(VARIANT_BOOL validate) = 0;
    virtual HRESULT get_validateOnLoad(VARIANT_BOOL* validate) = 0;
    virtual HRESULT getSchema(BSTR namespaceURI, ISchema** schema) = 0;
    virtual HRESULT getDeclaration(IXMLDOMNode* node, ISchemaItem** item) = 0;

protected:
    ~IXMLDOMSchemaCollection2() = default;
};

struct IXSLTemplate : IDispatch {
    static constexpr IID iid = GuidFromText("{2933BF93-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT putref_stylesheet(IXMLDOMNode* stylesheet) = 0;
    virtual HRESULT get_stylesheet(IXMLDOMNode** stylesheet) = 0;
    virtual HRESULT createProcessor(IXSLProcessor** processor) = 0;

protected:
    ~IXSLTemplate() = default;
};

struct IXSLProcessor : IDispatch {
    static constexpr IID iid = GuidFromText("{2933BF92-7B36-11D2-B20E-00C04F983E60}");
    virtual HRESULT put_input(VARIANT input) = 0;
    virtual HRESULT get_input(VARIANT* input) = 0;
    virtual HRESULT get_ownerTemplate(IXSLTemplate** owner) = 0;
    virtual HRESULT setStartMode(BSTR mode, BSTR namespaceURI) = 0;
    virtual HRESULT get_startMode(BSTR* mode) = 0;
    virtual HRESULT get_startModeURI(BSTR* uri) = 0;
    virtual HRESULT put_output(VARIANT output) = 0;
    virtual HRESULT get_output(VARIANT* output) = 0;
    virtual HRESULT transform(VARIANT_BOOL* done) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get_readyState(LONG* state) = 0;
    virtual HRESULT addParameter(BSTR baseName, VARIANT parameter, BSTR namespaceURI) = 0;
    virtual HRESULT addObject(IDispatch* object, BSTR namespaceURI) = 0;
    virtual HRESULT get_stylesheet(IXMLDOMNode** stylesheet) = 0;

protected:
    ~IXSLProcessor() = default;
};

// ----- schema object model --------------------------------------------------------------

struct ISchemaStringCollection : IDispatch {
    static constexpr IID iid = GuidFromText("{50EA08B1-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_item(LONG index, BSTR* item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~ISchemaStringCollection() = default;
};

struct ISchemaItemCollection : IDispatch {
    static constexpr IID iid = GuidFromText("{50EA08B2-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_item(LONG index, ISchemaItem** item) = 0;
    virtual HRESULT itemByName(BSTR name, ISchemaItem** item) = 0;
    virtual HRESULT itemByQName(BSTR name, BSTR namespaceURI, ISchemaItem** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~ISchemaItemCollection() = default;
};

struct ISchemaItem : IDispatch {
    static constexpr IID iid = GuidFromText("{50EA08B3-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_schema(ISchema** schema) = 0;
    virtual HRESULT get_id(BSTR* id) = 0;
    virtual HRESULT get_itemType(SOMITEMTYPE* type) = 0;
    virtual HRESULT get_unhandledAttributes(IDispatch** attributes) = 0;
    virtual HRESULT writeAnnotation(IUnknown* output, VARIANT_BOOL* written) = 0;

protected:
    ~ISchemaItem() = default;
};

struct ISchema : ISchemaItem {
    static constexpr IID iid = GuidFromText("{50EA08B4-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_targetNamespace(BSTR* uri) = 0;
    virtual HRESULT get_version(BSTR* version) = 0;
    virtual HRESULT get_types(ISchemaItemCollection** types) = 0;
    virtual HRESULT get_elements(ISchemaItemCollection** elements) = 0;
    virtual HRESULT get_attributes(ISchemaItemCollection** attributes) = 0;
    virtual HRESULT get_attributeGroups(ISchemaItemCollection** groups) = 0;
    virtual HRESULT get_modelGroups(ISchemaItemCollection** groups) = 0;
    virtual HRESULT get_notations(ISchemaItemCollection** notations) = 0;
    virtual HRESULT get_schemaLocations(ISchemaStringCollection** locations) = 0;

protected:
    ~ISchema() = default;
};

struct ISchemaParticle : ISchemaItem {
    static constexpr IID iid = GuidFromText("{50EA08B5-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_minOccurs(VARIANT* minOccurs) = 0;
    virtual HRESULT get_maxOccurs(VARIANT* maxOccurs) = 0;

protected:
    ~ISchemaParticle() = default;
};

struct ISchemaAttribute : ISchemaItem {
    static constexpr IID iid = GuidFromText("{50EA08B6-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_type(ISchemaType** type) = 0;
    virtual HRESULT get_scope(ISchemaComplexType** scope) = 0;
    virtual HRESULT get_defaultValue(BSTR* value) = 0;
    virtual HRESULT get_fixedValue(BSTR* value) = 0;
    virtual HRESULT get_use(SCHEMAUSE* use) = 0;
    virtual HRESULT get_isReference(VARIANT_BOOL* reference) = 0;

protected:
    ~ISchemaAttribute() = default;
};

struct ISchemaElement : ISchemaParticle {
    static constexpr IID iid = GuidFromText("{50EA08B7-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_type(ISchemaType** type) = 0;
    virtual HRESULT get_scope(ISchemaComplexType** scope) = 0;
    virtual HRESULT get_defaultValue(BSTR* value) = 0;
    virtual HRESULT get_fixedValue(BSTR* value) = 0;
    virtual HRESULT get_isNillable(VARIANT_BOOL* nillable) = 0;
    virtual HRESULT get_identityConstraints(ISchemaItemCollection** constraints) = 0;
    virtual HRESULT get_substitutionGroup(ISchemaElement** element) = 0;
    virtual HRESULT get_substitutionGroupExclusions(SCHEMADERIVATIONMETHOD* exclusions) = 0;
    virtual HRESULT get_disallowedSubstitutions(SCHEMADERIVATIONMETHOD* disallowed) = 0;
    virtual HRESULT get_isAbstract(VARIANT_BOOL* abstract) = 0;
    virtual HRESULT get_isReference(VARIANT_BOOL* reference) = 0;

protected:
    ~ISchemaElement() = default;
};

struct ISchemaType : ISchemaItem {
    static constexpr IID iid = GuidFromText("{50EA08B8-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_baseTypes(ISchemaItemCollection** types) = 0;
    virtual HRESULT get_final(SCHEMADERIVATIONMETHOD* final) = 0;
    virtual HRESULT get_variety(SCHEMATYPEVARIETY* variety) = 0;
    virtual HRESULT get_derivedBy(SCHEMADERIVATIONMETHOD* derivedBy) = 0;
    virtual HRESULT isValid(BSTR data, VARIANT_BOOL* valid) = 0;
    virtual HRESULT get_minExclusive(BSTR* value) = 0;
    virtual HRESULT get_minInclusive(BSTR* value) = 0;
    virtual HRESULT get_maxExclusive(BSTR* value) = 0;
    virtual HRESULT get_maxInclusive(BSTR* value) = 0;
    virtual HRESULT get_totalDigits(VARIANT* value) = 0;
    virtual HRESULT get_fractionDigits(VARIANT* value) = 0;
    virtual HRESULT get_length(VARIANT* value) = 0;
    virtual HRESULT get_minLength(VARIANT* value) = 0;
    virtual HRESULT get_maxLength(VARIANT* value) = 0;
    virtual HRESULT get_enumeration(ISchemaStringCollection** values) = 0;
    virtual HRESULT get_whitespace(SCHEMAWHITESPACE* whitespace) = 0;
    virtual HRESULT get_patterns(ISchemaStringCollection** patterns) = 0;

protected:
    ~ISchemaType() = default;
};

struct ISchemaComplexType : ISchemaType {
    static constexpr IID iid = GuidFromText("{50EA08B9-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_isAbstract(VARIANT_BOOL* abstract) = 0;
    virtual HRESULT get_anyAttribute(ISchemaAny** any) = 0;
    virtual HRESULT get_attributes(ISchemaItemCollection** attributes) = 0;
    virtual HRESULT get_contentType(SCHEMACONTENTTYPE* type) = 0;
    virtual HRESULT get_contentModel(ISchemaModelGroup** model) = 0;
    virtual HRESULT get_prohibitedSubstitutions(SCHEMADERIVATIONMETHOD* prohibited) = 0;

protected:
    ~ISchemaComplexType() = default;
};

struct ISchemaModelGroup : ISchemaParticle {
    static constexpr IID iid = GuidFromText("{50EA08BB-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_particles(ISchemaItemCollection** particles) = 0;

protected:
    ~ISchemaModelGroup() = default;
};

struct ISchemaAny : ISchemaParticle {
    static constexpr IID iid = GuidFromText("{50EA08BC-DD1B-4664-9A50-C2F40F4BD79A}");
    virtual HRESULT get_namespaces(ISchemaStringCollection** namespaces) = 0;
    virtual HRESULT get_processContents(LONG* process) = 0;

protected:
    ~ISchemaAny() = default;
};

// ----- classes --------------------------------------------------------------------------

// Class ids of the MSXML 4.0 classes, registered under the ProgIDs below.
inline constexpr CLSID CLSID_DOMDocument40 = GuidFromText("{88D969C0-F192-11D4-A65F-0040963251E5}");
inline constexpr CLSID CLSID_FreeThreadedDOMDocument40 =
    GuidFromText("{88D969C1-F192-11D4-A65F-0040963251E5}");
inline constexpr CLSID CLSID_XMLSchemaCache40 =
    GuidFromText("{88D969C2-F192-11D4-A65F-0040963251E5}");
inline constexpr CLSID CLSID_XSLTemplate40 = GuidFromText("{88D969C3-F192-11D4-A65F-0040963251E5}");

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
HRESULT CreateXMLSchemaCache40(REFIID riid, void** object);
HRESULT CreateXSLTemplate40(REFIID riid, void** object);
