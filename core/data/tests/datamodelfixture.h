// Forms with a data model loaded for the model's tests: fixture texts made of an instance,
// bindings and schemas, or the sample forms, loaded through the application in this
// process, laid out or (for tests of the model alone) with layout left out while the model
// is still built.
#pragma once

#include "core/data/bindstates.h"
#include "core/data/datamodel.h"
#include "core/document/laterparts.h"
#include "core/document/undolayout.h"
#include "core/forms/tests/formsfixture.h"

#include <optional>
#include <string>

// Form parameters holding a model: schemas, then the instance, then the bindings.
inline std::string ModelParams(const std::string& instance, const std::string& binds,
                               const std::string& schemas = "") {
    return "<fm:formparams><fm:model>" + schemas + "<fm:instance>" + instance + "</fm:instance>" +
           binds + "</fm:model></fm:formparams>";
}

// A form of the given flow whose parameters hold that model.
inline std::string ModelForm(const std::string& instance, const std::string& binds,
                             const std::string& flow = "<fo:block>form</fo:block>",
                             const std::string& schemas = "") {
    return FormText(flow, ModelParams(instance, binds, schemas));
}

// While it lives, loaded documents are not laid out; everything else (the data model
// among it) keeps its own behaviour.
class WithoutLayout {
public:
    WithoutLayout() {
        LATERSERVICES s;
        s.startFormat = [](DOC*) { return true; };
        s.reattachLayout = [](DOC*) { return true; };
        s.format = [](DOC*, POOLITEM*, int, int, int) { return true; };
        previous_ = SetLaterServices(s);
    }
    ~WithoutLayout() { SetLaterServices(previous_); }
    WithoutLayout(const WithoutLayout&) = delete;
    WithoutLayout& operator=(const WithoutLayout&) = delete;

private:
    LATERSERVICES previous_;
};

class DataModelTest : public FormsTest {
protected:
    void TearDown() override {
        FormsTest::TearDown();
        noLayout.reset();
    }
    // Loads a fixture text (beginning with '<') or a path; without layout unless asked.
    bool LoadModel(const std::string& source, bool layout = false) {
        if (doc != nullptr) DocumentHost::Destroy(doc);
        doc = nullptr;
        noLayout.reset();
        if (!layout) noLayout.emplace();
        return Load(source, true);
    }
    FMMODEL* Model() const { return doc != nullptr ? doc->dataModel : nullptr; }
    // The node the path selects in the instance / state DOM.
    IXMLDOMNodePtr InstanceNode(const char* path) {
        return Model() ? SelectSingle(Model()->InstanceRoot(), Wide(path).c_str()) : nullptr;
    }
    IXMLDOMNodePtr StateNode(const char* path) {
        return Model() ? SelectSingle(Model()->StateRoot(), Wide(path).c_str()) : nullptr;
    }
    // The state of the node the path selects in the state DOM; null when none.
    BINDSTATE* State(const char* path) {
        IXMLDOMNodePtr node = StateNode(path);
        return node ? GetBindState(node) : nullptr;
    }
    std::string InstanceXml() {
        return Model() ? Narrow(NodeXml(Model()->InstanceRoot())) : std::string("(no model)");
    }
    std::string StateXml() {
        return Model() ? Narrow(NodeXml(Model()->StateRoot())) : std::string("(no model)");
    }

    std::optional<WithoutLayout> noLayout;
};
