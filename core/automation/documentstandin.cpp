// Stand-ins for the document object's side of the collection until the document object
// (core/automation/document.cpp) is linked in: no document can be made.
#include "core/automation/documents.h"

__attribute__((weak)) _XMLVrnDocument* NewDocumentObject(_DocumentsI*, const VARIANT&,
                                                         _XMLVrnHistory*) {
    return nullptr;
}

__attribute__((weak)) DOC* CoreDocumentOf(_XMLVrnDocument*) {
    return nullptr;
}
