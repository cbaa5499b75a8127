// The bitmap resources of the translation viewer's buttons (the toolbar's strip is 200).
#pragma once

namespace lexmora {

enum LexiconBitmap : int {
    kBitmapArrowLeft = 201,  // the direction against the order of the flags
    kBitmapArrowRight = 202, // from the first flag to the second
    kBitmapCzechFlag = 203,
    kBitmapGermanFlag = 205,
    kBitmapEnglishFlag = 207,
};

} // namespace lexmora
