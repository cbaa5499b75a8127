// The open and save dialogs: the record's filters and proposals in, the chosen files out into
// the caller's buffer (UTF-16, or UTF-8 for the 8-bit record), never past its size.
#include "platform/win32/commdlg_internal.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/user.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <string>
#include <type_traits>

namespace platform::user {

namespace {

// A filter list is read at most this far when its final terminator is missing.
constexpr size_t kMaxFilterChars = 65536;

bool LooksLikePattern(const std::u16string& text) {
    QString t = QString::fromStdU16String(text).trimmed();
    return !t.isEmpty() && (t.contains(u'*') || t.contains(u'?')) && !t.contains(u' ');
}

std::vector<std::u16string> SplitPatterns(const std::u16string& list) {
    std::vector<std::u16string> out;
    for (const QString& p : QString::fromStdU16String(list).split(u';', Qt::SkipEmptyParts))
        if (QString t = p.trimmed(); !t.isEmpty()) out.push_back(t.toStdU16String());
    return out;
}

// Pairs of display text and patterns ended by an empty text; a text whose pattern is missing
// (the list ends after it) or empty takes itself as the pattern when it looks like one, else
// every file.
std::vector<PLATFORM_FILE_FILTER> ParseFilters(LPCWSTR list) {
    std::vector<PLATFORM_FILE_FILTER> out;
    if (!list) return out;
    size_t at = 0;
    auto next = [&](std::u16string* s) {
        s->clear();
        while (at < kMaxFilterChars && list[at])
            s->push_back(list[at++]);
        if (at < kMaxFilterChars) ++at; // the terminator
    };
    while (at < kMaxFilterChars && list[at]) {
        PLATFORM_FILE_FILTER f;
        next(&f.text);
        std::u16string patterns;
        if (at < kMaxFilterChars && list[at]) next(&patterns);
        f.patterns = SplitPatterns(patterns);
        if (f.patterns.empty())
            f.patterns = LooksLikePattern(f.text) ? SplitPatterns(f.text)
                                                  : std::vector<std::u16string>{u"*"};
        out.push_back(std::move(f));
    }
    return out;
}

// The file's name part (after the last "/").
size_t NameStart(const std::u16string& path) {
    size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? 0 : slash + 1;
}

std::u16string WithDefaultExtension(const std::u16string& path, const std::u16string& ext) {
    std::u16string e = ext;
    while (!e.empty() && e.front() == u'.')
        e.erase(e.begin());
    if (e.empty() || path.empty() || path.back() == u'/') return path;
    if (path.find(u'.', NameStart(path)) != std::u16string::npos) return path;
    return path + u"." + e;
}

std::string Utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toUtf8().toStdString();
}

template <class Ch> std::basic_string<Ch> Encode(const std::u16string& s) {
    if constexpr (sizeof(Ch) == 1)
        return Utf8(s);
    else
        return s;
}

// Writes the answer into the caller's record. FALSE with FNERR_BUFFERTOOSMALL (the size needed
// in the first two bytes of the buffer) when the buffer is too small.
template <class Ch>
BOOL WriteAnswer(const std::vector<std::u16string>& files, bool multi, Ch* buffer, DWORD max,
                 WORD* fileOffset, WORD* extOffset, Ch* title, DWORD maxTitle) {
    std::basic_string<Ch> out;
    size_t nameAt = 0, extAt = 0;
    if (multi && files.size() > 1) {
        // The folder, then each name, each ended by a terminator, and one terminator more.
        std::u16string dir = files[0].substr(0, NameStart(files[0]));
        if (dir.size() > 1) dir.pop_back();
        out = Encode<Ch>(dir);
        out.push_back(0);
        nameAt = out.size();
        for (const std::u16string& f : files) {
            out += Encode<Ch>(f.substr(NameStart(f)));
            out.push_back(0);
        }
    } else {
        out = Encode<Ch>(files[0]);
        nameAt = Encode<Ch>(files[0].substr(0, NameStart(files[0]))).size();
        // After the extension's dot; the end when there is no extension; 0 after a final dot.
        size_t dot = out.rfind(Ch('.'));
        if (dot == std::basic_string<Ch>::npos || dot < nameAt)
            extAt = out.size();
        else
            extAt = dot + 1 == out.size() ? 0 : dot + 1;
    }
    size_t needed = out.size() + 1;
    if (needed > max || needed > 0xFFFF) {
        SetCommDlgError(FNERR_BUFFERTOOSMALL);
        WORD size = static_cast<WORD>(std::min<size_t>(needed, 0xFFFF));
        if (max * sizeof(Ch) >= sizeof(WORD)) std::memcpy(buffer, &size, sizeof(WORD));
        return FALSE;
    }
    std::copy(out.begin(), out.end(), buffer);
    buffer[out.size()] = 0;
    *fileOffset = static_cast<WORD>(nameAt);
    *extOffset = static_cast<WORD>(extAt);
    if (title && maxTitle > 0) {
        std::basic_string<Ch> name = Encode<Ch>(files[0].substr(NameStart(files[0])));
        size_t n = std::min<size_t>(name.size(), maxTitle - 1);
        std::copy_n(name.begin(), n, title);
        title[n] = 0;
    }
    return TRUE;
}

// Asks the hook or the Qt dialog. The record is the caller's (or, for the 8-bit record, its
// UTF-16 twin); the proposed name is read from `proposed`.
BOOL Ask(UINT kind, OPENFILENAMEW* record, const std::u16string& proposed,
         std::vector<std::u16string>* files, DWORD* filterIndex) {
    PLATFORM_COMMDLG d;
    d.kind = kind;
    d.owner = record->hwndOwner;
    d.record = record;
    d.filters = ParseFilters(record->lpstrFilter);
    d.filterIndex = record->nFilterIndex;
    if (d.filterIndex == 0 || d.filterIndex > d.filters.size())
        d.filterIndex = d.filters.empty() ? 0 : 1;
    size_t nameAt = NameStart(proposed);
    d.initialName = proposed.substr(nameAt);
    d.initialDir = nameAt ? proposed.substr(0, nameAt) : std::u16string();
    if (d.initialDir.empty() && record->lpstrInitialDir) d.initialDir = record->lpstrInitialDir;
    if (record->lpstrTitle) d.title = record->lpstrTitle;
    if (!RunCommonDialog(&d, QtFileDialog) || d.files.empty()) return FALSE;
    for (std::u16string& f : d.files) {
        if (f.empty()) return FALSE;
        // A name typed without extension gets the default one; an existing file chosen to open
        // keeps its name.
        bool exists = QFileInfo::exists(QString::fromStdU16String(f));
        if (record->lpstrDefExt && (kind == PLATFORM_COMMDLG_SAVE || !exists))
            f = WithDefaultExtension(f, record->lpstrDefExt);
    }
    *files = d.files;
    *filterIndex = d.filterIndex;
    return TRUE;
}

// What both records must hold before a dialog shows.
template <class Record> bool UsableRecord(const Record* ofn) {
    SetCommDlgError(0);
    if (!ofn) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return false;
    }
    if (!StructSizeOk(ofn->lStructSize, sizeof(Record), {76, 88})) return false;
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return false;
    }
    return true;
}

