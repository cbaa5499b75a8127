#include "core/layout/imageitems.h"

#include "core/document/doc.h"
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"

// ----- CHIMAGE

CHIMAGE::CHIMAGE(CHELEMENT* owner) : CHIMAGE(ItemClass::Image, owner) {}

CHIMAGE::CHIMAGE(ItemClass cls, CHELEMENT* owner) : OWNEDITEM(cls, owner) {
    LinkAfter(owner);
    SetFlags(kItemImage);
    picture_ = -1;
}

CHIMAGE::~CHIMAGE() {
    // Pictures are decoded by the image library, which comes with picture loading.
    picture_ = -1;
}

LONG CHIMAGE::Load(DOC*) {
    return picture_;
}

void CHIMAGE::SetSource(const std::u16string& source) {
    if (picture_ >= 0 && source != source_) picture_ = -1;
    source_ = source;
}

// ----- CHIMAGEINLINE

CHIMAGEINLINE::CHIMAGEINLINE(CHELEMENT* owner) : CHIMAGE(ItemClass::ImageInline, owner) {}

CHIMAGEINLINE::~CHIMAGEINLINE() {
    picture_ = -1; // the image cache owns the picture
}

IXMLDOMNodePtr CHIMAGEINLINE::Node() {
    IXMLDOMNodePtr node = OWNEDITEM::Node();
    IXMLDOMNodePtr child;
    if (node) node->get_firstChild(&child);
    return child;
}

LONG CHIMAGEINLINE::Load(DOC*) {
    return picture_;
}
