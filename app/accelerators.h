// The main window's accelerator table. The window hands it with its handle to the core,
// so that keys pressed while the core runs its own message pump still reach the window
// as WM_COMMAND; the window answers some of these ids and passes the others on.
#pragma once

#include "commands.h"
#include "core/automation/application.h"
#include "platform/win32.h"

#include <optional>
#include <span>

struct AcceleratorEntry {
    WORD id;
    BYTE flags; // FVIRTKEY with FCONTROL, FALT, FSHIFT
    WORD key;   // a virtual-key code
};

std::span<const AcceleratorEntry> AcceleratorEntries();

// A new table of the entries (the caller destroys it with DestroyAcceleratorTable);
// null when the layer cannot make it.
HACCEL CreateWindowAccelerators();

// Hands the window and its table to the core; the core's answer, E_POINTER without one.
HRESULT HandAcceleratorsToCore(_XMLVrnApplication* application, HWND window, HACCEL table);

// How the window answers an accelerator's command id.
struct AcceleratorAnswer {
    bool answered = false;          // false: pass it on to the framework
    std::optional<Command> command; // the command to run (like its menu item: when enabled)
};
AcceleratorAnswer AnswerAccelerator(int id);