// Writes the answer into the record, in the record's own characters.
template <class Record>
BOOL Finish(Record* ofn, const std::vector<std::u16string>& files, DWORD filterIndex) {
    using Ch = std::remove_pointer_t<decltype(ofn->lpstrFile)>;
    if (!WriteAnswer<Ch>(files, ofn->Flags & OFN_ALLOWMULTISELECT, ofn->lpstrFile, ofn->nMaxFile,
                         &ofn->nFileOffset, &ofn->nFileExtension, ofn->lpstrFileTitle,
                         ofn->nMaxFileTitle))
        return FALSE;
    ofn->nFilterIndex = filterIndex;
    ofn->Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    return TRUE;
}

BOOL FileDialogW(UINT kind, OPENFILENAMEW* ofn) {
    if (!UsableRecord(ofn)) return FALSE;
    std::u16string proposed;
    for (DWORD i = 0; i < ofn->nMaxFile && ofn->lpstrFile[i]; ++i)
        proposed.push_back(ofn->lpstrFile[i]);
    std::vector<std::u16string> files;
    DWORD filterIndex = 0;
    if (!Ask(kind, ofn, proposed, &files, &filterIndex)) return FALSE;
    return Finish(ofn, files, filterIndex);
}

std::u16string Wide(LPCSTR s, size_t max = std::string::npos) {
    if (!s) return {};
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return QString::fromUtf8(s, static_cast<qsizetype>(n)).toStdU16String();
}

