// The common dialogs: open and save, print, page setup, find and replace; and the help-file
// call that answers FALSE.
//
// Every modal common dialog goes through one replaceable hook that gets the kind and the
// record and answers as a user would; without a hook the layer shows a Qt dialog. The hook
// sees the record as the caller filled it, completed by the layer where the dialog would
// complete it (a print record's device mode and names, a page-setup record's paper size),
// and answers by changing it as the dialog would (the files chosen of an open or save dialog
// go into PLATFORM_COMMDLG::files, and the layer writes them into the caller's buffer). The
// modeless find and replace dialogs are layer dialogs with the standard control ids; the hook
// is told of each one made (its answer is ignored), and a test drives it through its controls.
//
// Records that hold pointers or handles are pointer-sized here; lStructSize is sizeof the
// record, or the size the 32-bit record has (76 or 88 for OPENFILENAME, 66 for PRINTDLG,
// 84 for PAGESETUPDLG, 40 for FINDREPLACE), which callers written for it pass.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/user.h"

#include <string>
#include <vector>

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// Errors (CommDlgExtendedError; 0 when the user cancelled).
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define PDERR_SETUPFAILURE 0x1001
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_PRINTERNOTFOUND 0x100B
#define PDERR_CREATEICFAILURE 0x100A
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define FRERR_BUFFERLENGTHZERO 0x4001
DWORD CommDlgExtendedError();

// Open and save.
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR
        lpstrFilter; // pairs of display text and patterns (";"-separated), ended by an empty text
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based, in and out
    LPWSTR lpstrFile;   // in: the proposed name (may hold a folder); out: the chosen path
    DWORD nMaxFile;     // characters, terminator included
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

// The 8-bit record: its texts are UTF-8, its offsets count bytes.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

// TRUE when the user chose a file: lpstrFile holds the path (with OFN_ALLOWMULTISELECT and
// several files: the folder, then each name, each ended by a terminator, and one more),
// nFileOffset the start of the name, nFileExtension the start of its extension, nFilterIndex
// the filter in use. FALSE when cancelled (CommDlgExtendedError 0) or failed: a buffer too
// small for the answer gives FNERR_BUFFERTOOSMALL and the size needed in its first two bytes;
// nothing is written past nMaxFile. Without a pattern, a filter's display text serves as its
// pattern when it looks like one ("*.fo"), else it shows every file. The layer never changes
// the process's working folder (OFN_NOCHANGEDIR is what it always does); the read-only box is
// never offered, so OFN_READONLY is never set on return; hook procedures and templates of the
// record (OFN_ENABLEHOOK, OFN_ENABLETEMPLATE) are not supported and are ignored.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);

// Printing. DEVMODEW and DEVNAMES travel in movable global blocks owned by the caller (the
// dialog reuses the caller's blocks or makes new ones). The printers offered are the machine's
// and the PDF printer (PLATFORM_PDF_PRINTER_NAME), which is always there; the PDF printer
// writes the file named by the device names' output (set in the dialog) or, when there is
// none, as gdi.h says.
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_USEDEVMODECOPIES PD_USEDEVMODECOPIESANDCOLLATE
#define DN_DEFAULTPRN 0x0001

// Followed by the driver, device and output names; the offsets count characters from the
// record's start.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
using LPDEVNAMES = DEVNAMES*;

struct PRINTDLGW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnPrintHook;
    LPOFNHOOKPROC lpfnSetupHook;
    LPCWSTR lpPrintTemplateName;
    LPCWSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using LPPRINTDLGW = PRINTDLGW*;

// PD_RETURNDEFAULT: no dialog; the default printer's device mode and names (both handles must
// be null on entry), FALSE with PDERR_NODEFAULTPRN and no handles when the machine has no
// printer. Otherwise the dialog starts from the caller's device mode and names (else the
// default printer, else the PDF printer) and on OK answers the printer, the page range
// (PD_PAGENUMS with nFromPage/nToPage inside nMinPage..nMaxPage), the copies and collation
// (in the device mode with PD_USEDEVMODECOPIESANDCOLLATE, else in nCopies and PD_COLLATE),
// and with PD_RETURNDC/PD_RETURNIC a printer context or information context of the choice.
// There is no selection choice with PD_NOSELECTION and no page range with PD_NOPAGENUMS; there
// is no print-to-file box (the PDF printer serves instead). Print hooks and templates are not
// supported and are ignored.
BOOL PrintDlgW(LPPRINTDLGW pd);

// Page setup.
#define PSD_DEFAULTMINMARGINS 0x00000000
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_DISABLEMARGINS 0x00000010
#define PSD_DISABLEPRINTER 0x00000020
#define PSD_DISABLEORIENTATION 0x00000100
#define PSD_RETURNDEFAULT 0x00000400
#define PSD_DISABLEPAPER 0x00000200
#define PSD_NONETWORKBUTTON 0x00200000

struct PAGESETUPDLGW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize; // in the record's units, as the paper lies (landscape: wider than high)
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnPageSetupHook;
    LPOFNHOOKPROC lpfnPagePaintHook;
    LPCWSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
using LPPAGESETUPDLGW = PAGESETUPDLGW*;

