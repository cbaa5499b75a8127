// One character inserted through the view's mode object (XMLVrnTextMode::InsertText: the
// undo group, the edit at the caret and its relayout) in a paragraph on page 250 of the
// generated 500-page sectioned form, beside the same on a 1-page form. The automation face
// must cost the same deep in a long form as on a short one: the 500-page figure within 2x
// of the 1-page one.
#include "core/automation/document.h"
#include "core/automation/view.h"
#include "core/document/doc.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/windowclasses.h"

#include <QWidget>

#include <memory>

namespace {

struct ModeForm {
    benchforms::Loaded* loaded = nullptr;
    std::unique_ptr<QWidget> host;
    _XMLVrnView* view = nullptr;        // kept for the process
    XMLVrnTextMode* textMode = nullptr; // kept for the process
    std::u16string paragraph;           // the XPath of the paragraph typed into
};

std::map<int, ModeForm>& Forms() {
    // Kept for the process: nothing of it is torn down after the Qt application ends.
    static auto* forms = new std::map<int, ModeForm>();
    return *forms;
}

// The views and their windows go while the Qt application still runs.
void CloseViews() {
    for (auto& [pages, form] : Forms()) {
        if (form.textMode != nullptr) form.textMode->Release();
        if (form.view != nullptr) form.view->Release();
        form.textMode = nullptr;
        form.view = nullptr;
        form.host.reset();
    }
}

// The sectioned form of `pages` pages in a view of a host window, with its text face.
ModeForm& FormWithMode(int pages) {
    ModeForm& form = Forms()[pages];
    if (form.loaded != nullptr) return form;
    InitScreenResources(1288, 1032);
    RegisterCoreWindowClasses(CoreModule());
    form.loaded = &benchforms::LoadOnce(std::make_pair(pages, true), [&] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, true, false), true);
    });
    form.host = std::make_unique<QWidget>();
    form.host->resize(900, 700);
    form.host->show();
    _DocumentI* document = DocumentHost::AutomationOf(form.loaded->doc);
    if (document == nullptr ||
        document->CreateView(HwndFromWidget(form.host.get()), &form.view) != S_OK)
        return form;
    DOC* doc = form.loaded->doc;
    doc->FormatAll();
    doc->ResetModeStack();
    _XMLVrnMode* mode = nullptr;
    if (form.view->get_Mode(&mode) == S_OK && mode != nullptr) {
        mode->QueryInterface(XMLVrnTextMode::iid, reinterpret_cast<void**>(&form.textMode));
        mode->Release();
    }
    return form;
}

// The caret inside the third paragraph of the middle page, 12 characters in.
bool CaretOnMiddlePage(ModeForm& form) {
    DOC* doc = form.loaded->doc;
    if (form.paragraph.empty()) {
        const IXMLDOMNodePtr node = benchforms::ParagraphOnPage(doc, benchforms::MiddlePage(doc));
        if (!node) return false;
        form.paragraph = GetNodeXPath(node).Text();
    }
    PositionRecord record = MakePosition(form.paragraph.c_str(), 12, PositionRecord::kInside);
    MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false);
    return doc->ActivePos().cursor.Item() != nullptr;
}

void InsertTextThroughTheModeObject(benchmark::State& state) {
    ModeForm& form = FormWithMode(int(state.range(0)));
    DOC* doc = form.loaded->doc;
    if (form.textMode == nullptr || doc->viewWindow == nullptr) {
        state.SkipWithError("no mode object on a view");
        return;
    }
    doc->ClearUndoHistory();
    if (!CaretOnMiddlePage(form)) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    _bstr_t character(u"x");
    if (form.textMode->InsertText(character) != S_OK) {
        state.SkipWithError("the mode object refused the text");
        return;
    }
    doc->Undo();
    CaretOnMiddlePage(form);
    int typed = 0;
    for (auto _ : state) {
        form.textMode->InsertText(character);
        UpdateWindow(doc->viewWindow->hwnd);
        if (++typed % 8 == 0) {
            // The characters go again, so that the paragraph keeps its size.
            state.PauseTiming();
            for (int i = 0; i < 8; ++i)
                doc->Undo();
            CaretOnMiddlePage(form);
            state.ResumeTiming();
        }
    }
    state.counters["pages"] = doc->PageCount();
    state.counters["page"] = doc->ActivePos().pageIndex + 1;
    while (doc->CanUndo())
        doc->Undo();
    doc->ClearUndoHistory();
}
BENCHMARK(InsertTextThroughTheModeObject)
    ->ArgName("pages")
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv, CloseViews);
}
