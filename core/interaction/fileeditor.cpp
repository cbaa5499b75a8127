// The attachment field editor: the file dialog and the file's bytes stored in the field.
#include "core/interaction/fileeditor.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/undoaction.h"
#include "core/foundation/base64.h"
#include "core/foundation/uitext.h"
#include "core/interaction/editorcontrol.h"
#include "core/view/commands.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The filter the dialog offers unless the field names its own.
const char16_t kDefaultFilter[] = u"Word Documents (*.doc)\0*.doc\0"
                                  u"Excel Documents (*.xls)\0*.xls\0"
                                  u"PowerPoint Documents (*.ppt)\0*.ppt\0"
                                  u"Rich Text Format (*.rtf)\0*.rtf\0"
                                  u" VrnText Documents (*.vtd)\0*.vtd\0"
                                  u" VrnTab Documents (*.vtb)\0*.vtb\0"
                                  u"HTML Documents (*.html; *.htm)\0*.html;*.htm\0"
                                  u"Text Files (*.txt)\0*.txt\0"
                                  u"JPEG Pictures (*.jpg; *.jpeg; *.jpe)\0*.jpg;*.jpeg;*.jpe\0"
                                  u"GIF Pictures (*.gif)\0*.gif\0";
// The field's own filter is cut to 1298 units, because SplitParamList adds two terminators and the
// finished list must not exceed 1300.
constexpr size_t kFilterUnits = 1300;
constexpr DWORD kFileUnits = 260;

void Refuse(DOC* doc, const char* key) {
    MessageBoxW(DocumentViewHwnd(doc), GetUIString(key), GetUIString("LHCS_AttachmentTitle"),
                MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// "Text|*.txt" becomes "Text", a zero, "*.txt" and two zeros: the first of these ends the last
// text, the second is the empty text that ends the list. An empty input yields just the two zeros.
std::u16string SplitParamList(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c == u'|') c = u'\0';
    out.push_back(u'\0');
    out.push_back(u'\0');
    return out;
}

int FFBINHANDLER::OnKey(int code, LPARAM) {
    int result = 0;
    if (LeaveByKey(code, result)) return result;
    if (code == VCMD_LINEBREAK) {
        CloneSectionByKey();
        return 0;
    }
    // The result is dropped, so the caret stays in the field whether a file was taken or not.
    CreateControl();
    return 0;
}

int FFBINHANDLER::CreateControl() {
    DestroyCurrentEditorControl();
    // The length is passed because the literal holds zeros inside, at which a plain pointer
    // constructor would stop. The one unit left out is the literal's own terminator; c_str()
    // supplies it again and so ends the list.
    std::u16string filter(kDefaultFilter, std::size(kDefaultFilter) - 1);
    const std::u16string own = AttributeText(node_, u"formVrnffilter");
    if (!own.empty()) filter = SplitParamList(own.substr(0, kFilterUnits - 2));
    WCHAR file[kFileUnits] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = DocumentViewHwnd(doc_);
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = kFileUnits;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&ofn)) AttachFile(file);
    return 1;
}

bool FFBINHANDLER::AttachFile(const std::u16string& path) {
    namespace fs = std::filesystem;
    const fs::path where(path);
    std::error_code error;
    const fs::file_status status = fs::status(where, error);
    if (error || !fs::exists(status)) {
        Refuse(doc_, "LHCS_AttachmentMissing");
        return false;
    }
    // A folder, a pipe or a device is no attachment (a pipe would block the reading).
    if (!fs::is_regular_file(status)) {
        Refuse(doc_, "LHCS_AttachmentNotAFile");
        return false;
    }
    // On failure file_size returns the largest value, which also exceeds the limit, so the choice
    // of message must look at the error first. A file of exactly kMaxAttachmentBytes is accepted.
    const uintmax_t size = fs::file_size(where, error);
    if (error || size > kMaxAttachmentBytes) {
        Refuse(doc_, error ? "LHCS_AttachmentUnreadable" : "LHCS_AttachmentTooLarge");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream in(where, std::ios::binary);
    // An empty file skips the read and is stored with empty data. Otherwise the full measured size
    // must arrive, so a file that shrank since then is refused.
    if (!in ||
        (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))) {
        Refuse(doc_, "LHCS_AttachmentUnreadable");
        return false;
    }
    // The file's exact bytes, with the standard padding.
    Base64Coder coder;
    coder.Encode(bytes.data(), uint32_t(bytes.size()));
    const char* text = coder.Text();
    const std::u16string encoded(text, text + coder.TextLength());
    // Every refusal lies above this point, so a refused file leaves the field and the undo list
    // untouched. The scope lasts to the return and therefore also covers the click handler.
    UndoGroupScope scope(doc_, "ReplaceTextUs", true);
    doc_->CleanElement(node_);
    doc_->ReplaceElementText(node_, path.c_str());
    if (IXMLDOMElementPtr element = IXMLDOMElementPtr(node_))
        doc_->SetAttribute(element, u"formVrnbindata", _variant_t(encoded.c_str()));
    RunClickHandler(doc_, node_);
    return true;
}
