/*
 * Carries out commands on a document panel by calling its active document over COM and turning the
 * answers into Qt values. The functions that need the document fetch it from the panel at each
 * call and do without it when there is none. SetupSaveDialog fills the caller's dialog, runs it
 * and writes the chosen kind back through currentKind, which decides the type offered first at the
 * next form request. ResolveDocumentURL sends a link through prefixing, resolving and finally
 * DecodeUrlText. Nothing is kept here between calls: what lasts lives in the panel, its document
 * and the dialog.
 */
#include "documentfiles.h"

#include "corecall.h"
#include "savedialog.h"
#include "uistrings.h"
#include "utilities.h"
#include "xmlpanel.h"

#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {

// A text the core handed out; the empty text for anything that is not one.
QString VariantText(VARIANT& value) {
    // The conversion goes into a second VARIANT because both are cleared at the end. The caller's
    // value is used up, so it must be initialised and filled again before another call.
    VARIANT text;
    VariantInit(&text);
    QString out;
    if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) && text.vt == VT_BSTR &&
        text.bstrVal)
        out = QString::fromUtf16(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    VariantClear(&value);
    return out;
}

// One row per save kind, found at index kind - 1, so the order of the rows must follow the
// SaveKind values.
struct SaveKindRow {
    const char* filterKey;
    const char* extension;
    int filterIndex; // 0: left as it was
};

// Save kinds 1 to 3; kind 0 depends on the current file kind.
const SaveKindRow kSaveKinds[] = {
    {"sXMLTypes", "xml", 0},
    {"sFOTypes", "fo", 1},
    {"sZFOTypes", "zfo", 1},
};

// "+" as a blank, "%XX" as the byte XX (a zero byte or a "%" without two hexadecimal
// digits after it is dropped); the bytes then read as UTF-8.
QString DecodeUrlText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    // The value of a hexadecimal digit in either case, or -1 for another character: "%4a" gives 4
    // * 16 + 10 = 74, the letter J.
    const auto hex = [](char c) {
        return QByteArrayView("0123456789abcdef").indexOf(QChar::toLower(uchar(c)));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Only a literal plus becomes a blank; an escaped one ("%2B") takes the branch below and
        // stays a plus.
        if (c == '+') {
            decoded += ' ';
        } else if (c != '%') {
            decoded += c;
        } else if (i + 2 < bytes.size() && hex(bytes[i + 1]) >= 0 && hex(bytes[i + 2]) >= 0) {
            const int code = int(hex(bytes[i + 1]) * 16 + hex(bytes[i + 2]));
            if (code != 0) decoded += char(code);
            // The loop's own step passes the "%", and these two pass its digits. A "%" that is
            // dropped skips nothing more, so "%zz" leaves "zz".
            i += 2;
        }
    }
    return QString::fromUtf8(decoded);
}

} // namespace

// A dot counts only after the last slash, so "/a.b/file" keeps its whole name. The number of
// characters to chop is measured from the end, which makes it right both for the full path and for
// the bare name.
QString StripExtension(const QString& path, bool keepFolder) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    QString result = keepFolder ? path : path.mid(slash + 1);
    if (dot > slash) result.chop(path.size() - dot);
    return result;
}

