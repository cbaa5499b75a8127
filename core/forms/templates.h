// The named resources of a form's parameters: style-sheet templates (fm:template), which
// the core runs for recalculation, data extraction, checks and requests, and enumerations
// (fm:enum), which feed list fields. The document's operations on them are members of DOC
// (core/document/doc.h); what they share and the DOM services other parts use are here.
//
// A template may name an update location (`updateurl`); once a day (or on every use with
// option 26) a fresh copy replaces the stored one. Only a secure location, or a local file
// in the form's own folder or below, is read; plain HTTP only where the machine's setting
// allows it; always within the XML layer's read limits. A refused or failed refresh keeps
// the stored template and its date.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The machine-wide setting (a DWORD under HKEY_LOCAL_MACHINE "SOFTWARE\Velmaris") that,
// when not zero, lets templates be refreshed over plain HTTP.
inline constexpr WCHAR kTemplateHttpSettingKey[] = u"SOFTWARE\\Velmaris";
inline constexpr WCHAR kTemplateHttpSettingValue[] = u"TemplateUpdatesOverHttp";

// The XML text of the template of that name, refreshed first when it is due; empty when
// the form has no such template. It serves DOC::FindTemplate.
_bstr_t FindFormTemplate(DOC* doc, const _bstr_t& name);

// Whether the template's update location may be read, and the location to read (a
// relative path taken in the form's folder); `why` says what refused it.
bool TemplateUpdateAllowed(DOC* doc, const std::u16string& updateUrl, std::u16string* location,
                           std::u16string* why);

// Today's local date as "%04d-%02d-%02d".
std::u16string TodayText();
// False when the date text is today's local date; true otherwise and for an empty text.
bool DateDiffersFromToday(const std::u16string& date);
// Replaces the clock that TodayText reads (null: the local clock); answers the previous.
using TodayClock = std::u16string (*)();
TodayClock SetTodayClock(TodayClock clock);

// A new document (synchronous, no validation, no external resolution) parsed from the
// text; an empty document when the text does not parse.
IXMLDOMDocument2Ptr NewDomFromText(const WCHAR* text);
// A new empty document with the same settings that selects by XPath.
IXMLDOMDocument2Ptr NewXPathDocument();
