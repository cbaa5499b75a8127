// The hot spots over the objects of the page that are selected or dragged rather than typed
// into: images, barcodes, frames with their borders and resize handles, the page margins
// with the header and footer edges, and the border lines of tables. A click starts the
// matching selection or dragging mode; a barcode's right click opens its properties.
#pragma once

#include "core/layout/hotspotrecord.h"

#include <string>

class DOC;
class SELOBJ;

namespace ObjectHotSpot {
bool Handles(HotSpotKind kind);
std::u16string Text(const ACTIVERECT& spot, DOC* doc);
// The mode a click starts. A page margin's mode without push replaces the document's
// current mode at once.
SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc, bool push);
void ContextAction(const ACTIVERECT& spot, DOC* doc, POINT at);
// Images and barcodes tell the host the XPath of their element; the others the empty text.
bool Event(const ACTIVERECT& spot, DOC* doc, int code);
// Images and barcodes are selected, never typed into: a double click does nothing.
bool IgnoresDoubleClick(HotSpotKind kind);
} // namespace ObjectHotSpot
