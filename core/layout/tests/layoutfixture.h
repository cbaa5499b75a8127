// A document made through the application in this process and a DOM loaded from a fixture text, and
// a small builder that makes the items of a subtree in document order, as the character stream
// does.
#pragma once

#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"
#include "core/foundation/fovocab.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/fielditems.h"
#include "core/layout/imageitems.h"

#include <gtest/gtest.h>

#include <string>

inline std::string Narrow(const WCHAR* text) {
    return text == nullptr ? std::string("(null)") : Narrow(std::u16string(text));
}

class LayoutTest : public ::testing::Test {
protected:
    DocumentHost owner;
    DOC* doc = nullptr;

    void SetUp() override { doc = owner.Make(); }
    void TearDown() override {
        DocumentHost::Destroy(doc);
        doc = nullptr;
    }

    // Loads the fixture ("{fo}" and "{fm}" stand for the namespace URIs) with white
    // space preserved and the standard prefixes declared.
    void Load(const std::string& xml) {
        doc->dom->put_preserveWhiteSpace(VARIANT_TRUE);
        VARIANT_BOOL ok = VARIANT_FALSE;
        doc->dom->loadXML(_bstr_t(Expand(xml).c_str()), &ok);
        ASSERT_EQ(ok, VARIANT_TRUE) << xml;
        doc->SetStandardNamespaces();
    }

    IXMLDOMNodePtr Node(const char* xpath) {
        IXMLDOMNodePtr node;
        doc->dom->selectSingleNode(_bstr_t(Wide(xpath).c_str()), &node);
        return node;
    }

    // The items of the document element's subtree; the root is the first item.
    CHELEMENT* Build() {
        if (doc->itemChains[0] != nullptr)
            RemoveLayoutItems(doc, static_cast<CHAROVERIDE*>(doc->itemChains[0]), nullptr);
        doc->itemChains[0] = nullptr;
        IXMLDOMElementPtr root;
        doc->dom->get_documentElement(&root);
        CHAROVERIDE* last = BuildNode(root, nullptr, nullptr);
        while (last != nullptr && last->Prev() != nullptr)
            last = last->Prev();
        // The document frees its stream, and the items with it, when it is destroyed.
        doc->itemChains[0] = last;
        return static_cast<CHELEMENT*>(last);
    }

    // Makes the items of node after `after` (owner: the element whose content it is);
    // answers the last item made.
    CHAROVERIDE* BuildNode(IXMLDOMNode* node, CHAROVERIDE* after, CHELEMENT* owner) {
        if (NodeType(node) == NODE_TEXT) {
            CharProps format;
            owner->GetCharFormat(format, doc);
            if (format.Get(kCharFieldKind) == 7)
                return new (AllocItem<CHNUMBER>(doc)) CHNUMBER(node, owner, after);
            return new (AllocItem<CHTEXT>(doc)) CHTEXT(node, owner, after);
        }
        int code = FoCodeOfExact(NodeName(node));
        CHELEMENT* start = code == 17 ? MakeElementPair<CHTABLE>(doc, node, after)
                                      : MakeElementPair<CHELEMENT>(doc, node, after);
        CHAROVERIDE* at = start;
        while (at->Next() != nullptr && at->Next() != start->End())
            at = at->Next(); // a picture item made by format resolution
        if (code == 26) at = new (AllocItem<CHCHARACTER>(doc)) CHCHARACTER(start, at);
        if (code == 32) at = new (AllocItem<CHLEADER>(doc)) CHLEADER(start, at);
        if (code == 33) at = new (AllocItem<CHPAGENUMBER>(doc)) CHPAGENUMBER(start, at);
        bool any = false;
        for (IXMLDOMNodePtr child = FirstSignificantChild(node); child;
             child = NextSignificantSibling(child)) {
            at = BuildNode(child, at, start);
            any = true;
        }
        CharProps format;
        start->GetCharFormat(format, doc);
        int32_t kind = format.Get(kCharFieldKind);
        if (!any && kind >= 2 && kind <= 9 && kind != 5)
            at = kind == 7 ? static_cast<CHAROVERIDE*>(new (AllocItem<CHNUMBER>(doc))
                                                           CHNUMBER(nullptr, start, at))
                           : new (AllocItem<CHTEXT>(doc)) CHTEXT(nullptr, start, at);
        return start->End();
    }

    // The element start of the node the XPath selects.
    CHELEMENT* Element(const char* xpath) { return NodeLayoutElement(doc, Node(xpath)); }

    std::string Attribute(const char* xpath, const WCHAR* name) {
        IXMLDOMElementPtr element(Node(xpath));
        if (!element) return "(no element)";
        _variant_t value;
        element->getAttribute(_bstr_t(name), &value);
        return value.vt == VT_BSTR ? Narrow(std::u16string(value.bstrVal)) : "(none)";
    }

    std::string TextOf(const char* xpath) {
        IXMLDOMNodePtr node = Node(xpath);
        BSTR text = nullptr;
        if (!node || FAILED(node->get_text(&text))) return "(none)";
        _bstr_t owned;
        owned.Attach(text);
        return Narrow(BstrText(owned));
    }
};

// A fixture text wrapped in an fo:root with the fo and fm prefixes declared.
inline std::string FoDocument(const std::string& body) {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'>" + body + "</fo:root>";
}
