/*
 * Prints a document through one of two PDF printer drivers and tells the driver, through the
 * registry, where to put the file. DetectPdfDriver has to run first; it fills the one DriverState
 * that the other functions read and change. ExportToPdf asks for the path, and PrintDocumentToPdf
 * stores the output name, registers the receiver for the newer driver and starts the print job.
 * The driver's start message reaches DispatchPdfDriverMessage, which writes the options into that
 * job's key. Success is judged by the print call and by the file being there afterwards.
 */
#include "pdfexport.h"

#include "savedialog.h"
#include "uistrings.h"
#include "utilities.h"

#include "platform/com/comutil.h"

#include <QFileInfo>
#include <QWidget>

#include <string>
#include <vector>

namespace {

const char16_t* const kNewerDriver = u"PDF-XChange 3.0";
const char16_t* const kOlderDriver = u"PDF-XChange 2.5 DE";
const char16_t* const kReceivers =
    u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\Receips";
const char16_t* const kReceiverValue = u"VrnXML.App";
// Both job bases end in a backslash because JobKey appends the job's number directly.
const char16_t* const kJobs3 = u"Software\\Tracker Software\\PDF-XChange 3.0\\Drivers\\Control\\";
const char16_t* const kJobs2 = u"Software\\DocuTrack\\PDFXChange 2\\Control\\";

// The older driver's options: no compression, every font embedded, no program run after.
constexpr bool kCompressionUsed = false;
constexpr bool kEmbedAllFonts = true;
constexpr bool kRunApplication = false;

// Shared by the whole export. Until DetectPdfDriver has run, the version is kPdfDriverNone and the
// message is 0, so export is not offered and no message is taken for the driver's.
struct DriverState {
    int version = kPdfDriverNone;
    UINT startDocMessage = 0;
    QString outputName;
    bool receiverSet = false;
};

DriverState& Driver() {
    static DriverState state;
    return state;
}

// Being able to open a printer of exactly this name is the test for an installed driver; the
// handle is closed at once.
bool CanOpenPrinter(const char16_t* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
}

// The registry wants the size in bytes with the closing null included: "No" is written as (2 + 1)
// * 2 = 6 bytes, an empty text as 2.
void SetText(HKEY key, const char16_t* name, const QString& text) {
    const std::u16string value = text.toStdU16String();
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
}

void SetNumber(HKEY key, const char16_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void SetBytes(HKEY key, const char16_t* name, const void* data, DWORD size) {
    RegSetValueExW(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

// The format pads the id to eight hexadecimal digits: job 26 gives "0000001A" with the newer
// driver's "%.8X" and "0000001a" with the older one's "%.8x".
std::u16string JobKey(const char16_t* base, DWORD id, const char* format) {
    return std::u16string(base) + QString::asprintf(format, unsigned(id)).toStdU16String();
}

// The newer driver's options for one job, in the order the driver documents them.
void WritePdfJobOptions3(HKEY key) {
    struct Text {
        const char16_t* name;
        const char16_t* value;
    };
    // The names go into the registry letter by letter, spellings such as "Embedd" included. These
    // values are written as text, even the "1"; those in the numbers table are written as DWORDs.
    static const Text texts[] = {
        {u"Save.ShowSaveDialog", u"No"},
        {u"Save.WhenExists", u"Overwrite"},
        {u"Compression.Graphics", u"Yes"},
        {u"Compression.ASCII", u"No"},
        {u"Compression.Text", u"Yes"},
        {u"Compression.Color.Method", u"Auto"},
        {u"Compression.Indexed.Method", u"Auto"},
        {u"Compression.Mono.Method", u"Auto"},
        {u"Fonts.Embedd.All", u"1"},
        {u"Save.App.Run", u"Default"},
    };
    struct Number {
        const char16_t* name;
        DWORD value;
    };
    static const Number numbers[] = {
        {u"Links.Analize", 1}, {u"Email.Type", 0}, {u"General.PDFSpec", 3},
        {u"Security.Use", 0},  {u"Info.Use", 0},   {u"Watermarks.Print", 0},
    };
    SetText(key, u"Save.FullFileName", Driver().outputName);
    for (const Text& text : texts)
        SetText(key, text.name, QString::fromUtf16(text.value));
    for (const Number& number : numbers)
        SetNumber(key, number.name, number.value);
}

QString DesktopFolder() {
    WCHAR path[MAX_PATH] = {};
    if (FAILED(
            SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return QString::fromUtf16(path);
}

// The path without its file name's own extension (a dot in a folder's name, or the dot
// that begins a hidden file's name, is no extension).
QString WithoutExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must lie at least one character past the last slash. "a/x.frm" has its slash at 1
    // and its dot at 3, and 3 > 2 leaves "a/x"; "a/.x" (2 > 2) and "a.b/x" (1 > 4) stay whole.
    // Without a slash the position is -1, so a dot at 0 is no extension either.
    return dot > slash + 1 ? path.left(dot) : path;
}

// Gives an empty text when the call fails or yields something other than a string. VariantClear
// frees the string, so it is copied into the QString first.
QString DocumentPath(_XMLVrnDocument* document) {
    VARIANT path;
    VariantInit(&path);
    QString text;
    if (SUCCEEDED(document->get_FullName(&path)) && path.vt == VT_BSTR && path.bstrVal)
        text = QString::fromUtf16(path.bstrVal);
    VariantClear(&path);
    return text;
}

void ShowExportFailed(HWND owner) {
    const std::u16string text = GetLangString(QStringLiteral("sPdfExportFailed")).toStdU16String();
    const std::u16string caption = GetMsgTitle().toStdU16String();
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

} // namespace

int DetectPdfDriver() {
    DriverState& state = Driver();
    // The newer driver wins when both are installed.
    state.version = CanOpenPrinter(kNewerDriver)   ? kPdfDriverNewer
                    : CanOpenPrinter(kOlderDriver) ? kPdfDriverOlder
                                                   : kPdfDriverNone;
    // With no driver the else branch still registers a message, but the version keeps
    // IsPdfExportAvailable false.
    if (state.version == kPdfDriverNewer) {
        state.startDocMessage = RegisterWindowMessageW(u"PDFXC3_StartDoc");
        RegisterWindowMessageW(u"PDFXC3_EndDoc");
    } else {
        state.startDocMessage = RegisterWindowMessageW(u"PDFXC2_StartDoc");
    }
    return state.version;
}

int PdfDriverVersion() {
    return Driver().version;
}

UINT PdfStartDocMessage() {
    return Driver().startDocMessage;
}

bool IsPdfExportAvailable() {
    return Driver().version != kPdfDriverNone;
}

QString GetPdfPrinterName() {
    return QString::fromUtf16(Driver().version == kPdfDriverOlder ? kOlderDriver : kNewerDriver);
}

void SetPdfOutputName(const QString& path) {
    // Only the last extension is replaced: "D:/f/report.v2.frm" becomes "D:/f/report.v2.pdf".
    QString name = WithoutExtension(path) + QStringLiteral(".pdf");
    if (!path.contains(u'/')) name = DesktopFolder() + u'/' + name;
    Driver().outputName = name;
}

QString PdfOutputName() {
    return Driver().outputName;
}

// If the key cannot be opened, the function leaves receiverSet as it was, so the flag does not
// claim a registration that was not made.
void SetPdfReceiver(bool on, HWND window) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kReceivers, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (on)
        SetNumber(key, kReceiverValue, DWORD(reinterpret_cast<uintptr_t>(window)));
    else
        RegDeleteValueW(key, kReceiverValue);
    RegCloseKey(key);
    Driver().receiverSet = on;
}

bool IsPdfReceiverSet() {
    return Driver().receiverSet;
}

void HandlePdfDriverMessage(UINT message, LPARAM jobId) {
    if (message != Driver().startDocMessage || !Driver().receiverSet) return;
    // Removed before the options are written, so a further start message is ignored until
    // PrintDocumentToPdf registers again.
    SetPdfReceiver(false, nullptr);
    const std::u16string path = JobKey(kJobs3, DWORD(jobId), "%.8X");
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WritePdfJobOptions3(key);
    RegCloseKey(key);
}

void WritePdfJobOptions2(DWORD jobId) {
    const std::u16string path = JobKey(kJobs2, jobId, "%.8x");
    HKEY key = nullptr;
    // Opens the key without creating it: if the driver has made none for this job, nothing is
    // written.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    // For this driver PrintDocumentToPdf stores the name without ".pdf", and it later looks for
    // the file with the extension added.
    SetText(key, u"FName", Driver().outputName);
    const BYTE compression = kCompressionUsed ? 1 : 0;
    SetBytes(key, u"Compression Used", &compression, 1);
    // Skipped while kCompressionUsed is false; the driver then gets just the zero byte above. The
    // sizes 3 and 4 count the closing null of the narrow texts.
    if (kCompressionUsed) {
        SetBytes(key, u"CompressionASCII", "No", 3);
        SetBytes(key, u"CompressionText", "Yes", 4);
        const DWORD mono = 3, colour = 8;
        SetBytes(key, u"CompressionMono", &mono, sizeof mono);
        SetBytes(key, u"CompressionColor", &colour, sizeof colour);
    }
    const BYTE embed = kEmbedAllFonts ? 1 : 0;
    SetBytes(key, u"Embedd All Fonts", &embed, 1);
    SetText(key, u"RunApp", kRunApplication ? QStringLiteral(" ") : QString());
    RegCloseKey(key);
}

bool DispatchPdfDriverMessage(UINT message, WPARAM, LPARAM lParam) {
    // Zero is refused on its own because startDocMessage is 0 before detection or when
    // registration failed, and WM_NULL, also 0, would then match.
    if (message == 0 || message != Driver().startDocMessage) return false;
    if (Driver().version == kPdfDriverNewer)
        HandlePdfDriverMessage(message, lParam);
    else
        WritePdfJobOptions2(DWORD(lParam));
    // Reports the message as handled even when the newer driver's handler ignored it for want of a
    // receiver.
    return true;
}

bool PrintDocumentToPdf(HWND window, _XMLVrnDocument* document, const QString& chosenFile) {
    if (!document) return false;
    // The name and the receiver must be in place before PrintOut, since the driver's message is
    // answered from them while the job starts.
    if (Driver().version == kPdfDriverNewer) {
        SetPdfOutputName(chosenFile);
        SetPdfReceiver(true, window);
    } else {
        Driver().outputName = WithoutExtension(chosenFile);
    }
    // For "D:/out/a.pdf" the newer driver's stored name is already the full path; the older one's
    // is "D:/out/a", so the extension is added back before the check.
    const QString expected = Driver().version == kPdfDriverNewer
                                 ? Driver().outputName
                                 : Driver().outputName + QStringLiteral(".pdf");
    BSTR driver = SysAllocString(u"WINSPOOLER");
    const std::u16string printerName = GetPdfPrinterName().toStdU16String();
    BSTR printer = SysAllocString(printerName.c_str());
    const HRESULT hr = document->PrintOut(driver, printer, -1, -1, 1);
    // The two strings belong to this function, so they are freed whether or not the printing
    // succeeded.
    SysFreeString(driver);
    SysFreeString(printer);
    // A driver that never asked leaves no receiver behind.
    if (Driver().receiverSet) SetPdfReceiver(false, nullptr);
    return SUCCEEDED(hr) && QFileInfo(expected).isFile();
}

bool ExportToPdf(QWidget* owner, HWND window, _XMLVrnDocument* document,
                 const std::function<void(TXMLSaveDialog&)>& onShow) {
    if (!document || !IsPdfExportAvailable()) return false;
    TXMLSaveDialog dialog;
    dialog.title = GetLangString(QStringLiteral("Export to pdf file"));
    dialog.defaultExt = QStringLiteral("pdf");
    dialog.filter = GetLangString(QStringLiteral("sPdfTypes"));
    // Used here to work out the name to propose; PrintDocumentToPdf replaces it with the one
    // chosen. After a cancel the proposal stays as the stored output name.
    SetPdfOutputName(DocumentPath(document));
    dialog.fileName = PdfOutputName();
    dialog.onShow = onShow;
    if (!dialog.Execute(owner)) return false;
    if (PrintDocumentToPdf(window, document, dialog.fileName)) return true;
    ShowExportFailed(window);
    return false;
}
