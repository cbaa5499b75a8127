/*
 * Reads, removes and writes the processing instructions that stand beside the document element,
 * and keeps a form's data-save target. Searches go through Instructions, which returns a finished
 * list, so callers may remove nodes while looping over it. Writing a style-sheet instruction first
 * removes those of its type and then inserts at most one. The save target is read from an
 * attribute of the document element, with the form instruction as fallback, and is written only to
 * the attribute.
 */
#include "core/document/instructions.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t kStylesheetTarget[] = u"xml-stylesheet";

// The top-level processing instructions of the target, first to last.
std::vector<IXMLDOMNodePtr> Instructions(IXMLDOMDocument* dom, const char16_t* target) {
    // Only direct children of the document are looked at, so an instruction inside the document
    // element is not found. The smart pointers in the list keep each node alive after a caller has
    // removed it from the tree.
    std::vector<IXMLDOMNodePtr> found;
    if (dom == nullptr) return found;
    IXMLDOMNodePtr child;
    XmlCall(dom, dom->get_firstChild(&child));
    while (child) {
        if (NodeType(child) == NODE_PROCESSING_INSTRUCTION && NodeName(child) == target)
            found.push_back(child);
        IXMLDOMNodePtr next;
        XmlCall(child, child->get_nextSibling(&next));
        child = next;
    }
    return found;
}

// A failed read and a value that is not a string both give an empty text, which a caller cannot
// tell from an instruction without data.
std::u16string InstructionData(IXMLDOMNode* instruction) {
    _variant_t value;
    if (!XmlCall(instruction, instruction->get_nodeValue(&value)) || value.vt != VT_BSTR) return {};
    return BstrText(value.bstrVal);
}

// Reading, removing and writing share these strings, so an instruction written here is found again
// by its type.
const char16_t* TypeOf(bool css) {
    return css ? u"text/css" : u"text/xsl";
}

void RemoveNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr parent = ParentNode(node);
    IXMLDOMNodePtr removed;
    if (parent) XmlCall(parent, parent->removeChild(node, &removed));
}

} // namespace

// Without remove the loop stops at the first instruction; with it, data is overwritten on each
// pass. For two instructions holding A and B the answer is A without remove and B with it.
std::u16string TakeFormInstruction(IXMLDOMDocument* dom, bool remove) {
    std::u16string data;
    for (const IXMLDOMNodePtr& instruction : Instructions(dom, u"formVrn")) {
        data = InstructionData(instruction);
        if (!remove) break;
        RemoveNode(instruction);
    }
    return data;
}

std::u16string GetStylesheetHref(IXMLDOMDocument* dom, bool css) {
    for (const IXMLDOMNodePtr& instruction : Instructions(dom, kStylesheetTarget)) {
        const std::u16string data = InstructionData(instruction);
        // The type is looked for anywhere in the data, whichever quotes enclose it. The first
        // match decides: when it has no quoted href the answer is empty, and later instructions
        // are not tried.
        if (data.find(TypeOf(css)) == std::u16string::npos) continue;
        const size_t at = data.find(u"href=");
        if (at == std::u16string::npos) return {};
        // 5 is the length of "href=", so start is the opening quote. For type='text/css'
        // href='a.css', at is 16, start 21 and end 27, and 27 - 21 - 1 = 5 characters are taken
        // from index 22.
        const size_t start = at + 5;
        if (start >= data.size() || (data[start] != u'"' && data[start] != u'\'')) return {};
        size_t end = data.find(u'"', start + 1);
        if (end == std::u16string::npos) end = data.find(u'\'', start + 1);
        return data.substr(start + 1,
                           end == std::u16string::npos ? std::u16string::npos : end - start - 1);
    }
    return {};
}

bool RemoveStylesheetInstruction(IXMLDOMDocument* dom, bool css) {
    bool removed = false;
    for (const IXMLDOMNodePtr& instruction : Instructions(dom, kStylesheetTarget)) {
        if (InstructionData(instruction).find(TypeOf(css)) == std::u16string::npos) continue;
        RemoveNode(instruction);
        removed = true;
    }
    return removed;
}

