// The text family of the form controls: the plain text field and the fields that keep a
// stored value beside the text they show (indexed list, date, time, attached file).
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/document/layoutlinks.h"
#include "core/document/undolayout.h"
#include "core/forms/formcontrols.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"
#include "platform/msxml/fastread.h"
#include "platform/win32.h"

#include <cstdio>

namespace {

// Narrows the text for sscanf, which reads char. A code unit of 0x80 or above becomes '?', which
// matches no digit or separator in the date and time patterns, so parsing stops there.
std::string Ascii(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Formats with a date or time function into a buffer of 99 characters, or as large as
// the text needs when it does not fit; empty when the function refuses the value.
template <class Format> std::u16string FormatInto(Format format) {
    std::u16string buffer(99, u'\0');
    int n = format(buffer.data(), int(buffer.size()));
    // The last error is read directly after the failed call, before another call can replace it. A
    // size of 0 asks for the length needed, terminator included, so the second buffer fits
    // exactly.
    if (n == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        const int needed = format(nullptr, 0);
        if (needed <= 0) return {};
        buffer.assign(size_t(needed), u'\0');
        n = format(buffer.data(), needed);
    }
    if (n <= 0) return {};
    // The returned count includes the terminating null, which must not stay in the string:
    // 01.05.2024 comes back as 11 and is cut to 10 characters.
    buffer.resize(size_t(n - 1));
    return buffer;
}

// The fm:enum of the form parameters with that name (names compared in code).
IXMLDOMNodePtr FindEnumeration(DOC* doc, const std::u16string& name) {
    if (doc == nullptr || !doc->formParamsNode) return nullptr;
    IXMLDOMNodePtr child;
    doc->formParamsNode->get_firstChild(&child);
    for (; child;) {
        if (IsFormVocabularyElement(child, u"enum") && AttributeText(child, u"name") == name)
            return child;
        IXMLDOMNodePtr next;
        child->get_nextSibling(&next);
        child = next;
    }
    return nullptr;
}

} // namespace

// Anything after the day is ignored, so 2024-03-09T10:00 gives 2024, 3, 9. A partial match such as
// 2024-03 is zeroed again, because FORMDATE::SetValue recognises a failure by three zeros.
bool ParseIsoDate(const std::u16string& text, int& year, int& month, int& day) {
    year = month = day = 0;
    if (std::sscanf(Ascii(text).c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3) return true;
    year = month = day = 0;
    return false;
}

// An empty picture is passed as null, which selects the short date format of the user's locale. A
// date Windows refuses, such as month 13, gives an empty text through FormatInto.
std::u16string LocaleDateText(int year, int month, int day, const std::u16string& picture) {
    SYSTEMTIME date{};
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(day);
    return FormatInto([&](LPWSTR buffer, int size) {
        return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date,
                              picture.empty() ? nullptr : picture.c_str(), buffer, size);
    });
}

std::u16string LocaleTimeText(int hour, int minute, int second, const std::u16string& picture) {
    SYSTEMTIME time{};
    // Only the date part of the current time survives; the four time fields are overwritten below.
    GetLocalTime(&time);
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    time.wSecond = WORD(second);
    time.wMilliseconds = 0;
    return FormatInto([&](LPWSTR buffer, int size) {
        return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time,
                              picture.empty() ? nullptr : picture.c_str(), buffer, size);
    });
}

// All three parts are required, so 10:30 fails. Callers must test the result and not the numbers,
// since 00:00:00 succeeds with three zeros.
bool ParseIsoTime(const std::u16string& text, int& hour, int& minute, int& second) {
    hour = minute = second = 0;
    if (std::sscanf(Ascii(text).c_str(), "%2d:%2d:%2d", &hour, &minute, &second) == 3) return true;
    hour = minute = second = 0;
    return false;
}

// ----- FORMTEXT

bool FORMTEXT::SetValue(const std::u16string& value) {
    IXMLDOMElement* element = Element();
    // Equal text returns before any write, so the caller learns that nothing changed.
    if (NodeText(element) == value) return false;
    DOC* doc = Document();
    if (doc != nullptr && NodeLayoutElement(doc, element) != nullptr) {
        UndoLayout().writeBack(doc, element);
        doc->ReplaceElementText(element, value.c_str());
    } else {
        SetFirstTextValue(element, value.c_str());
    }
    return true;
}

