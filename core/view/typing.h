// Typing and the editing commands of the view: a typed character (with the no-break space
// on Ctrl+Space and the keyboard language's typographic quotes), overwrite, Enter, Delete,
// Backspace, the word deletions, replacing the selection by a text and the time stamp. Each
// decides where the edit applies and whether it may, then calls the document's editing
// primitives (DOC::InsertTypedChar, DeleteSelection, InsertText, InsertNewElement), which
// record the undo steps and mark the relayout. The small cursor tests and normalisers the
// editing path and the document engine use before an insertion live here too.
#pragma once

#include "core/document/position.h"

#include <functional>
#include <string>

class DOC;
struct IXMLDOMNode;

// The editing command codes of the view command set (DOC::ExecuteEditCommand).
enum EditCommandCode : WORD {
    kEditDelete = 6,
    kEditLineBreak = 7,
    kEditCode8 = 8,
    kEditEnter = 9,
    kEditEscape = 10,
    kEditTypeChar = 12,
    kEditBackspace = 31,
    kEditCode32 = 32,
    kEditDeleteWordRight = 39,
    kEditDeleteWordLeft = 40,
    kEditTimeStamp = 43,
    kEditReplaceSelection = 44,
    kEditEnterAlt = 46,
};

// ----- the cursor tests (core/view/typingplaces.cpp)

// Whether a new element may be inserted at the end: false inside an element in which
// nothing can be typed (links, table columns, bodies and rows, characters, pictures,
// leaders, page numbers, barcodes).
bool CursorAcceptsText(DOC* doc, DocPosition& end);
// Whether text may be placed at the end by the schema (or, without one, the element
// rules): the element at the place, its parent for places before or after an element.
bool PositionIsEditable(DOC* doc, DocPosition& end);
// Whether Backspace may act at the end: false at the very start of a table cell's, row's,
// body's or flow's content.
bool CursorCanBackspace(DOC* doc, DocPosition& end);
// The cursor's item is a text run.
bool CursorOnText(const CharCursor& cursor);
// The text character before the cursor is a space and the one after it is not (or there
// is none).
bool PrecededBySpace(DOC* doc, const CharCursor& cursor);
// The cursor is at offset 0 with only empty items between it and the block's start.
bool AtBlockStart(DOC* doc, const CharCursor& cursor);
// The editing commands' normalisers: an end at the start of its item moves back to the end
// of the previous item that shows characters; an end at the end of its item (or on a
// picture, barcode or leader) on to the start of the next one that does. Neither leaves the
// block (a block's or a table cell's or row's marker stops the walk) or crosses a picture;
// where the walk finds nothing the end stays.
void MoveToPrevItemEndInBlock(DOC* doc, DocPosition& end);
void MoveToNextItemStartInBlock(DOC* doc, DocPosition& end);
// Carries the cursor across the markers between two blocks (forward from the end of an
// item, backward from the start of one); the cursor stays where nothing is to be crossed.
void SkipBlockMarks(DOC* doc, DocPosition& end, bool forward);

// ----- what the editing commands ask of the host and the schema

// The element names the schema offers at a node (after it with `after`), as a menu would
// show them; the chosen name, or empty when there is none or the choice was cancelled.
using ElementMenuChooser = std::function<std::u16string(DOC*, IXMLDOMNode* node, bool after)>;
// Replaces the chooser (an empty one: the plain chooser, which offers nothing without a
// schema); answers the previous one.
ElementMenuChooser SetElementMenuChooser(ElementMenuChooser chooser);

// The keyboard language's typographic double quote for a typed quotation mark (opening or
// closing); the mark itself for languages without their own quotes.
WCHAR TypographicQuote(LANGID language, bool opening);
// The text the time stamp inserts for a moment: the user's short date and short time.
std::u16string TimeStampText(const FILETIME& moment);
