// Stand-ins for the calls the model building makes into recalculation, checking and
// binding, until those parts arrive.
#include "core/document/doc.h"

bool DOC::BindAfterLoad() {
    return true;
}
IXMLDOMNodePtr DOC::CreateDataPath(IXMLDOMNode*, const std::u16string&) {
    return nullptr;
}