// Unlike FORMTEXT::SetValue this neither compares first nor reports a change; the controls with a
// stored value use it for the shown side alone.
void FORMTEXT::ReplaceShownText(const std::u16string& text) {
    if (Document() != nullptr)
        Document()->ReplaceElementText(Element(), text.c_str());
    else
        SetFirstTextValue(Element(), text.c_str());
}

// ----- FORMLIST

IXMLDOMNodePtr FORMLIST::GetListNode(FORMELEMENT* control) {
    if (control == nullptr || control->Element() == nullptr) return nullptr;
    IXMLDOMNodePtr child;
    control->Element()->get_firstChild(&child);
    // Only direct children are tried, and the first fm:list wins; without one the loop runs out
    // and the result is null.
    while (child && !IsFormVocabularyElement(child, u"list")) {
        IXMLDOMNodePtr next;
        child->get_nextSibling(&next);
        child = next;
    }
    return child;
}

// ----- FORMINDEXEDLIST

bool FORMINDEXEDLIST::SetValue(const std::u16string& code) {
    // The code is stored before the display is considered, so it is kept even when no item text
    // can be found for it.
    WriteAttribute(u"formVrnstate", code);
    DOC* doc = Document();
    if (doc == nullptr || !doc->HasDataModel()) return true;
    // The code itself is the fallback: it stays the shown text when it is empty, when
    // formVrndisplaycode is set, or when no item matches.
    std::u16string shown = code;
    if (!code.empty() && Attribute(u"formVrndisplaycode").empty()) {
        const std::u16string listName = Attribute(u"formVrnlistname");
        if (IXMLDOMNodePtr enumeration = FindEnumeration(doc, listName)) {
            VisitDescendantElements(enumeration, [&](IXMLDOMNode* item) {
                bool present = false;
                // The first item with the code ends the walk: for code DE, an item with value DE
                // and itemtext Germany shows Germany.
                if (AttributeText(item, u"value", &present) != code || !present) return true;
                shown = AttributeText(item, u"itemtext");
                return false;
            });
        } else {
            PostDebugText((u"missing form list" + listName).c_str(), 0);
        }
    }
    if (NodeLayoutElement(doc, Element()) != nullptr) UndoLayout().writeBack(doc, Element());
    ReplaceShownText(shown);
    return true;
}

std::u16string FORMINDEXEDLIST::GetDataValue() {
    // The text of every child but the list: a read leaves the DOM as it is.
    IXMLDOMNodePtr list = GetListNode(this);
    std::u16string text;
    IXMLDOMNodePtr child;
    Element()->get_firstChild(&child);
    while (child) {
        const DOMNodeType type = NodeType(child);
        // Comments and processing instructions fail the type test, so their content never enters
        // the value.
        if (type == NODE_TEXT || type == NODE_CDATA_SECTION ||
            (type == NODE_ELEMENT && !(list && SameNode(child, list))))
            text += NodeText(child);
        IXMLDOMNodePtr next;
        child->get_nextSibling(&next);
        child = next;
    }
    return text;
}

// Changes the shown text only; the code in formVrnstate stays as it was.
void FORMINDEXEDLIST::SetDataValue(const std::u16string& text) {
    ReplaceShownText(text);
}

// ----- FORMDATE and FORMTIME

bool FORMDATE::SetValue(const std::u16string& value) {
    if (value.empty()) {
        FORMTEXT::SetValue(value);
    } else {
        int year = 0, month = 0, day = 0;
        ParseIsoDate(value, year, month, day);
        std::u16string shown;
        // An unreadable date leaves all three at zero, so the field is shown empty.
        if (year != 0 || month != 0 || day != 0)
            shown = LocaleDateText(year, month, day, Attribute(u"formVrnformat"));
        ReplaceShownText(shown);
    }
    // The value is stored as given, readable or not. The result speaks for this attribute, not for
    // the shown text.
    return WriteAttribute(u"formVrndatevalue", value);
}

bool FORMTIME::SetValue(const std::u16string& value) {
    if (value.empty()) {
        FORMTEXT::SetValue(value);
    } else {
        int hour = 0, minute = 0, second = 0;
        std::u16string shown;
        // Every time that parsed is shown, midnight included.
        if (ParseIsoTime(value, hour, minute, second))
            shown = LocaleTimeText(hour, minute, second, Attribute(u"formVrnformat"));
        ReplaceShownText(shown);
    }
    return WriteAttribute(u"formVrntimevalue", value);
}