// The units are hundredths of millimetres (PSD_INHUNDREDTHSOFMILLIMETERS) or thousandths of
// inches (PSD_INTHOUSANDTHSOFINCHES); with neither, millimetres are used and the flag is set on
// return. With PSD_MARGINS the dialog starts from rtMargin. On OK the record holds the paper
// size and margins chosen, the device mode the paper code and orientation, and the device names
// the printer. Hooks and templates are not supported and are ignored.
BOOL PageSetupDlgW(LPPAGESETUPDLGW psd);

// Find and replace.
#define FR_DOWN 0x00000001
#define FR_WHOLEWORD 0x00000002
#define FR_MATCHCASE 0x00000004
#define FR_FINDNEXT 0x00000008
#define FR_REPLACE 0x00000010
#define FR_REPLACEALL 0x00000020
#define FR_DIALOGTERM 0x00000040
#define FR_SHOWHELP 0x00000080
#define FR_ENABLEHOOK 0x00000100
#define FR_ENABLETEMPLATE 0x00000200
#define FR_NOUPDOWN 0x00000400
#define FR_NOMATCHCASE 0x00000800
#define FR_NOWHOLEWORD 0x00001000
#define FR_HIDEUPDOWN 0x00004000
#define FR_HIDEMATCHCASE 0x00008000
#define FR_HIDEWHOLEWORD 0x00010000
#define FINDMSGSTRINGW u"commdlg_FindReplace"

struct FINDREPLACEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    DWORD Flags;
    LPWSTR lpstrFindWhat;
    LPWSTR lpstrReplaceWith;
    WORD wFindWhatLen;    // characters, terminator included
    WORD wReplaceWithLen; // characters, terminator included
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
};
using LPFINDREPLACEW = FINDREPLACEW*;

// Control ids of the find and replace dialogs.
#define PLATFORM_FIND_EDIT 1152       // find what
#define PLATFORM_REPLACE_EDIT 1153    // replace with
#define PLATFORM_FIND_WHOLEWORD 1040  // check box
#define PLATFORM_FIND_MATCHCASE 1041  // check box
#define PLATFORM_FIND_UP 1056         // radio button
#define PLATFORM_FIND_DOWN 1057       // radio button
#define PLATFORM_FIND_DIRECTION 1072  // group box
#define PLATFORM_FIND_REPLACE 1024    // button
#define PLATFORM_FIND_REPLACEALL 1025 // button
#define PLATFORM_FIND_HELP 1038       // button, shown with FR_SHOWHELP
// Find Next is IDOK, Cancel IDCANCEL.

// A modeless dialog owned by hwndOwner (which must be a window), kept until the user closes
// it; the record and its buffers must live as long. Each button sends the registered message
// FINDMSGSTRINGW to the owner with the record as lParam: Find Next with FR_FINDNEXT, Replace
// with FR_REPLACE, Replace All with FR_REPLACEALL, and closing with FR_DIALOGTERM (the dialog
// is then destroyed); the texts are copied into the record's buffers first (cut to their
// lengths) and FR_DOWN, FR_WHOLEWORD and FR_MATCHCASE follow the dialog. Null on bad input
// (CDERR_INITIALIZATION, or FRERR_BUFFERLENGTHZERO for a zero buffer length). Hooks and
// templates of the record are not supported and are ignored.
HWND FindTextW(LPFINDREPLACEW fr);
HWND ReplaceTextW(LPFINDREPLACEW fr);

// The hook.
#define PLATFORM_COMMDLG_OPEN 1
#define PLATFORM_COMMDLG_SAVE 2
#define PLATFORM_COMMDLG_PRINT 3
#define PLATFORM_COMMDLG_PAGESETUP 4
#define PLATFORM_COMMDLG_FIND 5
#define PLATFORM_COMMDLG_REPLACE 6

struct PLATFORM_FILE_FILTER {
    std::u16string text;                  // what the dialog shows
    std::vector<std::u16string> patterns; // blanks around each pattern removed
};

struct PLATFORM_COMMDLG {
    UINT kind = 0;
    HWND owner = nullptr;
    // OPENFILENAMEW* (an 8-bit record arrives converted), PRINTDLGW*, PAGESETUPDLGW* or
    // FINDREPLACEW*.
    void* record = nullptr;
    // Open and save: the record's filters, the folder and the name to start with, the title.
    std::vector<PLATFORM_FILE_FILTER> filters;
    std::u16string initialDir, initialName, title;
    // The answer of an open or save dialog: the full paths chosen, and the filter in use
    // (1-based; the record's nFilterIndex is the default).
    std::vector<std::u16string> files;
    DWORD filterIndex = 0;
    // Find and replace: the dialog just made.
    HWND dialog = nullptr;
};

// TRUE when the user confirmed. Setting a hook answers the previous one; null restores the
// Qt dialogs.
using PLATFORM_COMMDLG_HOOK = BOOL (*)(PLATFORM_COMMDLG* dialog);
PLATFORM_COMMDLG_HOOK PlatformSetCommonDialogHook(PLATFORM_COMMDLG_HOOK hook);

// Help files (".hlp") are not read here: WinHelpW answers FALSE and shows nothing.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_CONTEXTMENU 0x000A
#define HELP_FINDER 0x000B
#define HELP_WM_HELP 0x000C
BOOL WinHelpW(HWND hwnd, LPCWSTR helpFile, UINT command, ULONG_PTR data);
