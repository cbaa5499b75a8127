// The column widths dialog of a selected table: a list of the table's columns with their
// declared and actual widths and edge positions, an edit where a width for the selected
// columns is typed (in any unit, as a percentage, or empty for automatic), and the actual
// widths recomputed at once. Nothing changes in the document until OK, which writes the
// changed column-width declarations as one undo step.
#pragma once

#include "platform/win32.h"

class SELTABLE;

// Dialog 117 and its controls.
constexpr WORD kColumnWidthsDialog = 117;
constexpr WORD kColumnWidthsList = 1004;
constexpr WORD kColumnWidthEdit = 1010;
constexpr WORD kColumnWidthAuto = 1014;
constexpr WORD kColumnWidthSet = 1015;
constexpr WORD kSelectedColumnsWidth = 1020;
constexpr WORD kSelectedColumnsCount = 1023;
constexpr WORD kSpaceForTable = 1024;
// The notifications the width edit sends its dialog (Tab or Enter; Escape; F1).
constexpr WORD kEditAccepted = 0x301;
constexpr WORD kEditCleared = 0x302;
constexpr WORD kEditHelp = 0x303;

// Runs the dialog over the table of the selection and applies what was confirmed. The
// dialog is not shown while the table has no laid-out row.
void TableColumnWidthsDialog(SELTABLE* selection);

// The width edit's window procedure: it wants every key, and turns Tab and Enter into
// "apply", Escape into "clear the field".
LRESULT CALLBACK aESText_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
