// Forms with repeating sections for the section and validation tests: the caret put into
// an element, element selections, and the form's canonical XML (working attributes
// removed) to compare undo and redo with.
#pragma once

#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/forms/tests/formsfixture.h"
#include "core/document/tests/canonicalxml.h"

class SectionsTest : public FormsTest {
protected:
    // The active end inside the element (no range).
    void CaretIn(const char* xpath) {
        IXMLDOMNodePtr node = Node(xpath);
        ASSERT_TRUE(node) << xpath;
        const STRHANDLE path = GetNodeXPath(node);
        UndoLayout().placeActive(doc, MakePosition(path.Text(), 0, PositionRecord::kInside));
        doc->SetRangeSelected(0);
    }
    // The nodes of the XPath become the current element selection.
    void SelectElementsOf(const char* xpath) {
        IXMLDOMNodeListPtr nodes;
        ASSERT_EQ(doc->dom->selectNodes(_bstr_t(Wide(xpath).c_str()), &nodes), S_OK) << xpath;
        doc->SetCurrentMode(new SELELEMENTS(doc, doc->CurrentMode(), nodes));
    }
    std::string Canonical() {
        if (doc->StreamRoot() != nullptr) doc->SyncTextToDom();
        return CanonicalFormXml(doc->dom);
    }
    size_t Count(const char* xpath) { return SelectAll(doc->dom, Wide(xpath).c_str()).size(); }
    // The texts of the elements of the XPath, joined with "|".
    std::string Texts(const char* xpath) {
        std::string out;
        for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, Wide(xpath).c_str()))
            out += (out.empty() ? "" : "|") + Narrow(NodeText(node));
        return out;
    }
    // The edit undoes to the state before and redoes to the state after, as one step.
    void ExpectOneUndoStep(const std::string& before) {
        const std::string after = Canonical();
        ASSERT_NE(after, before) << "the edit changed nothing";
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Canonical(), before);
        EXPECT_FALSE(doc->CanUndo()) << "more than one step";
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(Canonical(), after);
    }
};
