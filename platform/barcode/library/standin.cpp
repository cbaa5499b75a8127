// One symbology library: its single entry, named as the core binds it, hands the record to
// the layer's renderer for its family. Built once per library (Barcode.cmake) with
// BARCODE_ENTRY and BARCODE_FAMILY set.
#include "platform/barcode.h"

extern "C" DLLEXPORT LONG WINAPI BARCODE_ENTRY(BARCODERECORD* record, METAFILEPICT* picture) {
    return PlatformRenderBarcode(BarcodeFamily::BARCODE_FAMILY, record, picture);
}
