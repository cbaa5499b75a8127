// Cheap reading of the nodes of this layer, for walks over whole documents: no node object
// and no BSTR is made per attribute. What it answers is what the object model answers.
#pragma once

#include "platform/msxml/interfaces.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

// A name of a node: what nodeName, namespaceURI, prefix and baseName answer.
enum class XmlNamePart { Name, NamespaceUri, Prefix, BaseName };
// Reads that name without a BSTR. Answers false, leaving out alone, when node is not a
// node of this layer.
bool ReadXmlName(IXMLDOMNode* node, XmlNamePart part, std::u16string* out);

// The attribute of an element node as getAttribute answers it: 1 with its value when the
// element has it, 0 when not; -1 when node is not an element of this layer.
int ReadXmlAttribute(IXMLDOMNode* node, std::u16string_view name, std::u16string* value);

// Calls visit(name, value) for each attribute of an element node, in the order of its
// attribute map (namespace declarations first), with the names nodeName gives and the
// values text gives; visit answers false to stop. The views live for one call. Answers
// false, calling nothing, when node is not an element of this layer.
bool VisitXmlAttributes(
    IXMLDOMNode* node,
    const std::function<bool(std::u16string_view name, std::u16string_view value)>& visit);

// Removes the attributes with these qualified names from every element in the subtree of
// node (node itself included; a document's subtree is the whole document), as
// removeAttribute would, in one walk. Answers how many were removed, or -1 when node is
// not a node of this layer.
long RemoveXmlAttributes(IXMLDOMNode* node, std::initializer_list<std::u16string_view> names);
// Whether any element in the subtree of node (node itself included) has an attribute with
// one of these qualified names: 1 or 0, in one walk that ends at the first found; -1 when
// node is not a node of this layer.
int HasXmlAttributes(IXMLDOMNode* node, std::initializer_list<std::u16string_view> names);

// The node test of one step of an absolute XPath, which numbers a node among its
// siblings: elements of the node's namespace and local name (a name step), every element
// (a star step), text nodes and CDATA sections, comments, or processing instructions.
enum class XmlSiblingTest { SameName, Element, Text, Comment, Instruction };
// The number the step's predicate "[n]" selects the node by: 1 plus its preceding
// siblings that pass the test, counted in one walk over the siblings (no query). -1 when
// node is not a node of this layer, or is an attribute or a namespace declaration.
long XmlSiblingPosition(IXMLDOMNode* node, XmlSiblingTest test);

// The place before node among the children of parent, as an undo record keeps it: the
// number of children before it that are not text nodes (elements, CDATA sections,
// comments, instructions), and the length, in UTF-16 units as get_length counts, of the
// text nodes between the last of those and node. A null node is the place after the last
// child. One walk over the siblings, no node object made. Answers false, setting nothing,
// when parent or node is not a node of this layer or node is not a child of parent.
bool XmlChildPlace(IXMLDOMNode* parent, IXMLDOMNode* node, long* others, long* chars);
// The child right after the first `others` children of parent that are not text nodes (the
// first child for 0), null when that place is the end. found is false when parent has fewer
// such children. Answers false, setting nothing, when parent is not a node of this layer.
bool XmlChildAfterOthers(IXMLDOMNode* parent, long others, IXMLDOMNode** child, bool* found);

// Whether node is a child of parent and parent lies in the tree that document holds now:
// not in a detached subtree, nor in a tree the document replaced by a load. False for
// anything that is not a node of this layer.
bool XmlIsChildInTree(IXMLDOMNode* node, IXMLDOMNode* parent, IXMLDOMNode* document);

// The structure revision of the tree document holds now: it changes with every insert,
// removal, move or replacement of nodes in it (a load or a transformation written into it
// too), and when its selection namespaces change; so a node's path found at one revision
// still names the node while the revision is the same. -1 when document is not a node of
// this layer.
std::int64_t XmlTreeRevision(IXMLDOMNode* document);
// The element revision of the tree document holds now: it changes with every insert,
// removal, move or replacement of element nodes in it (a load or a transformation written
// into it too), not with edits of text or attributes; so the set of elements found at one
// revision is the set of elements while the revision is the same. -1 when document is not
// a node of this layer.
std::int64_t XmlElementRevision(IXMLDOMNode* document);

// Calls visit, in document order, for each text node below element (CDATA sections are
// not text nodes here) that holds nothing but spaces, tabs and line ends, unless the
// nearest xml:space attribute on an element of the subtree around it says "preserve".
// Only elements are descended into. The walk ends before the first call, so visit may
// collect nodes for removal. Answers false, calling nothing, when element is not an
// element of this layer.
bool VisitXmlBlankText(IXMLDOMNode* element, const std::function<void(IXMLDOMNode* text)>& visit);

// Calls visit, in document order, for each element below root (root itself excluded; a
// document's subtree is the whole tree) that carries the attribute of this qualified name
// with exactly this value, and stops the walk after the element until (matching or not;
// null: the whole subtree). Only the matching elements are made into node objects, and
// visit runs after the walk, so it may change the tree. Answers false, calling nothing,
// when root is not a node of this layer.
bool VisitXmlElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                   std::u16string_view value, IXMLDOMNode* until,
                                   const std::function<void(IXMLDOMNode* element)>& visit);
// The number of those elements, made into no node objects; untilMatched tells whether
// until itself was one of them. -1 when root is not a node of this layer. Without
// intoCarriers the walk does not go below an element that carries the attribute (with
// any value): only the elements whose nearest carrying ancestor below root is none count.
long CountXmlElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                   std::u16string_view value, IXMLDOMNode* until,
                                   bool* untilMatched, bool intoCarriers = true);

// A key naming a node of a document's tree while the element revision of the document
// stands: two nodes never share one then, and every object of the node gives the same. 0
// when node is not a node of this layer standing in a tree (an attribute, a declaration).
std::uintptr_t XmlNodeKey(IXMLDOMNode* node);
// The place of each element below root that carries the attribute with exactly this value
// among those elements, 1-based in document order, keyed by XmlNodeKey; one walk, no node
// objects. Answers false, leaving numbers alone, when root is not a node of this layer.
// intoCarriers as for CountXmlElementsWithAttribute.
bool NumberXmlElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                    std::u16string_view value,
                                    std::unordered_map<std::uintptr_t, long>* numbers,
                                    bool intoCarriers = true);

// The first node, in document order, that a simple path selects from node, as
// selectSingleNode would answer it: steps of unprefixed element names, each with at most
// a position predicate "[n]", the last one possibly an unprefixed attribute "@name"; a
// leading "/" starts at the document. Each step walks the children once, without a query.
// 1 with *found (null when nothing is selected; a new reference otherwise), 0 when the path
// is not that simple (the query answers it), -1 when node is not a node of this layer.
int XmlSelectSimplePath(IXMLDOMNode* node, std::u16string_view path, IXMLDOMNode** found);
