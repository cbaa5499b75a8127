// The framing operations the editing commands share: writing typed text back to the DOM,
// detaching and reattaching the layout, and the selection marks of inserted content.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"

void DOC::SyncTextToDom() {
    UndoLayout().syncTextToDom(this);
}

void DOC::DiscardLayout() {
    UndoLayout().discardLayout(this);
}

bool DOC::DetachLayout() {
    if (TestFlags(kDocLayoutDetached)) return false;
    const UNDOLAYOUT& layout = UndoLayout();
    // Each end keeps the record it is placed again from after the relayout.
    for (DocPosition* end : {&ActivePos(), &OtherPos()}) {
        end->cursor.SetItem(this, nullptr);
        layout.recordOf(this, *end);
    }
    SyncTextToDom();
    if (dom) StripEditorAttributes(dom);
    SetFlags(kDocLayoutDetached);
    DiscardLayout();
    if (HasFormatState()) SetFlags(0x100);
    return true;
}

void DOC::ClearSelectionMarks() {
    if (!dom) return;
    for (const IXMLDOMNodePtr& node : SelectAll(dom, u"//*[@sel]")) {
        IXMLDOMElementPtr element(node);
        if (element) XmlCall(element, element->removeAttribute(_bstr_t(u"sel")));
    }
}
