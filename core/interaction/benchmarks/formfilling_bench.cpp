// Filling a field on a real view, the host's sink connected: one character typed into the
// middle field, and one Tab from it to the next field (the commit, the host's answer, the
// editor closed and opened on the next field, the paint), in a generated 2,000-field,
// 500-page form and in a 20-field form. Finding the next field must not walk the rest of the
// form: the long form's figures within 2x of the short one's. And a click on the section
// button that adds the N-th copy of a repeating section (up to 500) within 2x of the first.
#include "core/document/doc.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/formfilling.h"
#include "core/interaction/formhotspots.h"
#include "core/interaction/hotspots.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/viewwindow.h"
#include "core/view/frame.h"
#include "core/view/windowclasses.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace {

using benchforms::Loaded;

// Twelve blocks a page, every third holding a text field: four fields a page.
std::string FieldForm(int pages) {
    std::string flow;
    const int blocks = pages * 12;
    for (int i = 0; i < blocks; ++i) {
        flow += "<fo:block font-family='Liberation Sans' font-size='10pt' space-after='2pt'>Item " +
                std::to_string(i) + ": ";
        for (int w = 0; w < 71; ++w)
            flow += (w % 9 == 0 ? "field " : w % 4 == 0 ? "application " : "of the ");
        if (i % 3 == 0)
            flow += "<fo:inline formVrn='f" + std::to_string(i / 3) +
                    "' border='0.5pt solid black'>value " + std::to_string(i / 3) + "</fo:inline>";
        flow += "</fo:block>";
    }
    std::string form = benchforms::A4Form(flow, true);
    // A form's root: the document opens for filling.
    form.replace(form.find("<fo:root "), 9, "<fo:root root='bench' ");
    return form;
}

struct ViewedForm {
    Loaded* loaded = nullptr;
    std::unique_ptr<QWidget> host;
};

ViewedForm& FormInView(const std::string& key, const std::function<std::string()>& make) {
    // Kept for the process like the documents: the hosts must not go after the application.
    static auto* forms = new std::map<std::string, ViewedForm>();
    ViewedForm& form = (*forms)[key];
    if (form.loaded != nullptr) return form;
    InitScreenResources(1288, 1032);
    RegisterCoreWindowClasses(CoreModule());
    form.loaded = &benchforms::LoadOnce(key, make);
    form.host = std::make_unique<QWidget>();
    form.host->resize(900, 700);
    form.host->show();
    FrameWindow::Create(form.loaded->doc, HwndFromWidget(form.host.get()));
    return form;
}

ViewedForm& FormInView(int fields) {
    return FormInView("fields " + std::to_string(fields), [&] { return FieldForm(fields / 4); });
}

IXMLDOMNodePtr MiddleField(DOC* doc, int fields) {
    const std::string path = "//*[@formVrn='f" + std::to_string(fields / 2) + "']";
    return SelectSingle(doc->dom, benchforms::Wide(path).c_str());
}

// The editor on the middle field, the caret at its end, the view showing it.
bool EnterMiddleField(DOC* doc, int fields) {
    DestroyFieldEditor(doc);
    if (CreateFieldEditor(doc, MiddleField(doc, fields)) == nullptr) return false;
    SendMessageW(doc->viewWindow->hwnd, WM_KEYDOWN, VK_END, 0);
    doc->ScrollCaretIntoView();
    UpdateWindow(doc->viewWindow->hwnd);
    return true;
}

// The form being filled in on its view, its undo history empty; null (the benchmark
// skipped) when it is not.
DOC* ReadyToFill(benchmark::State& state, ViewedForm& form) {
    DOC* doc = form.loaded->doc;
    doc->FormatAll();
    doc->ClearUndoHistory();
    doc->ResetModeStack();
    ViewWindow* view = doc->viewWindow;
    if (view == nullptr || dynamic_cast<SELFORMFILL*>(doc->CurrentMode()) == nullptr) {
        state.SkipWithError("the form is not being filled in on a view");
        return nullptr;
    }
    doc->CurrentMode()->AttachView(view, true);
    SetFocus(view->hwnd);
    doc->SetFocusState(true);
    return doc;
}

DOC* Prepare(benchmark::State& state, int fields) {
    DOC* doc = ReadyToFill(state, FormInView(fields));
    if (doc == nullptr) return nullptr;
    if (!EnterMiddleField(doc, fields)) {
        state.SkipWithError("no middle field");
        return nullptr;
    }
    return doc;
}

