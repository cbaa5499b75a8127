#include "core/view/tools/formsnapshot.h"

#include "core/automation/appobject.h"
#include "core/automation/document.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"
#include "core/layout/caret.h"
#include "core/layout/doclayout.h"
#include "core/layout/positions.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/frame.h"
#include "core/view/spellcheck.h"
#include "core/view/windowclasses.h"
#include "platform/win32/user_internal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// Lets the windows of the layer and Qt handle what is queued (paints, sizes, the deferred
// view update) for a while.
void Settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < milliseconds);
}

// Repaints the frame's windows now and grabs the host.
QImage Grab(QWidget* host, ViewWindow* view) {
    RedrawWindow(view->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Settle(100);
    // The caret blinks: put it where it stands again, which shows it in its visible phase.
    POINT caret{};
    if (GetCaretPos(&caret)) SetCaretPos(caret.x, caret.y);
    return host->grab().toImage();
}

// The application and the document it opened; both released at the end.
struct OpenForm {
    _XMLVrnApplication* application = nullptr;
    _XMLVrnDocuments* documents = nullptr;
    _XMLVrnDocument* document = nullptr;
    DOC* doc = nullptr;

    ~OpenForm() {
        if (doc != nullptr && DOC::IsAlive(doc)) doc->DestroyView();
        if (document != nullptr) document->Release();
        if (documents != nullptr) documents->Release();
        if (application != nullptr) application->Release();
    }
};

// The first text of the element the path selects (null when there is none).
POOLITEM* FirstText(DOC* doc, const WCHAR* path) {
    IXMLDOMNodePtr node = SelectSingle(doc->Dom(), path);
    CHELEMENT* element = node ? NodeLayoutElement(doc, node) : nullptr;
    return element != nullptr ? element->FirstTextInElement() : nullptr;
}

// A selection from the middle of the first helper's name to the middle of the second's,
// one paragraph below. Extending with Shift keeps an end inside the field it started in,
// so both ends are placed here as a drag across the paragraphs places them.
void SelectAcrossTheHelpers(DOC* doc) {
    POOLITEM* first = FirstText(doc, u"(//fo:inline[@formVrn='helpername'])[1]");
    POOLITEM* second = FirstText(doc, u"(//fo:inline[@formVrn='helpername'])[2]");
    if (first == nullptr || second == nullptr) return;
    const struct {
        DocPosition& end;
        POOLITEM* item;
        int32_t offset;
    } ends[] = {{doc->ActivePos(), first, 5}, {doc->OtherPos(), second, 9}};
    for (const auto& e : ends) {
        e.end.Set(e.item, e.offset);
        e.end.hasRecord = 0;
        e.end.AnchorToLayout(LayoutOf(doc).measure.dc);
    }
    doc->SetRangeSelected(1);
}

// The device point of a character place of the view: the place's caret, half a line down.
POINT PlacePoint(DOC* doc, ViewWindow* view, POOLITEM* item, int32_t offset) {
    DocPosition p;
    p.cursor = CharCursor(item, offset, doc);
    LayoutPosition at;
    if (item == nullptr || !PositionToRun(doc, p.cursor, at, false)) return POINT{-1, -1};
    p.SetHit(at.run, at.offset);
    p.placed = 1;
    CaretPos::Compute(p, LayoutOf(doc).measure.dc);
    view->ctx.Save();
    view->SetPageOrigin(p.pageIndex);
    POINT corners[2] = {{p.caretLeft, p.caretTop},
                        {p.caretLeft, p.caretTop + std::max<int32_t>(1, p.caretHeight)}};
    LPtoDP(view->GetDC(), corners, 2);
    view->ctx.Restore();
    return POINT{corners[0].x, (corners[0].y + corners[1].y) / 2};
}

// A left click at a place, as the mouse sends it (with Shift held when asked).
void ClickAt(DOC* doc, ViewWindow* view, POOLITEM* item, int32_t offset, bool shift) {
    const POINT p = PlacePoint(doc, view, item, offset);
    if (p.x < 0) return;
    const LPARAM at = MAKELPARAM(WORD(p.x), WORD(p.y));
    const WPARAM keys = MK_LBUTTON | (shift ? MK_SHIFT : 0);
    if (shift) platform::user::SetKeyDown(VK_SHIFT, true);
    SendMessageW(view->hwnd, WM_LBUTTONDOWN, keys, at);
    SendMessageW(view->hwnd, WM_LBUTTONUP, keys & ~WPARAM(MK_LBUTTON), at);
    if (shift) platform::user::SetKeyDown(VK_SHIFT, false);
    Settle(100);
}

} // namespace

std::optional<SnapshotMode> SnapshotModeNamed(std::string_view name) {
    if (name == "page100") return SnapshotMode::Page100;
    if (name == "wholepage") return SnapshotMode::WholePage;
    if (name == "filling") return SnapshotMode::Filling;
    if (name == "caret") return SnapshotMode::Caret;
    if (name == "selection") return SnapshotMode::Selection;
    if (name == "spelling") return SnapshotMode::Spelling;
    return std::nullopt;
}

