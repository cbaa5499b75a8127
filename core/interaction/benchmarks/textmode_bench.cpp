// One character typed in the text mode of a real view: WM_CHAR to the view's window, through
// the mode's command, the edit, the relayout from its mark and the paint of the view, in a
// paragraph on page 250 of a generated 500-page form and on a 1-page form (flat: every
// paragraph under the flow; sectioned: a section block per page). A keystroke must cost the
// same deep in a long form as on a short one: the 500-page figure within 2x of the 1-page one.
#include "core/document/doc.h"
#include "core/document/selections.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"
#include "core/view/frame.h"
#include "core/view/windowclasses.h"

#include <QWidget>

#include <memory>

namespace {

using benchforms::Loaded;

struct ViewedForm {
    Loaded* loaded = nullptr;
    std::unique_ptr<QWidget> host;
};

ViewedForm& FormInView(int pages, bool sectioned) {
    static std::map<std::pair<int, bool>, ViewedForm> forms;
    ViewedForm& form = forms[{pages, sectioned}];
    if (form.loaded != nullptr) return form;
    InitScreenResources(1288, 1032);
    RegisterCoreWindowClasses(CoreModule());
    form.loaded = &benchforms::LoadOnce(std::make_pair(pages, sectioned), [&] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, sectioned, false), true);
    });
    form.host = std::make_unique<QWidget>();
    form.host->resize(900, 700);
    form.host->show();
    FrameWindow::Create(form.loaded->doc, HwndFromWidget(form.host.get()));
    return form;
}

CHTEXT* TextOnMiddlePage(DOC* doc) {
    const IXMLDOMNodePtr node = benchforms::ParagraphOnPage(doc, benchforms::MiddlePage(doc));
    CHELEMENT* element = node ? NodeLayoutElement(doc, node) : nullptr;
    if (element == nullptr) return nullptr;
    for (CHAROVERIDE* at = element->Next(); at != element->EndItem(); at = at->Next())
        if (at->IsTextItem()) return static_cast<CHTEXT*>(at);
    return nullptr;
}

// The caret in the text, shown on its page as a click leaves it.
bool PlaceCaret(DOC* doc, CHTEXT* text, int32_t offset) {
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        end->cursor = CharCursor(text, offset, doc);
        end->hasRecord = 0;
        LayoutPosition at;
        if (!PositionToRun(doc, end->cursor, at, false)) return false;
        end->SetHit(at.run, at.offset);
        end->pageIndex = WORD(std::max(0, at.run->PageNumber()));
        end->placed = 1;
    }
    doc->SetRangeSelected(0);
    doc->ScrollCaretIntoView();
    UpdateWindow(doc->viewWindow->hwnd);
    return true;
}

// Arguments: pages of the form, 0 flat / 1 sectioned.
void TypeCharacterInTextMode(benchmark::State& state) {
    ViewedForm& form = FormInView(int(state.range(0)), state.range(1) != 0);
    DOC* doc = form.loaded->doc;
    doc->SetEditState(false);
    doc->FormatAll();
    doc->ClearUndoHistory();
    doc->ResetModeStack();
    ViewWindow* view = doc->viewWindow;
    if (view == nullptr || dynamic_cast<SELCOMMONTEXT*>(doc->CurrentMode()) == nullptr) {
        state.SkipWithError("no text mode on a view");
        return;
    }
    doc->CurrentMode()->AttachView(view, true);
    SetFocus(view->hwnd);
    doc->SetFocusState(true);
    CHTEXT* text = TextOnMiddlePage(doc);
    if (text == nullptr || !PlaceCaret(doc, text, 12)) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    // The character must reach the paragraph through the view and the mode.
    SendMessageW(view->hwnd, WM_CHAR, WPARAM(u'x'), 0);
    const WCHAR* shown = text->DisplayText(doc);
    const bool arrived = shown != nullptr && DisplayTextLength(shown) > 12 && shown[12] == u'x';
    doc->Undo();
    if (!arrived || !PlaceCaret(doc, TextOnMiddlePage(doc), 12)) {
        state.SkipWithError("the typed character did not reach the paragraph");
        return;
    }
    int typed = 0;
    for (auto _ : state) {
        SendMessageW(view->hwnd, WM_CHAR, WPARAM(u'x'), 0);
        UpdateWindow(view->hwnd);
        if (++typed % 8 == 0) {
            // The word typed so far goes again, so that the paragraph keeps its size.
            state.PauseTiming();
            doc->Undo();
            PlaceCaret(doc, TextOnMiddlePage(doc), 12);
            state.ResumeTiming();
        }
    }
    state.counters["pages"] = doc->PageCount();
    state.counters["page"] = doc->ActivePos().pageIndex + 1;
    if (typed % 8 != 0) doc->Undo();
    doc->ClearUndoHistory();
}
BENCHMARK(TypeCharacterInTextMode)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
