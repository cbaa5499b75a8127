// The selected range as XML: the fragment that a block deletion keeps for undo and that
// the clipboard and the moving commands take, and the DOM node each item stands for.
#pragma once

#include "platform/msxml.h"

class DOC;
class CHAROVERIDE;

// The element of an element start, the text node of a text run, the element of an
// element end's owner; null for any other item.
IXMLDOMNodePtr NodeOfChar(CHAROVERIDE* item);

class DocPosition;

// An end at the start of its item moves back to the end of the previous item that shows
// characters; an end at the end of its item on to the start of the next one that does.
void MoveToPrevItemEnd(DOC* doc, DocPosition& end);
void MoveToNextItemStart(DOC* doc, DocPosition& end);

// The range between the selection's ends as a fragment of the form's DOM (empty without
// a range). Copies of whole elements where the range takes elements whole, else one text
// node with the range's text (a space for each element boundary crossed). May move the
// ends off item boundaries (DOC::SelectionIsSimple).
IXMLDOMDocumentFragmentPtr SelectionToXml(DOC* doc);