bool SetupSaveDialog(TXMLPanel* panel, TXMLSaveDialog& dialog, int& currentKind, int naming,
                     int saveKind) {
    // The dialog object is the caller's and keeps its fields between runs; a title set for an
    // earlier use must not show here.
    dialog.title.clear();
    if (saveKind == kSaveFormRequest) {
        // The current kind only preselects the type: for a package, "zfo" and entry 2. The user's
        // final choice is read back from filterIndex after the dialog closes.
        const bool package = currentKind == kSavePackage;
        dialog.filter = GetLangString(QStringLiteral("sSaveFormTypes"));
        dialog.defaultExt = package ? QStringLiteral("zfo") : QStringLiteral("fo");
        dialog.filterIndex = package ? 2 : 1;
    } else {
        // A kind outside 1 to 3 uses the row of the plain form, so the table is never read out of
        // bounds.
        const SaveKindRow& row = kSaveKinds[saveKind >= 1 && saveKind <= 3 ? saveKind - 1 : 1];
        dialog.filter = GetLangString(QString::fromLatin1(row.filterKey));
        dialog.defaultExt = QString::fromLatin1(row.extension);
        if (row.filterIndex) dialog.filterIndex = row.filterIndex;
    }

    QString name, fullName;
    if (auto document = panel->GetDocument()) {
        VARIANT value;
        VariantInit(&value);
        CheckCoreCall(document->get_Name(&value));
        name = VariantText(value);
        // VariantText has cleared the value, so it starts afresh for the second property.
        VariantInit(&value);
        CheckCoreCall(document->get_FullName(&value));
        fullName = VariantText(value);
    }
    // Kept before any prefix is added, because the test form is recognised below by its unchanged
    // name.
    const QString documentName = name;
    if (naming == kNameFilled) {
        const QString filled = GetLangString(QStringLiteral("sFilled"));
        if (!name.startsWith(filled)) name = filled + name;
    } else if (naming == kNameUpdated) {
        name = GetLangString(QStringLiteral("sUpdated")) + name;
    }
    if (saveKind == kSaveFormRequest) name = StripExtension(name, false);

    // The folder: the document's own, unless it is the test form (or no local file), when
    // the dialog stays where it was.
    QString folder;
    if (documentName != GetLangString(QStringLiteral("sTestFormFileName")) &&
        IsLocalFileURL(fullName)) {
        const QString path = fullName.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)
                                 ? QUrl(fullName).toLocalFile()
                                 : fullName;
        folder = QFileInfo(path).absolutePath();
    } else if (dialog.fileName.contains(u'/')) {
        // Reached for the test form, a remote document or no document: the folder comes from the
        // name the dialog already holds, if that has one.
        folder = QFileInfo(dialog.fileName).absolutePath();
    }
    dialog.fileName = folder.isEmpty() ? name : folder + u'/' + name;

    // On cancel currentKind keeps its value, but the dialog's filter, extension and file name have
    // already been replaced.
    if (!dialog.Execute(panel->window())) return false;
    if (saveKind == kSaveFormRequest)
        currentKind = dialog.filterIndex == 2 ? 3 : 2;
    else
        currentKind = saveKind;
    return true;
}

// Without a current node or a document this does nothing and reports nothing.
void RecalcForm(TXMLPanel* panel) {
    if (!panel->GetCurrentNode()) return;
    if (auto document = panel->GetDocument()) CheckCoreCall(document->RecalcExternal());
}

bool ConfirmCleanForm(QWidget* owner) {
    // The texts are held in named strings so that their buffers live until the message box has
    // closed.
    const std::u16string text = GetLangString(QStringLiteral("sSureCleanForm")).toStdU16String();
    const std::u16string title = GetMsgTitle().toStdU16String();
    return MessageBoxW(owner ? HwndFromWidget(owner) : nullptr, text.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Passing a null owner empties the form without a question.
void ConfirmAndCleanForm(TXMLPanel* panel, QWidget* owner) {
    if (owner && !ConfirmCleanForm(owner)) return;
    if (auto document = panel->GetDocument()) CheckCoreCall(document->CleanForm());
}

QString ResolveDocumentURL(TXMLPanel* panel, const QString& link) {
    if (link.isEmpty()) return {};
    QString target = link;
    if (target.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        target.prepend(QStringLiteral("http://"));
    QString location;
    if (auto document = panel->GetDocument()) {
        BSTR text = NewBstr(target);
        BSTR resolved = nullptr;
        const HRESULT hr = document->ResolveUrl(text, &resolved);
        // Both strings are dealt with before CheckCoreCall, which leaves the function by an
        // exception when resolving failed.
        SysFreeString(text);
        location = TakeBstr(resolved);
        CheckCoreCall(hr);
    }
    if (location.isEmpty()) location = target;
    // A local file's address becomes its path (which keeps its leading "/").
    if (IsLocalFileURL(target) && location.startsWith(QStringLiteral("file:///")))
        location.remove(0, 7);
    // Decoding comes last, so the core and the prefix tests work on the link as it was written.
    return DecodeUrlText(location);
}

int GetCurrentNodeIndex(TXMLPanel* panel) {
    auto mode = panel->GetCurrentNode();
    if (!mode) return 0;
    BSTR text = nullptr;
    const HRESULT hr = mode->get_ElementPath(&text);
    const QString path = TakeBstr(text);
    CheckCoreCall(hr);
    // For "/a/b[12]/c[3]" the first "[" is at 4 and the first "]" at 7, so the two characters from
    // 5 give 12; the later index is ignored.
    const qsizetype close = path.indexOf(u']');
    const qsizetype open = path.indexOf(u'[');
    if (close < 0 || open < 0 || open > close) return 0;
    return StrToIntDef(path.mid(open + 1, close - open - 1), 0);
}
