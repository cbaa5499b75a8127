// Inserting a copy of a repeating section on a laid-out form: the N-th copy (N up to 500)
// against the first, each insert one undo step with its relayout, undone (untimed) before
// the next. With a data model the copy goes into the instance and the form is bound anew.
#include "core/data/datamodel.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/savingparts.h"
#include "core/document/undolayout.h"
#include "core/layout/benchmarks/benchforms.h"

#include <string>

namespace {

// A row with a text field with a default and a number field that takes the caret; with a
// data model the names are the Ids of the binds.
std::string Row(int n) {
    return "<fo:block formVrnrepe='b_row' formVrnmaxoccurs='1000'>Row: <fo:inline "
           "formVrn='b_item' formVrndefault='none'>item " +
           std::to_string(n) +
           "</fo:inline> amount <fo:inline formVrnnumber='b_amount' formVrntabstop='1'>" +
           std::to_string(n) + "</fo:inline></fo:block>";
}

// The form with `copies` rows after a heading; with a model the rows are bound to the
// instance's rows.
std::string SectionForm(int copies, bool model) {
    std::string flow = "<fo:block>Rows</fo:block>";
    for (int n = 1; n <= copies; ++n)
        flow += Row(n);
    std::string text = benchforms::A4Form(flow, false);
    std::string params;
    if (model) {
        params = "<fm:formparams><fm:model><fm:instance><data><rows>";
        for (int n = 1; n <= copies; ++n)
            params += "<row><item>item " + std::to_string(n) + "</item><amount>" +
                      std::to_string(n) + "</amount></row>";
        params += "</rows></data></fm:instance><fm:bind Id='b_data' nodeset='/data'><fm:bind "
                  "Id='b_row' nodeset='rows/row'><fm:bind Id='b_item' nodeset='item'/><fm:bind "
                  "Id='b_amount' nodeset='amount'/></fm:bind></fm:bind></fm:model></fm:formparams>";
    }
    text.replace(text.find("<fo:root "), 9,
                 model ? "<fo:root xmlns:fm='{fm}' root='data' " : "<fo:root xmlns:fm='{fm}' ");
    text.insert(text.find("<fo:layout-master-set>"), params);
    return text;
}

void NthSectionInsert(benchmark::State& state) {
    const int copies = int(state.range(0));
    const bool model = state.range(1) != 0;
    DOC* doc = benchforms::LoadOnce(std::pair{copies, model}, [&] {
                   return SectionForm(copies, model);
               }).doc;
    if (int(SelectAll(doc->dom, u"//*[@formVrnrepe='b_row']").size()) != copies) {
        state.SkipWithError("the form has not the copies");
        return;
    }
    if (model && !doc->HasDataModel()) {
        state.SkipWithError("the form has no data model");
        return;
    }
    doc->SetEditState(true);
    // The document's instance look-up is the model's.
    SAVINGSERVICES instance;
    instance.getModelInstance = ModelInstance;
    SetSavingServices(instance);
    for (auto _ : state) {
        state.PauseTiming();
        IXMLDOMNodePtr field =
            SelectSingle(doc->dom, u"(//*[@formVrnrepe='b_row'])[last()]/*[@formVrn='b_item']");
        const STRHANDLE path = GetNodeXPath(field);
        UndoLayout().placeActive(doc, MakePosition(path.Text(), 0, PositionRecord::kInside));
        state.ResumeTiming();
        if (!doc->CloneFormSection(true)) {
            state.SkipWithError("nothing was inserted");
            break;
        }
        state.PauseTiming();
        doc->Undo();
        state.ResumeTiming();
    }
    doc->ClearUndoHistory();
    state.SetLabel(model ? "with a data model" : "without a data model");
}
BENCHMARK(NthSectionInsert)
    ->ArgNames({"copies", "model"})
    ->Args({1, 0})
    ->Args({500, 0})
    ->Args({1, 1})
    ->Args({500, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
