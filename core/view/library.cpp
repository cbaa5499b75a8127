/*
 * Attach stores the module handle before it registers the window classes; detach unregisters with
 * that stored handle and clears it last, since the frame classes are unregistered through it.
 */
#include "core/view/library.h"

#include "core/automation/documentload.h"
#include "core/layout/imagedownload.h"
#include "core/layout/preview.h"
#include "core/view/windowclasses.h"

namespace {
HINSTANCE attached = nullptr;
} // namespace

HINSTANCE CoreLibraryInstance() {
    return attached;
}

bool CoreLibraryAttach(HINSTANCE instance) {
    attached = instance;
    return RegisterCoreWindowClasses(instance);
}

void CoreLibraryDetach() {
    UnregisterCoreWindowClasses(attached);
    UnregisterPreviewWindowClass();
    CloseImageReceiver();
    CloseReloadReceiver();
    attached = nullptr;
}
