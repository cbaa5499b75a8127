// The barcode properties dialog (symbology, text, supplement, comment) and its options
// dialog (sizes, ratio, orientation, options), each with a live preview that the symbology
// library draws. Both work on a copy of the record; the caller writes an accepted record
// back (Barcode::ApplyAttributes).
#pragma once

#include "core/layout/barcode.h"

// The base of the core's modal dialogs: the window and the template it runs.
class MDLG {
public:
    explicit MDLG(int resource) : resource_(resource) {}
    virtual ~MDLG() = default;
    MDLG(const MDLG&) = delete;
    MDLG& operator=(const MDLG&) = delete;

    // Every message after initialisation.
    virtual INT_PTR Message(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void Init() = 0;
    // Runs the template modally with the shared dialog procedure; the dialog's result.
    INT_PTR RunModal(HWND owner);

    HWND hwnd = nullptr;

protected:
    int resource_;
};

// What the two dialogs share: the record they edit, the symbology, and the preview.
class BarcodeDialogBase : public MDLG {
public:
    BarcodeDialogBase(int resource, const BARCODEPARAMS& record, int symbology);
    ~BarcodeDialogBase() override;

    BARCODEPARAMS record;
    int symbology;
    METAFILEPICT preview{}; // hMF null: mm holds the library's error code

protected:
    // The preview made again from the record, always horizontal.
    void RenderPreview();
    void RepaintPreview();
    void Show(int id, bool visible);
    std::u16string ItemText(int id);
    bool ready = false;
};

class DGBCODEMAIN : public BarcodeDialogBase {
public:
    DGBCODEMAIN(const BARCODEPARAMS& record, int symbology)
        : BarcodeDialogBase(127, record, symbology) {}
    INT_PTR Message(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Init() override;

private:
    void Update(bool read);
    void ShowForSymbology();
};

class DGBCODE : public BarcodeDialogBase {
public:
    // The template of the symbology's options: 123 Code 39, 124 Interleaved 2 of 5, Codabar
    // and EAN UCC128, 125 Code 128, 126 the others; 0 for PDF417 and Postnet (none).
    static int ResourceFor(int symbology);
    DGBCODE(const BARCODEPARAMS& record, int symbology)
        : BarcodeDialogBase(ResourceFor(symbology), record, symbology) {}
    INT_PTR Message(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Init() override;

private:
    void Update(bool read);
};

namespace BarcodeDialog {
// Runs the properties dialog on a copy of the record; when it is accepted the record and
// the symbology take the dialog's. True when accepted.
bool Run(HWND owner, BARCODEPARAMS& record, int& symbology);
} // namespace BarcodeDialog

// The whole edit of one barcode: its record loaded, the dialog, and on acceptance the
// changes written back and the picture made again. True when accepted.
bool EditBarcodeProperties(DOC* doc, CHBARCODE* item, HWND owner);