// A UTF-16 copy of an 8-bit list of texts ended by an empty text.
std::u16string WideList(LPCSTR list) {
    std::u16string out;
    if (!list) return out;
    size_t at = 0;
    while (at < kMaxFilterChars && list[at]) {
        std::u16string piece = Wide(list + at, kMaxFilterChars - at);
        while (at < kMaxFilterChars && list[at])
            ++at;
        ++at;
        out += piece;
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

BOOL FileDialogA(UINT kind, OPENFILENAMEA* ofn) {
    if (!UsableRecord(ofn)) return FALSE;
    std::u16string filter = WideList(ofn->lpstrFilter), initialDir = Wide(ofn->lpstrInitialDir),
                   title = Wide(ofn->lpstrTitle), defExt = Wide(ofn->lpstrDefExt);
    OPENFILENAMEW w{};
    w.lStructSize = sizeof w;
    w.hwndOwner = ofn->hwndOwner;
    w.hInstance = ofn->hInstance;
    w.lpstrFilter = ofn->lpstrFilter ? filter.c_str() : nullptr;
    w.nFilterIndex = ofn->nFilterIndex;
    w.lpstrInitialDir = ofn->lpstrInitialDir ? initialDir.c_str() : nullptr;
    w.lpstrTitle = ofn->lpstrTitle ? title.c_str() : nullptr;
    w.lpstrDefExt = ofn->lpstrDefExt ? defExt.c_str() : nullptr;
    w.Flags = ofn->Flags;
    w.lCustData = ofn->lCustData;
    std::u16string proposed = Wide(ofn->lpstrFile, ofn->nMaxFile);
    std::vector<std::u16string> files;
    DWORD filterIndex = 0;
    if (!Ask(kind, &w, proposed, &files, &filterIndex)) return FALSE;
    return Finish(ofn, files, filterIndex);
}

} // namespace

BOOL QtFileDialog(PLATFORM_COMMDLG* d) {
    auto* record = static_cast<OPENFILENAMEW*>(d->record);
    bool save = d->kind == PLATFORM_COMMDLG_SAVE;
    QFileDialog dialog(WidgetFromHwnd(d->owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (record->Flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((record->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
    if (save && !(record->Flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setWindowTitle(!d->title.empty() ? QString::fromStdU16String(d->title)
                          : save            ? QStringLiteral("Save As")
                                            : QStringLiteral("Open"));
    QStringList names;
    for (const PLATFORM_FILE_FILTER& f : d->filters) {
        QStringList patterns;
        for (const std::u16string& p : f.patterns)
            patterns << QString::fromStdU16String(p);
        // The details in brackets give Qt the patterns; the dialog shows the text alone.
        names << QString::fromStdU16String(f.text).trimmed() + QStringLiteral(" (") +
                     patterns.join(u' ') + u')';
    }
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        dialog.selectNameFilter(names[static_cast<int>(d->filterIndex ? d->filterIndex - 1 : 0)]);
    }
    if (!d->initialDir.empty()) dialog.setDirectory(QString::fromStdU16String(d->initialDir));
    if (!d->initialName.empty()) dialog.selectFile(QString::fromStdU16String(d->initialName));
    if (record->lpstrDefExt)
        dialog.setDefaultSuffix(QString::fromUtf16(record->lpstrDefExt).remove(u'.'));
    if (dialog.exec() != QDialog::Accepted) return FALSE;
    d->files.clear();
    for (const QString& f : dialog.selectedFiles())
        d->files.push_back(QDir::cleanPath(f).toStdU16String());
    int index = static_cast<int>(names.indexOf(dialog.selectedNameFilter()));
    if (index >= 0) d->filterIndex = static_cast<DWORD>(index + 1);
    return !d->files.empty();
}

} // namespace platform::user

using namespace platform::user;

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
    return FileDialogW(PLATFORM_COMMDLG_OPEN, ofn);
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) {
    return FileDialogW(PLATFORM_COMMDLG_SAVE, ofn);
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return FileDialogA(PLATFORM_COMMDLG_OPEN, ofn);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return FileDialogA(PLATFORM_COMMDLG_SAVE, ofn);
}
