// The form functions that compute texts: the user, the file, dates and times, the form's
// identity, the temporary folder and the environment, rounding, the counting of sections,
// rows and cells, and the signatures' certificates.
#include "core/forms/formfunctionset.h"

#include "core/automation/appobject.h"
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/forms/formelement.h"
#include "core/foundation/base64.h"
#include "core/foundation/utilities.h"
#include "platform/crypt.h"
#include "platform/win32.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Null stands for the system's local time. It is atomic so that a clock can be swapped while
// another thread formats a date.
std::atomic<FormClock> formClock{nullptr};

SYSTEMTIME Now() {
    SYSTEMTIME now{};
    // The pointer is loaded once and that copy is both tested and called, so a swap to null in
    // between cannot lead to a call through null.
    if (FormClock clock = formClock.load())
        clock(&now);
    else
        GetLocalTime(&now);
    return now;
}

std::u16string Decimal(long long value) {
    return Utf16Of(std::to_string(value));
}

// Leading blanks skipped, then the longest decimal prefix; 0 when there is none.
template <class Number> Number ReadNumber(std::u16string_view text) {
    std::string narrow = Utf8Of(text);
    size_t start = narrow.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return Number{};
    // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
    if (narrow[start] == '+') ++start;
    Number value{};
    // from_chars ignores the user's locale: the decimal separator is a point, and "12,5" reads as
    // 12. Read as an int, "2.7" gives 2.
    const auto [end, error] =
        std::from_chars(narrow.data() + start, narrow.data() + narrow.size(), value);
    (void)end;
    // A number too large for the type also becomes 0; it is not clamped to the type's limit.
    return error == std::errc() ? value : Number{};
}

std::u16string FormatDateOrTime(bool date, std::u16string_view picture) {
    const SYSTEMTIME now = Now();
    const std::u16string pictureText(picture);
    // A null picture makes Windows use the user's own date or time format; an empty string passed
    // as the picture would not do that.
    const WCHAR* pictureOrDefault = pictureText.empty() ? nullptr : pictureText.c_str();
    WCHAR buffer[99] = {};
    const int written =
        date ? GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, pictureOrDefault, buffer, 99)
             : GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, pictureOrDefault, buffer, 99);
    // A result that does not fit the 99 characters, terminator included, or an invalid picture
    // makes the call return 0, and the text is then empty.
    return written > 0 ? std::u16string(buffer) : std::u16string();
}

std::u16string FormParameter(DOC* doc, const WCHAR* name) {
    if (doc == nullptr || !doc->formParamsNode) return std::u16string();
    return AttributeText(doc->formParamsNode, name);
}

// The start element and its element siblings before it, back to the first sibling that is
// not an element; white space between elements is passed over, as a form's layout puts it
// there without meaning a break.
int CountBackwards(IXMLDOMNode* start, const WCHAR* sameAttribute) {
    // With an attribute name given, the start element's value decides which siblings count. An
    // element with another value is passed over without ending the walk: for A, A, B and the start
    // A the count is 3.
    const std::u16string value =
        sameAttribute != nullptr ? AttributeText(start, sameAttribute) : std::u16string();
    int count = 0;
    for (IXMLDOMNodePtr node(start); node;) {
        const DOMNodeType type = NodeType(node);
        if (type == NODE_ELEMENT) {
            if (sameAttribute == nullptr || AttributeText(node, sameAttribute) == value) ++count;
        } else if (type != NODE_TEXT ||
                   NodeText(node).find_first_not_of(u" \t\r\n") != std::u16string::npos) {
            // Text other than white space, a comment or any other kind of node ends the run.
            break;
        }
        IXMLDOMNodePtr previous;
        if (FAILED(node->get_previousSibling(&previous))) break;
        node = previous;
    }
    return count;
}

void CountFrom(FORMCALL& call, IXMLDOMNodePtr start, const WCHAR* sameAttribute) {
    // Without a start element the call's value is left unset rather than set to 0.
    if (!start) return;
    call.SetValue(Decimal(CountBackwards(start, sameAttribute)));
}

// The certificate text of a signature number: negative numbers count from the first
// signature (0 being the first), others from the last (1 being the last); -10000 and
// -10001 are the document's two further certificate texts.
_bstr_t SignatureCertificate(DOC* doc, long long number) {
    if (doc == nullptr) return _bstr_t();
    const auto& texts = doc->certificateTexts;
    // This test has to come before the index is worked out, or -10000 would be taken as index
    // 10000 of the signature texts.
    if (number == -10000 || number == -10001) return doc->strings[number == -10000 ? 1 : 2];
    // With three texts, 1 gives index 2, 3 gives index 0 and -1 gives index 1. An index outside
    // the list yields an empty text.
    long long index = number < 0 ? -number : static_cast<long long>(texts.size()) - number;
    if (index < 0 || index >= static_cast<long long>(texts.size())) return _bstr_t();
    return texts[size_t(index)];
}

