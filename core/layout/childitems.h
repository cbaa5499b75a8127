// The items of an element whose children were inserted or removed, the children that
// stayed being unchanged (a block copied into the flow, a section removed): the items of
// the children that stayed are kept, those of removed children go and new children get an
// element pair where they stand (their content is made when layout reaches it). The
// stretch of the chain that changed is kept for relayout, which restarts from the line
// before it instead of from the element's start, so that an edit costs what its place
// costs, not what the element holds.
#pragma once

#include "platform/msxml.h"

#include <vector>

class DOC;
class CHAROVERIDE;

// Children were inserted into the element (`inserted`, in document order, now among its
// DOM children) / removed from it (`removed`, out of its DOM now): the new children get
// their element pairs, the removed ones' items go, the rest stays. False, with nothing
// changed, when the element has no layout element or is more than a list of child
// elements where they changed (text beside them, pictures, placed footnote bodies, a
// collapsed element, the cases of a switch): the caller rebuilds it whole then.
bool LinkInsertedChildItems(DOC* doc, IXMLDOMNode* element,
                            const std::vector<IXMLDOMNodePtr>& inserted);
bool UnlinkRemovedChildItems(DOC* doc, IXMLDOMNode* element,
                             const std::vector<IXMLDOMNodePtr>& removed);

// The stretch of the element's items that its last child rebuilds changed (merged when
// several changed it before relayout took it): from `first` (a new child's start, the item
// after removed children) to `last` (a new child's end, or as `first`). False when none is
// kept or its items are gone. Taking it forgets it.
bool TakeChangedStretch(DOC* doc, IXMLDOMNode* element, CHAROVERIDE** first, CHAROVERIDE** last);
// Forgets every kept stretch (the layout restarts from elsewhere or as a whole).
void ForgetChangedStretches(DOC* doc);
