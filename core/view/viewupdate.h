// The view update coalesced on the frame's timer (DOC::UpdateView); while the process-wide
// busy flag is set (core/document/xmlerrors.h: a field editor starts, a load error is
// shown) it does nothing.
#pragma once

#include "core/view/windowclasses.h"
#include "platform/win32.h"

// The frame's update timer (TIMER_VIEWUPDATE) and the worker's document event
// (WM_FRAME_DOCEVENT) are the frame's own (core/view/windowclasses.h).
constexpr UINT kViewUpdateDelayMs = 300;