std::u16string NameText(CERT_NAME_BLOB* name) {
    // The first call only measures; the size it returns includes the terminator, which the resize
    // after the second call cuts off.
    const DWORD size = CertNameToStrW(X509_ASN_ENCODING, name, CERT_SIMPLE_NAME_STR, nullptr, 0);
    std::u16string text(size, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, name, CERT_SIMPLE_NAME_STR, text.data(), size);
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

std::u16string DateText(const FILETIME& time, std::u16string_view picture) {
    SYSTEMTIME date{};
    // Certificate times are in UTC and this conversion keeps them so; the day shown can differ
    // from the local one near midnight.
    if (!FileTimeToSystemTime(&time, &date)) return std::u16string();
    const std::u16string pictureText(picture);
    WCHAR buffer[99] = {};
    const int written =
        GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date,
                       pictureText.empty() ? nullptr : pictureText.c_str(), buffer, 99);
    return written > 0 ? std::u16string(buffer) : std::u16string();
}

// The subject, issuer or validity dates of a Base64 certificate text.
std::u16string CertificateInfo(const _bstr_t& certificate, int kind, std::u16string_view picture) {
    Base64Coder coder;
    const std::string text = Utf8Of(BstrText(certificate));
    if (!coder.DecodeText(text.c_str()) || coder.DataLength() == 0) return std::u16string();
    PCCERT_CONTEXT context =
        CertCreateCertificateContext(X509_ASN_ENCODING, coder.Data(), coder.DataLength());
    if (context == nullptr) return std::u16string();
    std::u16string value;
    // The info belongs to the context, so the text must be built before the context is freed
    // below.
    CERT_INFO* info = context->pCertInfo;
    switch (kind) {
    case 0:
        value = NameText(&info->Subject);
        break;
    case 1:
        value = NameText(&info->Issuer);
        break;
    case 2:
        value = DateText(info->NotBefore, picture);
        break;
    default:
        value = DateText(info->NotAfter, picture);
        break;
    }
    CertFreeCertificateContext(context);
    return value;
}

} // namespace

FormClock SetFormFunctionClock(FormClock clock) {
    // The previous clock is returned so that the caller can put it back afterwards.
    return formClock.exchange(clock);
}

std::u16string DocumentFileName(DOC* doc) {
    // The path is a variant; anything but a string in it counts as no file name.
    if (doc == nullptr || doc->filePath.vt != VT_BSTR || doc->filePath.bstrVal == nullptr)
        return std::u16string();
    return std::u16string(doc->filePath.bstrVal);
}

std::u16string RoundText(std::u16string_view numberText, std::u16string_view digitsText,
                         std::u16string_view mode) {
    // Works in three stages: the directed cut for "up" or "down", the rounding of halves, then the
    // text form. For example, -0.125 with 2 digits scales to 12.5, rounds to 13 and comes out as
    // "-.13".
    double number = ReadNumber<double>(numberText);
    // from_chars also reads "inf" and "nan"; both are treated as 0.
    if (!std::isfinite(number)) number = 0;
    // Beyond 340 places no double has digits left; a negative count rounds to units.
    const int digits = std::clamp(ReadNumber<int>(digitsText), 0, 340);
    // With one digit, "up" turns 1.21 into 1.3 and "down" turns 1.29 into 1.2. The rounding of
    // halves further down then finds nothing left to change.
    if (number != 0 && (mode == u"up" || mode == u"down")) {
        const double scale = std::pow(10.0, digits);
        const double scaled = std::fabs(number) * scale;
        // From 309 digits on the scale itself is infinite; the cut is skipped, as dividing by that
        // scale would ruin the number.
        if (std::isfinite(scaled)) {
            // "up" goes away from zero to the next unit of the last place, "down" toward it.
            const double cut = mode == u"up" ? std::ceil(scaled) : std::trunc(scaled);
            number = std::copysign(cut / scale, number);
        }
    }
    // Halves round away from zero (the C library's printf would round them to even).
    double magnitude = std::fabs(number);
    const double scale = std::pow(10.0, digits);
    // From 2 to the power of 53 on, a double has no fraction left to round. An infinite or NaN
    // product fails the comparison too, so the magnitude stays as it is.
    if (const double scaled = magnitude * scale; scaled < 9007199254740992.0)
        magnitude = std::floor(scaled + 0.5) / scale;
    // The largest double has 309 digits before the point, so 400 extra characters also cover the
    // point and the terminator.
    std::vector<char> buffer(size_t(digits) + 400);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", digits, magnitude);
    std::string text(buffer.data());
    // No leading zero before the point; the point stays also without digits after it.
    if (text.rfind("0", 0) == 0 && (text.size() == 1 || text[1] == '.')) text.erase(0, 1);
    // With no digits printf writes no point, so it is added here: 2.5 becomes "3." and 0 becomes a
    // lone ".".
    if (digits == 0) text += '.';
    // The sign is written only if a digit other than zero survives: -0.001 with 2 digits gives
    // ".00", not "-.00".
    const bool nonZero = text.find_first_of("123456789") != std::string::npos;
    if (std::signbit(number) && nonZero) text.insert(0, 1, '-');
    return Utf16Of(text);
}

