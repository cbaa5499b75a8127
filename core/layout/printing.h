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

// What draws a whole page into a printing or preview context (PAGE::DrawPage once the
// drawing code is in place); tests give their own. Answers the previous drawer.
using PageDrawer = void (*)(DOC* doc, PAINTCTX* ctx, DOCPAGE* page);
PageDrawer SetPageDrawer(PageDrawer drawer);
void DrawWholePage(DOC* doc, PAINTCTX* ctx, DOCPAGE* page);

// Drawing contexts: printing and the preview are kinds of output that leave out everything
// of the screen; the preview draws at a reduced scale (twips per inch).
void PaintSetPrinting(PAINTCTX& ctx);
bool PaintIsPrinting(const PAINTCTX& ctx);
void PaintSetPreview(PAINTCTX& ctx, int twipsPerInch);
