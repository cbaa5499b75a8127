// Refreshing a template from its update location. A template is a style sheet that the
// core runs with the form's objects, so where a fresh copy may come from is narrow: a
// secure (https) location, or a local file in the form's own folder or below (the rule
// the form's style sheets read by); plain HTTP only when the machine's setting allows it.
// The XML layer reads within its limits (size, connect and transfer time).
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"
#include "core/document/xmlerrors.h"
#include "core/forms/templateparams.h"
#include "core/forms/templates.h"
#include "core/foundation/debuglog.h"
#include "platform/msxml/limits.h"
#include "platform/win32.h"

#include <cstdio>

namespace {

TodayClock g_todayClock = nullptr;

std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool HttpAllowedBySetting() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTemplateHttpSettingKey, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG status = RegQueryValueExW(key, kTemplateHttpSettingValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

// The scheme of a URL in lower case ("https"), or empty for a path.
std::u16string SchemeOf(const std::u16string& location) {
    const size_t colon = location.find(u':');
    // One letter before a colon is a drive, not a scheme.
    if (colon == std::u16string::npos || colon < 2) return u"";
    std::u16string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char16_t c = location[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        const bool letter = c >= u'a' && c <= u'z';
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) return u"";
        scheme += c;
    }
    return scheme;
}

void LogRefusal(DOC* doc, const std::u16string& name, const std::u16string& why) {
    const std::u16string text = u"template " + name + u" not refreshed: " + why;
    PostDebugText(text.c_str(), 0);
    if (doc->logFileName.length() != 0)
        AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), text.c_str());
}

// Loads the fresh copy and puts it in place of the stored content; false (nothing
// changed) when the location is refused or does not give a document.
bool RefreshTemplate(DOC* doc, IXMLDOMElement* element, const std::u16string& updateUrl) {
    const std::u16string name = AttributeText(element, u"name");
    std::u16string location, why;
    if (!TemplateUpdateAllowed(doc, updateUrl, &location, &why)) {
        LogRefusal(doc, name, why);
        return false;
    }
    IXMLDOMDocument2Ptr loaded = NewDomFromSource(_variant_t(location.c_str()));
    IXMLDOMElementPtr root = loaded ? DocumentElement(loaded) : nullptr;
    if (!root) {
        LogRefusal(doc, name, location + u" gave no document");
        return false;
    }
    if (!ReplaceParamContent(element, root)) return false;
    XmlCall(element, element->setAttribute(_bstr_t(u"up-dated"), _variant_t(TodayText().c_str())));
    doc->BumpChangeCount(true);
    return true;
}

std::u16string LocalToday() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(now.wYear) % 10000u,
                  unsigned(now.wMonth) % 100u, unsigned(now.wDay) % 100u);
    return std::u16string(text, text + 10);
}

} // namespace

bool TemplateUpdateAllowed(DOC* doc, const std::u16string& updateUrl, std::u16string* location,
                           std::u16string* why) {
    *location = updateUrl;
    if (updateUrl.empty()) {
        *why = u"no update location";
        return false;
    }
    // A text of its own is parsed where it stands: nothing is read.
    if (updateUrl[0] == u'<') return true;
    const std::u16string scheme = SchemeOf(updateUrl);
    if (scheme == u"https") return true;
    if (scheme == u"http") {
        if (HttpAllowedBySetting()) return true;
        *why = u"plain HTTP is not allowed for " + updateUrl;
        return false;
    }
    if (!scheme.empty() && scheme != u"file") {
        *why = u"the location " + updateUrl + u" is neither https nor a local file";
        return false;
    }
    const std::u16string folder = FormFolder(doc);
    if (folder.empty()) {
        *why = u"the form has no folder of its own for " + updateUrl;
        return false;
    }
    // A relative path is taken in the form's folder.
    if (scheme.empty() && updateUrl[0] != u'/' && updateUrl[0] != u'\\')
        *location = folder + updateUrl;
    if (!XmlLocationInsideFolder(Utf8(folder), Utf8(*location))) {
        *why = u"the location " + updateUrl + u" is not a file in the form's folder or below it";
        return false;
    }
    return true;
}

_bstr_t FindFormTemplate(DOC* doc, const _bstr_t& name) {
    IXMLDOMElementPtr element = FindParamItem(doc->formParamsNode, u"template", BstrText(name));
    if (!element) return _bstr_t(u"");
    const std::u16string updateUrl = AttributeText(element, u"updateurl");
    if (!updateUrl.empty() &&
        (DateDiffersFromToday(AttributeText(element, u"up-dated")) || doc->IsOption26Set()))
        RefreshTemplate(doc, element, updateUrl);
    return _bstr_t(ParamContentText(element).c_str());
}

std::u16string TodayText() {
    return g_todayClock ? g_todayClock() : LocalToday();
}

bool DateDiffersFromToday(const std::u16string& date) {
    return date.empty() || date != TodayText();
}

TodayClock SetTodayClock(TodayClock clock) {
    TodayClock previous = g_todayClock;
    g_todayClock = clock;
    return previous;
}
