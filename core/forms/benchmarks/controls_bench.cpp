// The form controls on large forms: stepping to the next field and switching a radio
// group on page 250 of a 500-page form against a 20-field form, and making the controls of
// the N-th copy of a repeating section (with their data paths, the radio list and their
// defaults) as copies are added one by one.
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/undolayout.h"
#include "core/forms/formcontrols.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/chelement.h"
#include "core/layout/fielditems.h"
#include "core/layout/neighbours.h"

namespace {

constexpr int kCodeDefault = 287;

// `fields` text fields, four to a page, each page also holding a radio pair; the page
// breaks make `fields / 4` pages.
std::string FieldsForm(int fields) {
    std::string flow;
    for (int i = 0; i < fields; ++i) {
        const bool pageStart = i % 4 == 0;
        flow += std::string("<fo:block") + (pageStart && i > 0 ? " break-before='page'" : "") +
                ">Field " + std::to_string(i) + ": <fo:inline formVrn='f" + std::to_string(i) +
                "'>value " + std::to_string(i) + "</fo:inline></fo:block>";
        if (i % 4 == 3)
            flow += "<fo:block><fo:character formVrnradio='r" + std::to_string(i / 4) +
                    "' formVrnon='a' formVrnstate='checked' character='9673'/> a <fo:character "
                    "formVrnradio='r" +
                    std::to_string(i / 4) + "' formVrnon='b' character='9675'/> b</fo:block>";
    }
    return benchforms::A4Form(flow, false);
}

benchforms::Loaded& FieldsDocument(int fields) {
    return benchforms::LoadOnce(fields, [fields] {
        std::string text = FieldsForm(fields);
        return text.replace(text.find("<fo:root "), 9, "<fo:root xmlns:fm='{fm}' ");
    });
}

IXMLDOMNodePtr Select(DOC* doc, const std::string& xpath) {
    return SelectSingle(doc->dom, benchforms::Wide(xpath).c_str());
}

// The field in the middle of the form: page 250 of the 500-page form.
void NextField(benchmark::State& state) {
    const int fields = int(state.range(0));
    DOC* doc = FieldsDocument(fields).doc;
    // A text field followed by a text field in both forms (f10 and f1000).
    IXMLDOMNodePtr field = Select(doc, "//*[@formVrn='f" + std::to_string(fields / 2) + "']");
    for (auto _ : state) {
        FormElementPtr control(CreateFormElement(field, doc));
        FormElementPtr next(control->NextField());
        benchmark::DoNotOptimize(next.get());
    }
}
BENCHMARK(NextField)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

CHCHARACTER* CharacterItem(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* start = NodeLayoutElement(doc, node);
    for (CHAROVERIDE* item = start ? start->Next() : nullptr; item != nullptr; item = item->Next())
        if (item->Class() == ItemClass::Character) return static_cast<CHCHARACTER*>(item);
    return nullptr;
}

// Switches the radio pair of the middle page back and forth.
void SwitchRadioGroup(benchmark::State& state) {
    const int fields = int(state.range(0));
    DOC* doc = FieldsDocument(fields).doc;
    const std::string group = "//*[@formVrnradio='r" + std::to_string(fields / 8) + "']";
    IXMLDOMNodePtr first = Select(doc, "(" + group + ")[1]");
    IXMLDOMNodePtr second = Select(doc, "(" + group + ")[2]");
    bool toSecond = true;
    for (auto _ : state) {
        // The items are made anew by the relayout of each switch.
        doc->SetCheckState(CharacterItem(doc, toSecond ? second : first));
        toSecond = !toSecond;
    }
    doc->ClearUndoHistory();
}
BENCHMARK(SwitchRadioGroup)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A repeating section with a text field with a default, a date, and a radio pair.
const char kSection[] =
    "<fo:block formVrnrepe='row'>Row: <fo:inline formVrn='item' "
    "formVrndefault='none'>x</fo:inline> "
    "<fo:inline formVrndate='when'/> <fo:character formVrnradio='size' formVrnon='s' "
    "formVrnstate='checked' character='9673'/> <fo:character formVrnradio='size' formVrnon='l' "
    "character='9675'/></fo:block>";

// The document with `copies` copies of the section, added one by one after the last.
DOC* SectionDocument(int copies) {
    benchforms::Loaded& loaded = benchforms::LoadOnce(-copies, [] {
        std::string text =
            benchforms::A4Form(std::string("<fo:block>Rows</fo:block>") + kSection, false);
        return text.replace(text.find("<fo:root "), 9, "<fo:root xmlns:fm='{fm}' ");
    });
    DOC* doc = loaded.doc;
    const std::u16string xml = benchforms::Wide(kSection);
    for (int n = int(SelectAll(doc->dom, u"//*[@formVrnrepe='row']").size()); n < copies; ++n) {
        const std::u16string last =
            u"(//*[@formVrnrepe='row'])[" + benchforms::Wide(std::to_string(n)) + u"]";
        doc->InsertElement(xml.c_str(), MakePosition(last.c_str(), 0, 0));
    }
    doc->ClearUndoHistory();
    return doc;
}

void ControlsOfNthCopy(benchmark::State& state) {
    const int copies = int(state.range(0));
    DOC* doc = SectionDocument(copies);
    const std::vector<IXMLDOMNodePtr> sections = SelectAll(doc->dom, u"//*[@formVrnrepe='row']");
    if (int(sections.size()) != copies) {
        state.SkipWithError("the copies were not added");
        return;
    }
    IXMLDOMNodePtr section = sections.back();
    for (auto _ : state) {
        FormElementPtr control(CreateFormElement(section, doc));
        std::u16string paths = control->GetDataXPath(false);
        for (FormElementPtr field(control->GetFirstChildControl()); field;
             field.reset(field->NextField())) {
            paths += field->GetDataXPath(false);
            paths += EvaluateAttributeExpression(doc, field->Element(), kCodeDefault);
            if (field->GetKind() == kControlRadio)
                benchmark::DoNotOptimize(static_cast<FORMRADIO*>(field.get())->Buttons().size());
        }
        benchmark::DoNotOptimize(paths.size());
    }
}
BENCHMARK(ControlsOfNthCopy)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
