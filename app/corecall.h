// A failing call into the core becomes a _com_error carrying the core's error info
// (description, source, help file and context, with the HRESULT); the callers let it
// reach whoever reports it.
#pragma once

#include "platform/com.h"
#include "platform/com/comutil.h"

#include <QString>

// Throws _com_error for a failure HRESULT, with the calling thread's error info (none
// gives empty texts).
void CheckCoreCall(HRESULT hr);
// The text a person reads for a failure: the core's description, else the HRESULT's.
QString CoreErrorText(const _com_error& error);

// Tells the person about a failure of the core that no caller reports.
void ReportCoreError(const _com_error& error);

// A BSTR of the text for a call into the core (the caller frees it).
BSTR NewBstr(const QString& text);
// The text of a BSTR the core handed out, which is freed.
QString TakeBstr(BSTR text);

// VARIANTs as the core's options and sources take them.
VARIANT IntVariant(int value);
// A BSTR VARIANT (the caller clears it).
VARIANT TextVariant(const QString& text);
// The value read as an integer; `fallback` when it does not convert.
int VariantToInt(const VARIANT& value, int fallback);
