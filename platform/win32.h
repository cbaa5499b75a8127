// The Win32 subset of the platform layer: kernel, user, GDI, controls, dialogs,
// registry and shell. Each family has its own header under platform/win32/.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/exports.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/paths.h"
#include "platform/win32/kernel_globalmem.h"

#if __has_include("platform/win32/kernel.h")
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/nls.h"
#include "platform/win32/shell.h"
#include "platform/win32/text_format.h"
#endif
#if __has_include("platform/win32/module.h")
#include "platform/win32/module.h"
#endif
#if __has_include("platform/win32/registry.h")
#include "platform/win32/registry.h"
#endif
#if __has_include("platform/win32/user.h")
#include "platform/win32/user.h"
#endif
#if __has_include("platform/win32/gdi.h")
#include "platform/win32/gdi.h"
#endif
// Icons and image lists, toolbars and progress bars, the views and pickers, the common dialogs
// and the spooler.
#include "platform/win32/ctl_bars.h"
#include "platform/win32/ctl_views.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/htmlhelp.h"
#include "platform/win32/images.h"
#include "platform/win32/spooler.h"
