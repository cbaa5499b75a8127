// One field change of a model form (DOC::ChangeFormField: the value recorded into the
// instance, the dependent binding recalculated, the values checked, the changed controls
// bound again and the field's block laid out again) on a 2,000-field, 500-page form against
// a 20-field form. Both forms have the same dependent and constraint bindings: a total of
// the two middle fields, and a type and a constraint on the second of them; every other
// field is bound plainly.
#include "core/data/datamodel.h"
#include "core/document/domread.h"
#include "core/forms/formelement.h"
#include "core/layout/benchmarks/benchforms.h"

#include <string>

namespace {

std::string Number(int n) {
    return std::to_string(n);
}

// `fields` text fields bound to /data/f<i>, four to a page, and the total field.
std::string ModelFieldsForm(int fields) {
    const int a = fields / 2, b = fields / 2 + 1;
    std::string instance = "<data>", binds, flow;
    for (int i = 0; i < fields; ++i) {
        const std::string id = "f" + Number(i);
        instance += "<" + id + ">" + Number(i) + "</" + id + ">";
        binds += "<fm:bind Id='" + id + "' nodeset='/data/" + id + "'" +
                 (i == b ? " type='xs:integer' constraint='. &lt; 100000'" : "") + "/>";
        flow += std::string("<fo:block") + (i % 4 == 0 && i > 0 ? " break-before='page'" : "") +
                ">Field " + Number(i) + ": <fo:inline formVrn='" + id + "'>" + Number(i) +
                "</fo:inline></fo:block>";
    }
    instance += "<total>" + Number(a + b) + "</total></data>";
    binds += "<fm:bind Id='total' nodeset='/data/total' calculate='/data/f" + Number(a) +
             " + /data/f" + Number(b) + "' depends='f" + Number(a) + "|f" + Number(b) + "'/>";
    flow +=
        "<fo:block>Total: <fo:inline formVrn='total'>" + Number(a + b) + "</fo:inline></fo:block>";
    std::string text = benchforms::A4Form(flow, false);
    text.replace(text.find("<fo:root "), 9, "<fo:root xmlns:fm='{fm}' ");
    const std::string params = "<fm:formparams><fm:model><fm:instance>" + instance +
                               "</fm:instance>" + binds + "</fm:model></fm:formparams>";
    text.insert(text.find("<fo:layout-master-set>"), params);
    return text;
}

// The middle field (a source of the total; page 250 of the 500-page form) takes two values
// in turn, each typed and committed as the field editor does.
void ChangeFormField(benchmark::State& state) {
    const int fields = int(state.range(0));
    DOC* doc = benchforms::LoadOnce(fields, [fields] { return ModelFieldsForm(fields); }).doc;
    if (doc->dataModel == nullptr) {
        state.SkipWithError("the form has no data model");
        return;
    }
    if (!doc->IsFlag20Set()) doc->SetEditState(true); // the form is being filled in
    const std::u16string xpath = u"//*[@formVrn='f" + benchforms::Wide(Number(fields / 2)) + u"']";
    IXMLDOMNodePtr field = SelectSingle(doc->dom, xpath.c_str());
    for (auto _ : state) {
        FormElementPtr control(CreateFormElement(field, doc));
        doc->BeginDataUpdate();
        control->SetValue(control->GetValue() == u"17" ? u"18" : u"17");
        doc->EndDataUpdate();
        if (!doc->ChangeFormField(control.get(), false)) {
            state.SkipWithError("the change was not recorded");
            break;
        }
    }
    doc->ClearUndoHistory();
}
BENCHMARK(ChangeFormField)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