FormSnapshot TakeFormSnapshot(const std::string& formPath, SnapshotMode mode, QSize hostSize) {
    FormSnapshot shot;
    if (!QFileInfo::exists(QString::fromStdString(formPath))) {
        shot.error = "no such form: " + formPath;
        return shot;
    }
    RegisterCoreWindowClasses(CoreModule());

    // The frame goes with the document, before its host.
    std::unique_ptr<QWidget> host;
    OpenForm form;
    void* made = nullptr;
    if (CreateApplicationObject(_XMLVrnApplication::iid, &made) != S_OK) {
        shot.error = "the application object cannot be made";
        return shot;
    }
    form.application = static_cast<_XMLVrnApplication*>(made);
    // Laid out at once, in the page view, without formatting marks.
    form.application->put_Option(27, _variant_t(LONG(1)));
    form.application->put_Option(2, _variant_t(LONG(1)));
    form.application->put_Option(19, _variant_t(LONG(0)));
    if (mode == SnapshotMode::Spelling) {
        // The XML tree beside the pages, and misspelled words marked as they are checked.
        form.application->put_Option(2, _variant_t(LONG(3)));
        form.application->put_Option(4, _variant_t(LONG(1)));
    }
    form.application->get_Documents(&form.documents);
    const std::u16string path =
        QFileInfo(QString::fromStdString(formPath)).absoluteFilePath().toStdU16String();
    if (form.documents == nullptr ||
        form.documents->Open(_variant_t(path.c_str()), &form.document) != S_OK ||
        form.document == nullptr) {
        shot.error = "the form cannot be loaded: " + formPath;
        return shot;
    }
    form.doc = static_cast<_DocumentI*>(form.document)->Doc();
    if (form.doc == nullptr || form.doc->PageCount() == 0) {
        shot.error = "the form has no pages: " + formPath;
        return shot;
    }
    DOC* doc = form.doc;

    host = std::make_unique<QWidget>();
    host->setWindowTitle(QStringLiteral("view_snapshot"));
    host->resize(hostSize);
    host->show();
    if (!FrameWindow::Create(doc, HwndFromWidget(host.get())) || doc->viewWindow == nullptr) {
        shot.error = "the frame cannot be made";
        return shot;
    }
    ViewWindow* view = doc->viewWindow;
    Settle(200);
    SetFocus(view->hwnd);

    // No interaction mode tells the drawing yet that form filling edits text, which is
    // when it shows the selection: the picture says so for the length of the filling.
    const LAYOUTHOOKS hooksBefore = LayoutHooks();
    if (mode == SnapshotMode::Filling) {
        LAYOUTHOOKS textMode{};
        textMode.isTextMode = [](DOC*) { return true; };
        SetLayoutHooks(textMode);
    }
    switch (mode) {
    case SnapshotMode::Page100:
        view->SetZoom(1, kZoomPercent, 100);
        break;
    case SnapshotMode::WholePage:
        view->SetZoom(1, kZoomWholePage, 0);
        break;
    case SnapshotMode::Filling:
        view->SetZoom(1, kZoomPercent, 100);
        doc->SetEditState(true);
        // The caret in the first field, after its first word.
        ExecuteViewCommand(doc, VCMD_FIRSTFIELD, 0);
        ExecuteViewCommand(doc, VCMD_WORDRIGHT, 0);
        break;
    case SnapshotMode::Caret:
        view->SetZoom(1, kZoomPercent, 100);
        Settle(200);
        // Into the applicant's name, after "Jana".
        ClickAt(doc, view, FirstText(doc, u"//fo:inline[@formVrn='name']"), 4, false);
        break;
    case SnapshotMode::Selection: {
        view->SetZoom(1, kZoomPercent, 100);
        Settle(200);
        // From "every" in the introduction to the middle of the heading below it.
        ClickAt(doc, view, FirstText(doc, u"//fo:flow/fo:block[2]"), 8, false);
        ClickAt(doc, view, FirstText(doc, u"//fo:flow/fo:block[3]"), 6, true);
        break;
    }
    case SnapshotMode::Spelling:
        view->SetZoom(1, kZoomPercent, 100);
        // The spelling thread's results arrive and are painted first.
        Settle(1500);
        StartSpellCheck(doc, true, 2);
        break;
    }
    Settle(400);
    RECT viewRect{};
    GetWindowRect(view->hwnd, &viewRect);
    POINT corners[2] = {{viewRect.left, viewRect.top}, {viewRect.right, viewRect.bottom}};
    MapWindowPoints(nullptr, HwndFromWidget(host.get()), corners, 2);
    shot.viewRect =
        QRect(QPoint(corners[0].x, corners[0].y), QPoint(corners[1].x - 1, corners[1].y - 1));

    if (mode == SnapshotMode::Filling) {
        shot.caretImage = Grab(host.get(), view);
        SelectAcrossTheHelpers(doc);
        Settle(400);
    }
    shot.image = Grab(host.get(), view);
    if (HWND dialog = OpenSpellDialog(); mode == SnapshotMode::Spelling && dialog != nullptr) {
        // The dialog is a window of its own: drawn over the picture's lower right corner.
        const QImage picture = WidgetFromHwnd(dialog)->grab().toImage();
        QPainter painter(&shot.image);
        painter.drawImage(QPoint(std::max(0, shot.image.width() - picture.width() - 16),
                                 std::max(0, shot.image.height() - picture.height() - 16)),
                          picture);
        DestroyWindow(dialog);
    }
    SetLayoutHooks(hooksBefore);
    return shot;
}
