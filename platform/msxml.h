// The XML document layer of the platform: the MSXML 4.0 object model (DOM documents and
// nodes, XPath selection, XSLT, the XML Schema cache and schema object model) over
// libxml2 and libxslt, registered under the ProgIDs "Msxml2.DOMDocument.4.0",
// "Msxml2.FreeThreadedDOMDocument.4.0", "Msxml2.XSLTemplate.4.0" and
// "Msxml2.XMLSchemaCache.4.0".
#pragma once

#include "platform/com.h"
#include "platform/msxml/fastread.h"
#include "platform/msxml/interfaces.h"
#include "platform/msxml/limits.h"

#include "platform/msxml/registration.h"

// Smart pointers of the interfaces (IXMLDOMDocument2Ptr, ...).
_COM_SMARTPTR_TYPEDEF(IXMLDOMNode, IXMLDOMNode::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument, IXMLDOMDocument::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument2, IXMLDOMDocument2::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMNodeList, IXMLDOMNodeList::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMSelection, IXMLDOMSelection::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap, IXMLDOMNamedNodeMap::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMElement, IXMLDOMElement::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMAttribute, IXMLDOMAttribute::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMCharacterData, IXMLDOMCharacterData::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMText, IXMLDOMText::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMCDATASection, IXMLDOMCDATASection::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMComment, IXMLDOMComment::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMProcessingInstruction, IXMLDOMProcessingInstruction::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocumentFragment, IXMLDOMDocumentFragment::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMParseError, IXMLDOMParseError::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMSchemaCollection, IXMLDOMSchemaCollection::iid);
_COM_SMARTPTR_TYPEDEF(IXMLDOMSchemaCollection2, IXMLDOMSchemaCollection2::iid);
_COM_SMARTPTR_TYPEDEF(IXSLTemplate, IXSLTemplate::iid);
_COM_SMARTPTR_TYPEDEF(IXSLProcessor, IXSLProcessor::iid);
_COM_SMARTPTR_TYPEDEF(ISchema, ISchema::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaItem, ISchemaItem::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaItemCollection, ISchemaItemCollection::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaParticle, ISchemaParticle::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaElement, ISchemaElement::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaAttribute, ISchemaAttribute::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaType, ISchemaType::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaComplexType, ISchemaComplexType::iid);
_COM_SMARTPTR_TYPEDEF(ISchemaModelGroup, ISchemaModelGroup::iid);