void TypeCharacterInField(benchmark::State& state) {
    const int fields = int(state.range(0));
    DOC* doc = Prepare(state, fields);
    if (doc == nullptr) return;
    HWND hwnd = doc->viewWindow->hwnd;
    int typed = 0;
    for (auto _ : state) {
        SendMessageW(hwnd, WM_CHAR, WPARAM(u'x'), 0);
        UpdateWindow(hwnd);
        if (++typed % 8 == 0) {
            state.PauseTiming();
            doc->Undo();
            EnterMiddleField(doc, fields);
            state.ResumeTiming();
        }
    }
    const std::u16string text = FieldEditorOf(doc)->FieldText();
    if (text.find(u'x') == std::u16string::npos && typed % 8 != 0)
        state.SkipWithError("the typed character did not reach the field");
    state.counters["pages"] = doc->PageCount();
    doc->Undo();
    doc->ClearUndoHistory();
}
BENCHMARK(TypeCharacterInField)
    ->ArgName("fields")
    ->Arg(20)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);

void TabToNextField(benchmark::State& state) {
    const int fields = int(state.range(0));
    DOC* doc = Prepare(state, fields);
    if (doc == nullptr) return;
    HWND hwnd = doc->viewWindow->hwnd;
    IXMLDOMNodePtr middle = MiddleField(doc, fields);
    for (auto _ : state) {
        SendMessageW(hwnd, WM_CHAR, 9, 0);
        UpdateWindow(hwnd);
        state.PauseTiming();
        const bool moved =
            FieldEditorOf(doc) != nullptr && NodeRefDiffers(FieldEditorOf(doc)->Node(), middle);
        if (!moved) {
            state.SkipWithError("Tab did not reach the next field");
            break;
        }
        EnterMiddleField(doc, fields);
        state.ResumeTiming();
    }
    state.counters["pages"] = doc->PageCount();
}
BENCHMARK(TabToNextField)->ArgName("fields")->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A short form ending in a repeating section that has copies - 1 copies already.
std::string SectionForm(int copies) {
    std::string flow =
        "<fo:block font-family='Liberation Sans' font-size='10pt'>Helpers</fo:block>";
    for (int i = 1; i < copies; ++i)
        flow += "<fo:block font-family='Liberation Sans' font-size='10pt' formVrnrepe='helper' "
                "formVrnmaxoccurs='1000'>Helper: <fo:inline formVrn='helpername' "
                "border='0.5pt solid black'>helper " +
                std::to_string(i) + "</fo:inline></fo:block>";
    std::string form = benchforms::A4Form(flow, true);
    form.replace(form.find("<fo:root "), 9, "<fo:root root='bench' ");
    return form;
}

// The editor in the last copy's field, the view showing it.
bool EnterLastCopy(DOC* doc) {
    const std::vector<IXMLDOMNodePtr> names = SelectAll(doc->dom, u"//*[@formVrn='helpername']");
    if (names.empty()) return false;
    DestroyFieldEditor(doc);
    if (CreateFieldEditor(doc, names.back()) == nullptr) return false;
    doc->ScrollCaretIntoView();
    UpdateWindow(doc->viewWindow->hwnd);
    return true;
}

void AddSectionCopyByButton(benchmark::State& state) {
    const int copies = int(state.range(0));
    DOC* doc = ReadyToFill(state, FormInView("section " + std::to_string(copies),
                                             [&] { return SectionForm(copies + 1); }));
    if (doc == nullptr) return;
    HWND hwnd = doc->viewWindow->hwnd;
    if (!EnterLastCopy(doc)) {
        state.SkipWithError("no field in the section");
        return;
    }
    const size_t before = SelectAll(doc->dom, u"//*[@formVrnrepe='helper']").size();
    for (auto _ : state) {
        // The button's own action, as the view runs it for a click on the button.
        HotSpot::Action(MakeSectionMark(), doc, POINT{0, 0});
        UpdateWindow(hwnd);
        state.PauseTiming();
        if (SelectAll(doc->dom, u"//*[@formVrnrepe='helper']").size() != before + 1) {
            state.SkipWithError("the button added no copy");
            break;
        }
        doc->Undo();
        doc->ClearUndoHistory();
        if (!EnterLastCopy(doc)) {
            state.SkipWithError("no field in the section after undo");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["copies"] = double(before + 1);
}
BENCHMARK(AddSectionCopyByButton)
    ->ArgName("copies")
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
