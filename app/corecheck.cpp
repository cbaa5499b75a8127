/*
 * Finds the registered core server, creates its application object and answers questions about the
 * command line. The installation check goes from the registry to the server file and then to a
 * trial creation of an MSXML document, and keeps its outcome until it is reset. The switch
 * functions share one parameter list, numbered from 1 with the program's own name left out.
 */
#include "corecheck.h"

#include "corecall.h"
#include "uistrings.h"
#include "platform/win32.h"

#include <QCoreApplication>
#include <QFileInfo>

bool IsEditionPennet = false;

namespace {

enum class CheckState { NotChecked, Passed, Failed };
CheckState checkState = CheckState::NotChecked;

QString FromWide(const WCHAR* text) {
    return text ? QString::fromUtf16(text) : QString();
}

void ShowPlainMessage(const QString& text) {
    std::u16string wide = text.toStdU16String();
    MessageBoxW(nullptr, wide.c_str(), u"Pennet", MB_OK | MB_ICONERROR);
}

bool ProgIdKnown(const char16_t* progId, CLSID* clsid) {
    return SUCCEEDED(CLSIDFromProgID(progId, clsid));
}

// Switch names that may be written with "/" as well as "-".
const QStringList& SlashSwitches() {
    static const QStringList names{QStringLiteral("s"), QStringLiteral("tm"), QStringLiteral("x"),
                                   QStringLiteral("dbg")};
    return names;
}

// The list is filled from QCoreApplication on first use, so the application object must exist by
// then; later calls return the same list, which SetProgramParameters overwrites.
QStringList& Parameters() {
    static QStringList parameters = [] {
        QStringList all = QCoreApplication::arguments();
        if (!all.isEmpty()) all.removeFirst();
        return all;
    }();
    return parameters;
}

} // namespace

QString GetProgramFolder() {
    WCHAR path[4096] = {};
    GetModuleFileNameW(nullptr, path, 4096);
    QString file = FromWide(path);
    // The slash is kept: "/opt/pennet/app" gives "/opt/pennet/". Without one, lastIndexOf gives -1
    // and the result is empty.
    return file.left(file.lastIndexOf(u'/') + 1);
}

QString GetCoreServerPath() {
    CLSID clsid{};
    if (!ProgIdKnown(kTarvexProgId, &clsid)) return {};
    WCHAR text[40] = {};
    if (!StringFromGUID2(clsid, text, 40)) return {};
    const std::u16string keyName = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    WCHAR value[4096] = {};
    DWORD size = sizeof(value) - sizeof(WCHAR);
    DWORD type = 0;
    LONG status =
        RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    // The size is in bytes and may count the stored terminator, so the text is cut at the first
    // null: "a/b" with its terminator is 8 bytes, 4 characters, and comes out as 3.
    return QString::fromUtf16(value, static_cast<qsizetype>(size / sizeof(WCHAR)))
        .section(QChar(0), 0, 0);
}

QString GetCoreFolder() {
    const QString path = GetCoreServerPath();
    const qsizetype at = path.lastIndexOf(u'/');
    return (at < 0 ? QString() : path.left(at)) + u'/';
}

_XMLVrnApplication* CreateCoreApplication() {
    _XMLVrnApplication* application = nullptr;
    CheckCoreCall(CoCreateInstance(CLSID_TarvexApplication, nullptr, CLSCTX_INPROC_SERVER,
                                   _XMLVrnApplication::iid,
                                   reinterpret_cast<void**>(&application)));
    // A success without an object becomes a thrown failure too, so callers never get null.
    if (!application) CheckCoreCall(E_NOINTERFACE);
    return application;
}

bool CheckCoreInstallation() {
    // A kept answer returns at once, so a failed check shows its message once and not at each
    // call.
    if (checkState != CheckState::NotChecked) return checkState == CheckState::Passed;
    const QString server = GetCoreServerPath();
    if (server.isEmpty() || !QFileInfo(server).isFile()) {
        ShowPlainMessage(GetLangString(QStringLiteral("sIncorrectXMLVrn")));
        checkState = CheckState::Failed;
        return false;
    }
    VARIANT document;
    VariantInit(&document);
    CLSID clsid{};
    // The first lookup only tests that the core is registered; the second overwrites clsid, so the
    // object created below is the MSXML document.
    if (ProgIdKnown(kTarvexProgId, &clsid) && ProgIdKnown(u"Msxml2.DOMDocument.4.0", &clsid)) {
        IDispatch* object = nullptr;
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                       reinterpret_cast<void**>(&object))) &&
            object) {
            document.vt = VT_DISPATCH;
            document.pdispVal = object;
        }
    }
    // Read before VariantClear, which releases the object and sets the type to VT_EMPTY.
    const bool passed = document.vt == VT_DISPATCH;
    VariantClear(&document);
    checkState = passed ? CheckState::Passed : CheckState::Failed;
    if (!passed) ShowPlainMessage(GetLangString(QStringLiteral("sIncorrectMsxml")));
    return passed;
}

void ResetCoreInstallationCheck() {
    checkState = CheckState::NotChecked;
}

void SetProgramParameters(const QStringList& parameters) {
    Parameters() = parameters;
}

const QStringList& ProgramParameters() {
    return Parameters();
}

bool IsSwitchParam(int i) {
    if (i < 1 || i > Parameters().size()) return false;
    const QString& p = Parameters()[i - 1];
    if (p.startsWith(u'-')) return true;
    // A slash may also start a path, so only the listed names count: "/tm" is a switch,
    // "/tmp/a.xml" is not.
    return p.startsWith(u'/') && SlashSwitches().contains(p.mid(1));
}

bool IsSwitch(int i, const QString& name) {
    if (i < 1 || i > Parameters().size()) return false;
    const QString& p = Parameters()[i - 1];
    return p == u'-' + name || p == u'/' + name;
}

int FindSwitch(const QString& name) {
    for (int i = 1; i <= Parameters().size(); ++i)
        if (IsSwitch(i, name)) return i;
    return 0;
}

QString GetSwitchValue() {
    const int at = FindSwitch(QStringLiteral("x"));
    // The position counts from 1 and the list from 0, so index `at` is the parameter after the
    // switch: for "-x" "5", `at` is 1 and the result is "5". A switch in last place has no value.
    if (at == 0 || at >= Parameters().size()) return {};
    return Parameters()[at];
}
