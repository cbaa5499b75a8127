// The view update coalesced on the frame's timer, and the lock that holds view updates
// back while a field editor is being set up or a load error is being shown.
#pragma once

#include "platform/win32.h"

// The frame's update timer and its delay.
constexpr UINT_PTR TIMER_VIEWUPDATE = 457;
constexpr UINT kViewUpdateDelayMs = 300;
// Posted to the frame by the validation worker (and the form lock) with an event argument.
constexpr UINT WM_FRAME_DOCEVENT = 0x0412;

// While set, DOC::UpdateView does nothing (answers false).
bool ViewUpdatesSuppressed();
void SetViewUpdatesSuppressed(bool on);
