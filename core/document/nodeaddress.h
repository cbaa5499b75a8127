// Naming DOM nodes by absolute XPath, so that undo records, kept positions, commands and
// the automation layer find the same element again after relayout or a rebuilt DOM, and
// the walkers over the nodes that count in the character stream.
#pragma once

#include "core/foundation/strtable.h"
#include "platform/msxml.h"

#include <cstdint>
#include <string>

// The absolute XPath of a node, which selectSingleNode on the node's document answers
// with the node itself. Each element's step is a name step (local name for an element in
// no namespace, prefix:name when the element's prefix is bound to its own namespace in
// the document's "SelectionNamespaces") or else a star step, numbered as XPath numbers
// it: among the preceding siblings with the same namespace and local name, or among all
// preceding element siblings for a star step. Text, comment and processing-instruction
// nodes get text(), comment() and processing-instruction() steps. Empty for a null node;
// "/*" for a node without parent.
STRHANDLE GetNodeXPath(IXMLDOMNode* node);
// The name test GetNodeXPath writes in an element's step (local name, prefix:name or "*";
// empty for other nodes): a walker that knows an element's step numbers the next sibling
// with the same name test one higher without counting the siblings before it.
std::u16string NodeXPathStepName(IXMLDOMNode* node);
// A number in decimal digits, as the paths write positions.
std::u16string DecimalText(LONG value);

// The node a path named, kept beside the path so that finding the node again is a check
// instead of a query: the node is taken while it is still a child of the same parent in
// the document's present tree and its own path (counted by walking siblings, see
// GetNodeXPath) is still the path; that walk is not made again while the document's tree
// keeps its structure (see XmlTreeRevision). Once it was removed, moved, has other siblings before
// it, or the tree was loaded anew, the path is resolved again: what is found is always
// what the path selects. (A removed node stays alive, detached, while it is kept.) The
// path itself stays what records store; the node only spares the query.
class KeptNode {
public:
    // node is what path names now (null forgets). foundAt, when not -1, is the tree
    // revision (XmlTreeRevision) at which path was found as node's own path: while the
    // tree stays at it, the check takes the node without walking its path again.
    void Keep(const STRHANDLE& path, IXMLDOMNode* node, std::int64_t foundAt = -1);
    void Forget() { Keep(STRHANDLE(), nullptr); }
    // The kept node when it was kept for path and still stands under its parent in the
    // tree of document; else null.
    IXMLDOMNodePtr Check(IXMLDOMNode* document, const STRHANDLE& path) const;

private:
    STRHANDLE path_;
    IXMLDOMNodePtr node_, parent_;
    // The tree revision at which node_'s own path was last found to be path_ (-1: never).
    mutable std::int64_t verified_ = -1;
};

// The node path selects in document: the kept node when it passes the check, else the
// selection of the path, which is kept then. An error of the selection itself is raised
// (as a COM error) when `raise` is set, else it answers null.
IXMLDOMNodePtr FindKeptNode(IXMLDOMDocument* document, const STRHANDLE& path, KeptNode& kept,
                            bool raise = false);

// Text nodes and elements count, except fm:list, fm:listitem, fm:xslobject and
// fm:xslparam; comments, processing instructions, CDATA sections and the rest do not.
bool IsSignificantNode(IXMLDOMNode* node);
IXMLDOMNodePtr NextSignificantSibling(IXMLDOMNode* node);
IXMLDOMNodePtr PrevSignificantSibling(IXMLDOMNode* node);
// The first child when significant, else the next significant sibling of the first child.
IXMLDOMNodePtr FirstSignificantChild(IXMLDOMNode* node);
IXMLDOMNodePtr NextTextSibling(IXMLDOMNode* node);
IXMLDOMNodePtr FirstTextChild(IXMLDOMNode* node);
// The last child, stepping to previous siblings until a text node (or none).
IXMLDOMNodePtr LastTextChild(IXMLDOMNode* node);
// The ancestor is met walking the node's parents upward (the node itself does not count).
bool IsDescendantOf(IXMLDOMNode* node, IXMLDOMNode* ancestor);
// The same object (compared by identity).
bool SameNode(IXMLDOMNode* a, IXMLDOMNode* b);
