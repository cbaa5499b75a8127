// Forms loaded for the form-control tests: the sample forms (copied nowhere: they are only
// read) or fixture texts, laid out through the application in this process, or with the
// recording stand-ins of layout when a test needs fields without layout elements.
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/tests/laterservices.h"
#include "core/document/tests/xmlfixture.h"
#include "core/forms/formcontrols.h"
#include "core/layout/chelement.h"
#include "core/layout/fielditems.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A fixture text in an fo:root with one page master, the given form parameters and flow.
inline std::string FormText(const std::string& flow, const std::string& params = "") {
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'>" + params +
           "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
           "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
           "</fo:layout-master-set><fo:page-sequence master-reference='p'><fo:flow "
           "flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

inline std::string SampleForm(const char* name) {
    return (std::filesystem::path(SAMPLE_FORMS_DIR) / name).string();
}

// The check-box or radio item of a laid-out fo:character element.
inline CHCHARACTER* CharacterItemOf(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* start = NodeLayoutElement(doc, node);
    for (CHAROVERIDE* item = start ? start->Next() : nullptr; item != nullptr; item = item->Next())
        if (item->Class() == ItemClass::Character) return static_cast<CHCHARACTER*>(item);
    return nullptr;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { owner.application.Put(27, 1); }
    void TearDown() override {
        if (doc != nullptr) DocumentHost::Destroy(doc);
        doc = nullptr;
        unlaid.reset();
    }
    // Loads a path or a fixture text, laid out unless asked otherwise.
    bool Load(const std::string& source, bool layout = true) {
        if (doc != nullptr) DocumentHost::Destroy(doc);
        doc = nullptr;
        unlaid.reset();
        if (!layout) {
            unlaid.emplace();
            unlaid->calls.hasDataModel = false;
        }
        doc = owner.Make();
        const std::u16string text = source.rfind("<", 0) == 0 ? Expand(source) : Wide(source);
        return doc->LoadDocument(_variant_t(text.c_str()));
    }
    IXMLDOMNodePtr Node(const char* xpath) { return SelectSingle(doc->dom, Wide(xpath).c_str()); }
    FormElementPtr Control(const char* xpath) {
        return FormElementPtr(CreateFormElement(Node(xpath), doc));
    }
    std::string Attr(const char* xpath, const WCHAR* name) {
        return Narrow(AttributeText(Node(xpath), name));
    }
    std::string Text(const char* xpath) { return Narrow(NodeText(Node(xpath))); }
    // The check-box or radio item of an fo:character element.
    CHCHARACTER* CharacterItem(const char* xpath) {
        CHELEMENT* start = NodeLayoutElement(doc, Node(xpath));
        for (CHAROVERIDE* item = start ? start->Next() : nullptr; item != nullptr;
             item = item->Next())
            if (item->Class() == ItemClass::Character) return static_cast<CHCHARACTER*>(item);
        return nullptr;
    }

    DocumentHost owner;
    DOC* doc = nullptr;
    std::optional<LaterRecorder> unlaid;
};
