// The paper sizes of the device mode's paper codes. Not part of the layer's public headers.
#pragma once

#include "platform/win32/types.h"

#include <vector>

namespace platform::gdi {

struct PaperSize {
    short code;
    double widthMm, heightMm; // as the code names the sheet (a few codes name it lying)
};

// Every code of the table, in the table's order.
const std::vector<PaperSize>& PaperSizes();
// Null for a code the table does not hold.
const PaperSize* FindPaper(short code);
// The first code whose sheet differs by less than 10 twips on each side; 0 for none.
short PaperCodeForTwips(int width, int height);
// The first code whose sheet is within half a millimetre of the size; 0 for none.
short PaperCodeForSize(double widthMm, double heightMm);

} // namespace platform::gdi
