// The COM runtime and OLE Automation of the platform layer: identifiers, HRESULTs,
// BSTR/VARIANT/SAFEARRAY, the standard interfaces, error info, the support classes
// (_bstr_t, _variant_t, _com_ptr_t, _com_error), type information and dispatch,
// connection points, and object creation through the registry.
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/guid.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"
#include "platform/com/runtime.h"
#include "platform/com/comutil.h"
#include "platform/com/typeinfo.h"
#include "platform/com/dispatch.h"
#include "platform/com/connpoint.h"
#include "platform/com/stream.h"
#include "platform/com/oledata.h"
#include "platform/com/automation.h"
