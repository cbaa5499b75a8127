// Stand-in for the fields' validation that the model check ends with, until it arrives.
#include "core/document/doc.h"

std::u16string DOC::ValidateFormFields(bool) {
    return {};
}