namespace formfn {

void CurrentUserName(FORMCALL& call) {
    WCHAR name[201] = {};
    DWORD size = 201;
    call.SetValue(GetUserNameW(name, &size) ? std::u16string(name) : std::u16string());
}

void CurrentFileName(FORMCALL& call) {
    const std::u16string name = DocumentFileName(call.Document());
    const std::u16string_view part = call.Optional(0);
    // For "C:\forms\a.fo", "short" gives "a.fo" and "path" gives "C:\forms" without the last
    // separator. A name without a separator, or any other argument, gives the name unchanged.
    const size_t separator = name.find_last_of(u"\\/");
    if (separator != std::u16string::npos && part == u"short")
        call.SetValue(name.substr(separator + 1));
    else if (separator != std::u16string::npos && part == u"path")
        call.SetValue(name.substr(0, separator));
    else
        call.SetValue(name);
}

void CurrentDate(FORMCALL& call) {
    call.SetValue(FormatDateOrTime(true, call.Required(0)));
}

void CurrentTime(FORMCALL& call) {
    call.SetValue(FormatDateOrTime(false, call.Optional(0)));
}

void FormID(FORMCALL& call) {
    call.SetValue(FormParameter(call.Document(), u"form-id"));
}

void FormCreationDate(FORMCALL& call) {
    call.SetValue(FormParameter(call.Document(), u"creationdate"));
}

void GetTmpFileName(FORMCALL& call) {
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A length above MAX_PATH is the size Windows would have needed, not a success. The folder
    // ends with a backslash, so the argument can be appended directly; no file is created.
    std::u16string path = length > 0 && length <= MAX_PATH ? std::u16string(folder) : u"";
    call.SetValue(path + std::u16string(call.Optional(0)));
}

void GetEnvVariable(FORMCALL& call) {
    if (call.Count() == 0) return;
    WCHAR value[256] = {};
    const DWORD length = GetEnvironmentVariableW(call.Required(0).c_str(), value, 256);
    // A length of 256 or more means that the value did not fit, so an empty text is returned
    // instead of a cut one.
    call.SetValue(length > 0 && length < 256 ? std::u16string(value) : std::u16string());
}

void CmdLineParam(FORMCALL& call) {
    DOC* doc = call.Document();
    IDispatch* application = doc != nullptr && doc->Owner() != nullptr
                                 ? doc->Owner()->AutomationObject(u"application")
                                 : nullptr;
    if (application == nullptr) {
        call.SetValue(std::u16string());
        return;
    }
    // These casts are unchecked and rely on the owner returning its own application object under
    // this name.
    auto* object = static_cast<_ApplicationI*>(static_cast<_XMLVrnApplication*>(application));
    call.SetValue(BstrText(object->StartupParameter()));
    application->Release();
}

void Round(FORMCALL& call) {
    call.SetValue(RoundText(call.Required(0), call.Optional(1), call.Optional(2)));
}

void SectionNo(FORMCALL& call) {
    IXMLDOMNodePtr context = call.Context();
    // Only siblings with the same formVrnrepe value count, so sections of another repeat in
    // between do not raise the number.
    CountFrom(call, context ? FindRepeatSection(context) : nullptr, u"formVrnrepe");
}

void RowNo(FORMCALL& call) {
    // On the ancestor axis [1] is the nearest row, so in nested tables the innermost one is
    // counted.
    CountFrom(call, SelectSingle(call.Context(), u"ancestor::fo:table-row[1]"), nullptr);
}

void CellNo(FORMCALL& call) {
    CountFrom(call, SelectSingle(call.Context(), u"ancestor::fo:table-cell[1]"), nullptr);
}

void GetNumSigns(FORMCALL& call) {
    DOC* doc = call.Document();
    // This is the list GetSignProperty reads, so the numbers from 1 to this count each name a
    // signature there, 1 being the last.
    call.SetValue(
        Decimal(doc != nullptr ? static_cast<long long>(doc->certificateTexts.size()) : 0));
}

void GetSignProperty(FORMCALL& call) {
    const long long number = ReadNumber<long long>(call.Required(0));
    static constexpr std::u16string_view kKinds[] = {u"SignSubject", u"SignIssuer",
                                                     u"SignNotBefore", u"SignNotAfter"};
    // The order of the names must match the cases in CertificateInfo. An unknown or missing name
    // leaves 0, the subject.
    int kind = 0;
    for (int i = 0; i < 4; ++i)
        if (call.Optional(1) == kKinds[i]) kind = i;
    const _bstr_t certificate = SignatureCertificate(call.Document(), number);
    call.SetValue(certificate.length() == 0 ? std::u16string()
                                            : CertificateInfo(certificate, kind, call.Optional(2)));
}

} // namespace formfn
