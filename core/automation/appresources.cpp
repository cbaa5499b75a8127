// The process-wide resources that live from the application object's creation to its end.
#include "core/automation/appobject.h"

#include "core/data/schemacache.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "core/layout/chtext.h"
#include "core/layout/cssimport.h"
#include "core/layout/imagecache.h"
#include "core/layout/paintctx.h"
#include "core/layout/pluginlist.h"
#include "platform/win32.h"

bool _ApplicationI::InitScreenResources() {
    const bool usable = ::InitScreenResources();
    // The debug channel's message, and the trace window when one runs (a window the host
    // named through the DebugSink property stays when none does).
    DebugSinkMessage();
    if (HWND trace = FindWindowW(u"TxmlVrndbgclass", nullptr)) SetDebugSink(trace);
    return usable;
}

void _ApplicationI::ReleaseResources() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    ReleaseScreenResources();
    ReleaseSchemaCollection();
    ForgetCssParser();
    // The user-interface texts are loaded again by the next application that needs them.
    StrSetRelease();
    ResetFormatNumberCache();
    ImageCache::Destroy();
    PluginList::ReleaseAll();
}
