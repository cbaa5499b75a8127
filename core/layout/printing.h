// Printing the laid-out pages through the spooler: the document is laid out again on the
// printer's context (without pumping messages, so that nothing can edit or close it in the
// middle of a job), every page is prepared the same way and drawn flagged as printing, and
// copies are made by the loops, collated or not. DOC::PrintWithDialog and
// DOC::PrintToPrinter are declared with the document.
#pragma once

#include "platform/win32.h"

class DOC;
class DOCPAGE;
class PAINTCTX;

// Page coordinates from the paper's edge rather than the printable area's.
void SetPhysicalOrigin(HDC dc);

// What draws one page of a job into the printing context; PAGE::DrawPage once the drawing
// code is in place. Answers the previous drawer.
using PrintPageDrawer = void (*)(DOC* doc, PAINTCTX* ctx, DOCPAGE* page);
PrintPageDrawer SetPrintPageDrawer(PrintPageDrawer drawer);

// Drawing contexts: printing is a kind of output that leaves out everything of the screen.
void PaintSetPrinting(PAINTCTX& ctx);
bool PaintIsPrinting(const PAINTCTX& ctx);
