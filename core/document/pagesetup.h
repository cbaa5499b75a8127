// Page setup records: a page master's margins and its page size with orientation, kept
// in the page master that layout reads and in the form's fo:simple-page-master element.
#pragma once

#include "core/document/undoaction.h"

#include <string>
#include <vector>

// An attribute of the page-master element as it was before a record changed it, so that
// undo gives back its exact text (or its absence).
struct KeptAttribute {
    std::u16string name, value;
    bool present = false;
};

class UndoSetMargins : public DOC::UndoAction {
public:
    UndoSetMargins(DOC* doc, const STRHANDLE& name, int32_t oldLeft, int32_t oldTop, int32_t oldRight,
                   int32_t oldBottom, int32_t newLeft, int32_t newTop, int32_t newRight, int32_t newBottom);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Merge(UndoAction*, DOC*) override { return false; }

    STRHANDLE name;
    int32_t oldMargins[4]; // left, top, right, bottom (twips)
    int32_t newMargins[4];

private:
    std::vector<KeptAttribute> kept_;
};

class UndoSetPageSize : public DOC::UndoAction {
public:
    UndoSetPageSize(DOC* doc, const STRHANDLE& name, int32_t oldWidth, int32_t oldHeight, int32_t newWidth,
                    int32_t newHeight, int32_t oldOrientation, int32_t newOrientation);
    bool Do(DOC* doc) override;
    bool Undo(DOC* doc) override;
    bool Merge(UndoAction*, DOC*) override { return false; }

    STRHANDLE name;
    int32_t oldWidth, oldHeight, newWidth, newHeight;
    int32_t oldOrientation, newOrientation; // 2 landscape, else portrait

private:
    std::vector<KeptAttribute> kept_;
};