bool SetStylesheetInstruction(DOC* doc, const WCHAR* href) {
    const std::u16string wanted(href != nullptr ? href : u"");
    // A null href counts as empty. The comparison is with doc->cssHref, not with the instruction
    // in the document, and cssHref is not changed here.
    if (wanted == BstrText(doc->cssHref)) return false;
    WriteStylesheetInstruction(doc->dom, href);
    return true;
}

void WriteStylesheetInstruction(IXMLDOMDocument* dom, const WCHAR* href) {
    WriteStylesheetInstruction(dom, href, true);
}

void WriteStylesheetInstruction(IXMLDOMDocument* dom, const WCHAR* href, bool css) {
    const std::u16string wanted(href != nullptr ? href : u"");
    const std::u16string type = std::u16string(u"type='") + TypeOf(css) + u"' href=";
    // Runs for an empty href too, which is how an instruction is taken out without a successor.
    // Instructions of the other type stay.
    RemoveStylesheetInstruction(dom, css);
    if (!wanted.empty()) {
        // The href is quoted with apostrophes; one that holds an apostrophe is quoted with
        // quotation marks instead, and one that holds both has its apostrophes escaped, so
        // that GetStylesheetHref reads back what was written.
        std::u16string data;
        if (wanted.find(u'\'') == std::u16string::npos) {
            data = type + u"'" + wanted + u"'";
        } else if (wanted.find(u'"') == std::u16string::npos) {
            data = type + u"\"" + wanted + u"\"";
        } else {
            std::u16string escaped;
            // Both kinds of quote are replaced, so a'b"c becomes a%27b%22c and no quote character
            // is left inside the value.
            for (char16_t c : wanted)
                escaped += c == u'\'' ? u"%27" : c == u'"' ? u"%22" : std::u16string(1, c);
            data = type + u"'" + escaped + u"'";
        }
        IXMLDOMProcessingInstructionPtr instruction;
        // The root is the reference node for the insertion because an xml-stylesheet instruction
        // counts only in the prolog, ahead of the document element.
        IXMLDOMElementPtr root = DocumentElement(dom);
        if (XmlCall(dom, dom->createProcessingInstruction(_bstr_t(kStylesheetTarget),
                                                          _bstr_t(data.c_str()), &instruction)) &&
            instruction) {
            IXMLDOMNodePtr inserted;
            XmlCall(dom,
                    dom->insertBefore(instruction,
                                      _variant_t(static_cast<IDispatch*>(root.GetInterfacePtr())),
                                      &inserted));
        }
    }
}

_bstr_t DOC::GetDataSaveTarget() {
    const std::u16string own = AttributeText(DocumentElement(dom), u"savedatato");
    if (!own.empty()) return _bstr_t(own.c_str());
    // Older forms name it inside the form instruction: savedatato='a.xml'.
    const std::u16string data = TakeFormInstruction(dom, false);
    constexpr std::u16string_view kName = u"savedatato=";
    // For savedatato='a.xml' at the start of the data, at moves from 0 past the 11 characters of
    // the name to the quote, then to 12; end is 17, which gives a.xml. Without a closing quote the
    // value runs to the end of the data.
    size_t at = data.find(kName);
    if (at == std::u16string::npos) return _bstr_t(u"");
    at += kName.size();
    if (at < data.size() && (data[at] == u'\'' || data[at] == u'"')) ++at;
    const size_t end = std::min(data.find_first_of(u"'\"", at), data.size());
    return _bstr_t(data.substr(at, end - at).c_str());
}

// A null or empty target removes the attribute. The form instruction is not touched, so a name
// given there is then what GetDataSaveTarget answers.
void DOC::SetDataSaveTarget(const WCHAR* target) {
    IXMLDOMElementPtr root = DocumentElement(dom);
    if (!root) return;
    if (target != nullptr && target[0] != 0)
        XmlCall(root, root->setAttribute(_bstr_t(u"savedatato"), _variant_t(target)));
    else
        XmlCall(root, root->removeAttribute(_bstr_t(u"savedatato")));
}
