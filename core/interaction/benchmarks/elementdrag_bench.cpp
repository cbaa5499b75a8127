// Element selections through the private clipboard format and the drag loop: copying and
// pasting a selection of 1,000 and 10,000 elements (the cost must grow linearly: 10,000
// within 12x of 1,000), and moving 1,000 paragraphs inside one form by a drag (the drag
// loop scripted to drop at the caret) against cutting and pasting them (within 1.5x).
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/selections.h"
#include "core/document/undolayout.h"
#include "core/interaction/dragdrop.h"
#include "core/interaction/textmode.h"
#include "core/layout/benchmarks/benchforms.h"
#include "platform/com/oledata.h"
#include "platform/com/runtime.h"

#include <string>

namespace {

// A form of `count` short paragraphs.
benchforms::Loaded& FormOf(int count) {
    return benchforms::LoadOnce(count, [count] {
        std::string flow;
        for (int i = 0; i < count; ++i)
            flow += "<fo:block>Item " + std::to_string(i) + " of the list</fo:block>";
        return benchforms::A4Form(flow, false);
    });
}

// The caret after the form's last paragraph.
void CaretAfterLast(DOC* doc) {
    PositionRecord at;
    at.Name(SelectSingle(doc->dom, u"//fo:flow/fo:block[last()]"));
    at.kind = PositionRecord::kAfter;
    UndoLayout().moveCaret(doc, kMoveCaretToPosition, at, 0, 0);
}

// Pastes what the clipboard holds after the last paragraph.
bool PasteClipboard(DOC* doc) {
    CaretAfterLast(doc);
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || data == nullptr) return false;
    const bool pasted = doc->PasteXml(data, false);
    data->Release();
    return pasted;
}

// Arguments: elements selected.
void CopyAndPasteElements(benchmark::State& state) {
    const int count = int(state.range(0));
    DOC* doc = FormOf(count).doc;
    doc->ClearUndoHistory();
    SELELEMENTS selection(doc, u"//fo:flow/fo:block");
    if (selection.Count() != count) {
        state.SkipWithError("the selection does not hold every paragraph");
        return;
    }
    for (auto _ : state) {
        if (!selection.Copy() || !PasteClipboard(doc)) {
            state.SkipWithError("copy or paste failed");
            return;
        }
        state.PauseTiming();
        doc->Undo();
        state.ResumeTiming();
    }
    doc->ClearUndoHistory();
}
BENCHMARK(CopyAndPasteElements)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr const WCHAR* kMoved = u"//fo:flow/fo:block[position() <= 1000]";

// Arguments: 0 cut and paste, 1 drag.
void MoveParagraphs(benchmark::State& state) {
    DOC* doc = FormOf(1100).doc;
    doc->ClearUndoHistory();
    const bool drag = state.range(0) != 0;
    // The drag's drop pastes at the caret, as a drop into the form does.
    const PlatformDragHook previous = SetPlatformDragHook([doc](PlatformDragSession& session) {
        CaretAfterLast(doc);
        session.Finish(doc->PasteXml(session.Data(), false) ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL,
                       DROPEFFECT_MOVE);
    });
    TEXTMODEHOOKS hooks;
    hooks.startTextDrag = RunSelectionDrag;
    const TEXTMODEHOOKS saved = SetTextModeHooks(hooks);
    for (auto _ : state) {
        SELELEMENTS selection(doc, kMoved);
        if (drag) {
            StartTextDrag(&selection);
        } else if (!selection.Cut() || !PasteClipboard(doc)) {
            state.SkipWithError("cut or paste failed");
            break;
        }
        state.PauseTiming();
        // The moved paragraphs went after the others: the form starts with the first kept.
        if (NodeText(SelectSingle(doc->dom, u"//fo:flow/fo:block[1]")) !=
                u"Item 1000 of the list" ||
            SelectAll(doc->dom, u"//fo:flow/fo:block").size() != 1100) {
            state.SkipWithError("the paragraphs did not move");
            break;
        }
        while (doc->CanUndo())
            doc->Undo();
        state.ResumeTiming();
    }
    SetTextModeHooks(saved);
    SetPlatformDragHook(previous);
    doc->ClearUndoHistory();
}
BENCHMARK(MoveParagraphs)->ArgName("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The clipboard and the drag loop need OLE in this thread.
    OleInitialize(nullptr);
    return benchforms::RunWithQt(argc, argv);
}
