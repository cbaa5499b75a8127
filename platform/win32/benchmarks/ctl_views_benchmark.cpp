// The report list and the tree view of the layer against Qt's item widgets filled directly,
// in one run: 10,000 rows of 6 columns by LVM_INSERTITEMW/LVM_SETITEMTEXTW against a
// QTableWidget, and an item expanded to 10,000 children answered by the display callbacks
// against a QTreeWidget. Each run ends with the control drawn once, as a person would see it.
#include "platform/win32.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Times four ways to fill and draw a control: a report list and a tree, each once through window
// messages and once with Qt's own widgets. Every iteration builds a new control, fills it, draws
// it through Draw and then destroys it with the clock stopped. The layer's controls are children
// of one shared window, whose ParentProc supplies the tree's children and texts when the control
// asks for them. Both sides use the same sizes and cell or node texts, so the times can be
// compared.
constexpr int kRows = 10000;
constexpr int kColumns = 6;
constexpr int kChildren = 10000;

std::u16string CellText(int row, int column) {
    return u"cell " + QString::number(row).toStdU16String() + u"." +
           QString::number(column).toStdU16String();
}

// The parent of the tree: it fills an item on expansion and answers the callbacks.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_NOTIFY) return DefWindowProcW(hwnd, msg, wParam, lParam);
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Inserts a full set of children on each such notice without looking whether the item has some
    // already; each run expands its root just once.
    if (hdr->code == TVN_ITEMEXPANDINGW) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
        TVINSERTSTRUCTW ins{};
        ins.hParent = nm->itemNew.hItem;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
        // The text is not stored: the control asks for it through TVN_GETDISPINFOW when it needs
        // it.
        ins.item.pszText = LPSTR_TEXTCALLBACKW;
        ins.item.cChildren = I_CHILDRENCALLBACK;
        for (int i = 0; i < kChildren; ++i) {
            // Children carry 1 to 10000, because 0 marks the root when the callbacks are answered.
            ins.item.lParam = i + 1;
            SendMessageW(hdr->hwndFrom, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
        }
    } else if (hdr->code == TVN_GETDISPINFOW) {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(lParam);
        if (di->item.mask & TVIF_TEXT) {
            std::u16string text = u"node " + QString::number(di->item.lParam).toStdU16String();
            // cchTextMax counts the terminator, so one place is kept free for it.
            int n = std::min<int>(static_cast<int>(text.size()), di->item.cchTextMax - 1);
            std::copy_n(text.data(), n, di->item.pszText);
            di->item.pszText[n] = 0;
        }
        // Only the root (lParam 0) reports children, which makes it expandable; the nodes below it
        // are leaves.
        if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = di->item.lParam == 0 ? 1 : 0;
    }
    // Zero in answer to TVN_ITEMEXPANDINGW lets the expansion go ahead.
    return 0;
}

HWND Parent() {
    // Made on the first call and then shared, so its cost falls once, into the first iteration
    // that asks for it.
    static HWND parent = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"BenchParent";
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"BenchParent", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                               480, nullptr, nullptr, nullptr, nullptr);
    }();
    return parent;
}

void Draw(QWidget* w) {
    // Handles what the filling left pending, so that the picture taken next shows the finished
    // control.
    QApplication::processEvents();
    benchmark::DoNotOptimize(w->grab());
}

void ReportThroughTheLayer(benchmark::State& state) {
    for (auto _ : state) {
        HWND list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0,
                                    0, 600, 400, Parent(), nullptr, nullptr, nullptr);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        for (int c = 0; c < kColumns; ++c) {
            std::u16string head = u"column " + QString::number(c).toStdU16String();
            LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 90, head.data(), 0, 0, 0, 0};
            SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
        }
        for (int r = 0; r < kRows; ++r) {
            std::u16string first = CellText(r, 0);
            LVITEMW item{LVIF_TEXT, r, 0, 0, 0, first.data(), 0, 0, 0, 0};
            // The row number comes from the control's answer, and the texts of the other columns
            // are addressed with it.
            int row = static_cast<int>(
                SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            for (int c = 1; c < kColumns; ++c) {
                std::u16string text = CellText(r, c);
                // The row travels in wParam and the message reads only the column and the text, so
                // the mask can stay 0. A run sends 10,000 inserts and 50,000 of these.
                LVITEMW sub{0, 0, c, 0, 0, text.data(), 0, 0, 0, 0};
                SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
            }
        }
        Draw(WidgetFromHwnd(list));
        // Taking the list down and handling the events that follow are not part of the measured
        // work.
        state.PauseTiming();
        DestroyWindow(list);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void ReportQtDirectly(benchmark::State& state) {
    for (auto _ : state) {
        auto* table = new QTableWidget;
        table->resize(600, 400);
        // The list view has no row headers, so the table must not spend time on them either.
        table->verticalHeader()->hide();
        table->setColumnCount(kColumns);
        QStringList heads;
        for (int c = 0; c < kColumns; ++c)
            heads << QStringLiteral("column %1").arg(c);
        table->setHorizontalHeaderLabels(heads);
        // The rows must exist before setItem, which puts an item only into a cell within the
        // table's size.
        table->setRowCount(kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                table->setItem(r, c,
                               new QTableWidgetItem(QString::fromStdU16String(CellText(r, c))));
        table->show();
        Draw(table);
        state.PauseTiming();
        delete table;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void TreeThroughTheLayer(benchmark::State& state) {
    for (auto _ : state) {
        HWND tree = CreateWindowExW(0, u"SysTreeView32", u"",
                                    WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0,
                                    600, 400, Parent(), nullptr, nullptr, nullptr);
        TVINSERTSTRUCTW ins{};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
        ins.item.pszText = LPSTR_TEXTCALLBACKW;
        ins.item.cChildren = I_CHILDRENCALLBACK;
        // Marks the root for ParentProc, which then names it "node 0" and gives it children.
        ins.item.lParam = 0;
        auto root = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        // Sends TVN_ITEMEXPANDINGW to the parent, so the 10,000 inserts happen inside this call
        // and count towards the time.
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        Draw(WidgetFromHwnd(tree));
        state.PauseTiming();
        DestroyWindow(tree);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void TreeQtDirectly(benchmark::State& state) {
    for (auto _ : state) {
        auto* tree = new QTreeWidget;
        tree->resize(600, 400);
        tree->setHeaderHidden(true);
        auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("node 0")});
        tree->addTopLevelItem(root);
        QList<QTreeWidgetItem*> children;
        children.reserve(kChildren);
        for (int i = 0; i < kChildren; ++i)
            children.append(new QTreeWidgetItem(QStringList{QStringLiteral("node %1").arg(i + 1)}));
        // Added in one go, whereas the layer's tree gets one message for each child; the texts
        // "node 1" to "node 10000" are the same.
        root->addChildren(children);
        tree->expandItem(root);
        tree->show();
        Draw(tree);
        state.PauseTiming();
        // The tree owns its items, so this frees the root and all children as well.
        delete tree;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

// The iteration count is fixed, as a single iteration already builds and draws a whole control.
BENCHMARK(ReportThroughTheLayer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReportQtDirectly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TreeThroughTheLayer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TreeQtDirectly)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller has already set. It has to come before
    // QApplication, which reads the variable when it is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
