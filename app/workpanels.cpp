/*
 * Keeps what the user switched on in contextBits and works out from it, together with the help and
 * preview flags, which panels show, so hiding a panel for help or preview leaves its bit alone and
 * the same bit test brings it back.
 */
#include "workpanels.h"

void WorkPanels::ShowByBits() {
    propVisible = (contextBits & kPropBit) != 0;
    pennetVisible = !helpVisible && (contextBits & kPennetBit) != 0;
}

void WorkPanels::ToggleContextPanels() {
    contextBits = contextBits != 0 ? 0 : kPropBit | kPennetBit;
    const bool on = contextBits != 0;
    helpVisible = false;
    propVisible = pennetVisible = on;
}

void WorkPanels::ToggleProp() {
    contextBits ^= kPropBit;
    propVisible = (contextBits & kPropBit) != 0;
}

void WorkPanels::TogglePennet() {
    if (helpVisible) {
        helpVisible = false;
        // While help is up a set bit belongs to a hidden panel, so it is cleared first: bits 3
        // become 1 here and 3 again after the flip, and the panel shows.
        contextBits &= ~kPennetBit;
    }
    contextBits ^= kPennetBit;
    pennetVisible = (contextBits & kPennetBit) != 0;
}

void WorkPanels::SetHelpVisible(bool visible) {
    helpVisible = visible;
    if (visible)
        pennetVisible = false;
    else
        pennetVisible = (contextBits & kPennetBit) != 0;
}

void WorkPanels::PropClosed() {
    contextBits &= ~kPropBit;
    propVisible = false;
}

void WorkPanels::PennetClosed() {
    contextBits &= ~kPennetBit;
    pennetVisible = false;
}

void WorkPanels::EnterPreview() {
    if (preview) return;
    preview = true;
    helpVisibleBeforePreview = helpVisible;
    helpVisible = propVisible = pennetVisible = false;
}

void WorkPanels::LeavePreview() {
    if (!preview) return;
    preview = false;
    helpVisible = helpVisibleBeforePreview;
    propVisible = (contextBits & kPropBit) != 0;
    pennetVisible = !helpVisibleBeforePreview && (contextBits & kPennetBit) != 0;
}
