// Descriptions of the interfaces of the XML document layer, made from their slot lists
// once every interface is complete: the type info behind late-bound calls.
#include "platform/msxml/interfaces.h"

// Defines Description() for one interface. The description is a function-local static, built on
// the first call and returned by reference afterwards. Name is used three ways: as text for the
// interface's name, as a scope for its iid, and pasted into Name_SLOTS, which is expanded with
// COM_SLOT_DESCRIBE to fill the braces. An interface therefore needs its slot list macro before it
// can have a line below.
#define MSXML_DESCRIBE(Name, Base)                                                                 \
    const ComTypeDesc& Name::Description() {                                                       \
        static const ComTypeDesc description = platform_com_detail::DescribeInterface(             \
            #Name, Name::iid, true, Base::iid, platform_com_detail::DescriptionOf<Base>(),         \
            {Name##_SLOTS(COM_SLOT_DESCRIBE)});                                                    \
        return description;                                                                        \
    }

// The second argument has to be the interface that the first one directly extends, because its iid
// and description are passed on as the base. The order of the lines does not matter, since each
// one only defines a function and nothing is built until it is called.
MSXML_DESCRIBE(IXMLDOMNode, IDispatch)
MSXML_DESCRIBE(IXMLDOMDocument, IXMLDOMNode)
MSXML_DESCRIBE(IXMLDOMDocument2, IXMLDOMDocument)
MSXML_DESCRIBE(IXMLDOMNodeList, IDispatch)
MSXML_DESCRIBE(IXMLDOMSelection, IXMLDOMNodeList)
MSXML_DESCRIBE(IXMLDOMNamedNodeMap, IDispatch)
MSXML_DESCRIBE(IXMLDOMCharacterData, IXMLDOMNode)
MSXML_DESCRIBE(IXMLDOMAttribute, IXMLDOMNode)
MSXML_DESCRIBE(IXMLDOMElement, IXMLDOMNode)
MSXML_DESCRIBE(IXMLDOMText, IXMLDOMCharacterData)
MSXML_DESCRIBE(IXMLDOMComment, IXMLDOMCharacterData)
MSXML_DESCRIBE(IXMLDOMProcessingInstruction, IXMLDOMNode)
MSXML_DESCRIBE(IXMLDOMCDATASection, IXMLDOMText)
MSXML_DESCRIBE(IXMLDOMDocumentFragment, IXMLDOMNode)
MSXML_DESCRIBE(IXMLDOMParseError, IDispatch)
MSXML_DESCRIBE(IXMLDOMSchemaCollection, IDispatch)
MSXML_DESCRIBE(IXMLDOMSchemaCollection2, IXMLDOMSchemaCollection)
MSXML_DESCRIBE(IXSLTemplate, IDispatch)
MSXML_DESCRIBE(IXSLProcessor, IDispatch)
MSXML_DESCRIBE(ISchemaStringCollection, IDispatch)
MSXML_DESCRIBE(ISchemaItemCollection, IDispatch)
MSXML_DESCRIBE(ISchemaItem, IDispatch)
MSXML_DESCRIBE(ISchema, ISchemaItem)
MSXML_DESCRIBE(ISchemaParticle, ISchemaItem)
MSXML_DESCRIBE(ISchemaAttribute, ISchemaItem)
MSXML_DESCRIBE(ISchemaElement, ISchemaParticle)
MSXML_DESCRIBE(ISchemaType, ISchemaItem)
MSXML_DESCRIBE(ISchemaComplexType, ISchemaType)
MSXML_DESCRIBE(ISchemaModelGroup, ISchemaParticle)
MSXML_DESCRIBE(ISchemaAny, ISchemaParticle)
