// The view update coalesced on the frame's timer (DOC::UpdateView); while the process-wide
// busy flag is set (core/document/xmlerrors.h: a field editor starts, a load error is
// shown) it does nothing.
#pragma once

#include "platform/win32.h"

// The frame's update timer and its delay.
constexpr UINT_PTR TIMER_VIEWUPDATE = 457;
constexpr UINT kViewUpdateDelayMs = 300;
// Posted to the frame by the validation worker (and the form lock) with an event argument.
constexpr UINT WM_FRAME_DOCEVENT = 0x0412;
