// The Language Selection dialog's list: filled and every row drawn through the layer,
// against a plain list box of the same texts filled and drawn through the same layer.
#include "lang/select/dgnation.h"
#include "lang/select/language_table.h"

#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The table ends at the row whose name is null, not at a count. Rows without kLangOffered are left
// out, as the dialog leaves them out, and names are widened from the ANSI code page. The dialog
// moves LANGID 1024 to the top, whereas here an offered row keeps its table order.
std::vector<std::u16string> LanguageNames() {
    std::vector<std::u16string> names;
    for (const LANGENTRY* row = LanguageRows(); row->name; ++row)
        if (row->flags & kLangOffered) names.push_back(FromCodePage(row->name, CP_ACP));
    return names;
}

void LanguageList(benchmark::State& state) {
    // One 300 by 20 canvas, the size of rcItem below, takes the rows one over the other.
    HWND canvas = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 20, nullptr,
                                  nullptr, nullptr, nullptr);
    HDC dc = GetDC(canvas);
    for (auto _ : state) {
        DGNATION dialog(kLanguageDialog, nullptr, 1033, nullptr);
        dialog.Create(); // fills the list
        HWND list = GetDlgItem(dialog.getWindow(), kLanguageList);
        int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
        // Each row goes straight to DlgProc instead of waiting for a paint event. itemState stays
        // zero, so DrawLanguage takes the unselected branch, which looks up the main dictionary
        // for the background.
        for (int i = 0; i < count; ++i) {
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_COMBOBOX;
            item.CtlID = kLanguageList;
            item.itemID = UINT(i);
            item.itemAction = ODA_DRAWENTIRE;
            item.hwndItem = list;
            item.hDC = dc;
            item.rcItem = RECT{0, 0, 300, 20};
            // DrawLanguage takes the LANGID from itemData and the text from hwndItem, so both must
            // be filled as the list would fill them.
            item.itemData = ULONG_PTR(SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0));
            dialog.DlgProc(WM_DRAWITEM, kLanguageList, reinterpret_cast<LPARAM>(&item));
        }
        // Teardown and the events it leaves behind are kept out of the timing.
        state.PauseTiming();
        dialog.Destroy();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    ReleaseDC(canvas, dc);
    DestroyWindow(canvas);
}

void PlainListBox(benchmark::State& state) {
    const std::vector<std::u16string> names = LanguageNames();
    for (auto _ : state) {
        // Twenty pixels of height per name, so 50 names make a window 1000 high and grab() has the
        // whole list to paint.
        HWND list =
            CreateWindowExW(0, u"ListBox", u"", WS_POPUP | WS_VISIBLE | LBS_HASSTRINGS, 0, 0, 300,
                            int(20 * names.size()), nullptr, nullptr, nullptr, nullptr);
        for (const std::u16string& name : names)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        QApplication::processEvents();
        benchmark::DoNotOptimize(WidgetFromHwnd(list)->grab());
        state.PauseTiming();
        DestroyWindow(list);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(LanguageList)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainListBox)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The final 0 keeps a platform the caller has already set. It has to come before QApplication,
    // whose constructor picks the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
