#include "core/document/charstream.h"

#include "core/document/doc.h"
#include "core/foundation/pagemaster.h"

POOLITEM* MakeRootElement(DOC*, IXMLDOMNode*, ItemChainKind) {
    return nullptr;
}

POOLITEM* DOC::GetCharStream() {
    if (itemChains[0] != nullptr) return itemChains[0];
    ReadPageMasters(this);
    ownedMaster->marginLeft = ownedMaster->marginTop = ownedMaster->marginRight =
        ownedMaster->marginBottom = 288;
    return itemChains[0];
}

void DOC::PlaceSelectionAtStart(bool) {
    for (DocPosition& end : positions)
        end.cursor.InitAtStart(this);
}

bool IsFoElementItem(DOC*) {
    return false;
}

void ResolveAllElementFormats(DOC*) {}

std::u16string DOC::ContextQuery(int number, const WCHAR*) {
    const bool fo = IsFoElementItem(this);
    switch (number) {
    case 5: return fo ? u"external-destination" : u"url";
    case 6: return fo ? u"internal-destination" : u"linkend";
    default: return {};
    }
}
