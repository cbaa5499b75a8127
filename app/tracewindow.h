// The trace window: a read-only text pane at the bottom of the main window that shows the
// core's debug texts and the program's own trace lines. The core posts its texts to the
// pane's window with the registered message "xmlVrndbgmsg", each piece of a text a
// global atom in wParam's low 16 bits; lParam bit 0 marks an error text, bit 31 says
// that more pieces of the same text follow. The pane joins the pieces into one line.
#pragma once

#include "platform/win32.h"

#include <QPlainTextEdit>

#include <functional>

class QAction;
class QMenu;

// What the pane shows: everything, errors only, or information only.
enum TraceFilter { kTraceAll = 0, kTraceErrors = 1, kTraceInfo = 2 };

class TXMLDebug : public QPlainTextEdit {
public:
    explicit TXMLDebug(QWidget* parent = nullptr);
    ~TXMLDebug() override;

    // The window the core's texts are posted to (the core's debug sink).
    HWND Window() const { return hwnd_; }

    // Raised when the pane hides itself from its menu.
    std::function<void(TXMLDebug* sender)> onVisibleChanged;

    // The context menu and its items ("Clear", "SelectAll", "Copy", "ShowAll",
    // "ShowError", "ShowInfo", "Hide" by object name). PrepareMenu sets the items'
    // enabling as the menu does before it opens.
    QMenu* Menu() const { return menu_; }
    QAction* Item(const char* name) const;
    void PrepareMenu();

    // Shows the pieces of one text as one line (after the filter).
    void ReceivePiece(ATOM atom, LPARAM flags);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void BuildMenu();
    void SetFilter(TraceFilter filter);

    HWND hwnd_ = nullptr;
    WNDPROC baseProc_ = nullptr;
    QMenu* menu_ = nullptr;
};

// The registered message number of the debug texts (registered on first use).
UINT TraceMessageNumber();
// The process's filter mode (kTraceAll at first), shared by every pane.
TraceFilter TraceFilterMode();
// The last pane made, while it lives.
TXMLDebug* TraceWindow();

// The program's own trace line: shown when the trace window exists and is visible and
// the filter is not "errors only".
void TraceLine(const QString& text);
