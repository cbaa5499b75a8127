// Canonical XML (C14N 1.0) of a form's DOM with the working attributes removed: what the
// undo and redo checks of every test folder compare.
#pragma once

#include "core/document/domread.h"
#include "core/document/separatedom.h"
#include "core/document/undorecords.h"
#include "platform/win32/kernel.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <string>

// Failures come back as bracketed texts, so that a failed comparison shows the step that went
// wrong.
inline std::string CanonicalFormXml(IXMLDOMNode* dom) {
    IXMLDOMDocument2Ptr copy = NewSeparateDom();
    // The form is written out and read into a separate document first, since stripping the working
    // attributes would otherwise change the form under test.
    if (!copy || !LoadSeparateDom(copy, NodeXml(dom).c_str())) return "(not well-formed)";
    StripEditorAttributes(copy);
    const std::u16string xml = NodeXml(copy);
    // The first conversion measures the UTF-8 length and the second fills the string; empty text
    // skips both and then fails to parse.
    const int size = xml.empty() ? 0
                                 : WideCharToMultiByte(CP_UTF8, 0, xml.data(), int(xml.size()),
                                                       nullptr, 0, nullptr, nullptr);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, xml.data(), int(xml.size()), text.data(), size, nullptr,
                            nullptr);
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
    xmlDocPtr parsed =
        xmlReadMemory(text.data(), int(text.size()), "form.xml", nullptr, XML_PARSE_NONET);
    if (parsed == nullptr) return "(unparsable) " + text;
    xmlChar* out = nullptr;
    const int length = xmlC14NDocDumpMemory(parsed, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    std::string canonical =
        length >= 0 ? std::string(reinterpret_cast<char*>(out), size_t(length)) : "(c14n failed)";
    // The buffer belongs to libxml2, so it is freed with xmlFree after the string has copied it.
    xmlFree(out);
    xmlFreeDoc(parsed);
    return canonical;
}
