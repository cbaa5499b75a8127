#include "core/view/find.h"

#include "core/document/doc.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/foundation/uitext.h"
#include "core/layout/chelement.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/motion.h"
#include "core/view/wordcase.h"

#include <string>

namespace {

constexpr WORD kFindBufferLength = 260;

// Selects from start to end: the active end at the start, the other end extended to the
// end; the caret shows and the view scrolls to it.
bool SelectMatch(DOC* doc, const CharCursor& start, const CharCursor& end) {
    ItemPlace from{start.Item(), start.offset};
    ItemPlace to{end.Item(), end.offset};
    if (from.item == nullptr || to.item == nullptr) return false;
    doc->SetRangeSelected(0);
    MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&from), 0, false);
    MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&to), 0, true);
    UndoLayout().refreshCaret(doc, true);
    doc->ScrollCaretIntoView();
    return true;
}

// Where a selection end stands in the stream. Edits leave the ends as kept records until
// the layout follows: the cursor is then found again from the record. An end with neither
// has no place (no item).
CharCursor PlaceOf(const DocPosition& end) {
    if (end.cursor.Item() != nullptr) return end.cursor;
    DocPosition placed = end;
    if (placed.HasRecord()) placed.SetFromRecord(placed.record);
    return placed.cursor;
}

// The text just before the cursor in its item is the given text.
bool FollowsText(const CharCursor& cursor, const std::u16string& text) {
    if (text.empty()) return true;
    const WCHAR* at = cursor.TextPtr();
    if (at == nullptr || cursor.offset < int32_t(text.size())) return false;
    return std::u16string_view(at - text.size(), text.size()) == text;
}

// The field element that holds an item of a form being filled in.
IXMLDOMNodePtr FieldOf(const CharCursor& at) {
    auto* item = static_cast<CHAROVERIDE*>(at.Item());
    CHAROVERIDE* owner = item != nullptr ? item->OwnerElement() : nullptr;
    return owner != nullptr ? owner->Node() : nullptr;
}

// A zero-terminated text of a record's buffer, read no further than its length.
std::u16string BufferText(const WCHAR* text, WORD length) {
    if (text == nullptr) return {};
    size_t n = 0;
    while (n < length && text[n] != 0)
        ++n;
    return std::u16string(text, n);
}

// A UI text used as a format with one text argument: its "%s" takes the argument (a text
// without one is shown as it is). Never cut, whatever the argument's length.
std::u16string FormatWithText(const WCHAR* format, const std::u16string& argument) {
    std::u16string text(format != nullptr ? format : u"");
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, argument);
    return text;
}

bool& MessageShowing() {
    static bool showing = false;
    return showing;
}

} // namespace

bool FindText(DOC* doc, const WCHAR* text, DWORD flags) {
    if (doc == nullptr) return false;
    SetSearchOptions(flags);
    SearchParams params;
    params.SetText(text != nullptr ? std::u16string_view(text) : LastSearchedText());
    if (params.text.empty()) return false;
    return FindNext(doc, params);
}

bool FindNext(DOC* doc, SearchParams& params) {
    if (doc == nullptr) return false;
    if (!params.text.empty()) LastSearchedText() = params.text;
    if (params.text.empty()) return false;
    const bool backward = (SearchOptions() & kSearchBackward) != 0;
    DocPosition& from = doc->HasTextSelection() && !backward ? doc->OtherPos() : doc->ActivePos();
    CharCursor startAt = PlaceOf(from);
    if (startAt.Item() == nullptr) startAt = StreamStartCursor(doc);
    SEARCHBUFF buffer(doc, startAt, params);
    bool found = false;
    while (buffer.NotDone()) {
        buffer.Reset();
        buffer.Fill();
        if (!buffer.NotDone()) break;
        buffer.Prepare();
        if ((found = buffer.Search())) break;
    }
    CharCursor start, end;
    if (!found || !buffer.GetMatchRange(start, end)) return false;
    if (doc->IsFlag20Set()) {
        EditServices().destroyFieldEditor(doc);
        EditServices().createFieldEditor(doc, FieldOf(start));
    }
    return SelectMatch(doc, start, end);
}

namespace {

// The selection's ends onto the range's cursors, without the layout: inside the group of a
// replace-all the layout follows the edits only when the group closes.
void SelectForEdit(DOC* doc, const CharCursor& start, const CharCursor& end) {
    DocPosition* ends[2] = {&doc->ActivePos(), &doc->OtherPos()};
    const CharCursor* places[2] = {&start, &end};
    for (int i = 0; i < 2; ++i) {
        ends[i]->Set(places[i]->Item(), places[i]->offset);
        ends[i]->ClearHit();
        ends[i]->placed = 0;
    }
    doc->SetRangeSelected(1);
    SetCaretAtStart(doc, false);
}

// Replaces the matches from the buffer's start on; answers the count.
int ReplaceMatches(DOC* doc, SEARCHBUFF& buffer, SearchParams& params, DWORD options) {
    const bool matchCase = (options & kSearchMatchCase) != 0;
    int count = 0;
    while (buffer.NotDone()) {
        buffer.Reset();
        buffer.Fill();
        if (!buffer.NotDone()) break;
        buffer.Prepare();
        CharCursor start, end;
        if (!buffer.Search() || !buffer.GetMatchRange(start, end)) continue;
        SelectForEdit(doc, start, end);
        const int pattern = WordCaseType(params.lastMatch);
        std::u16string replacement = params.replacement;
        if ((options & kSearchWordForms) != 0 && !params.lastMatch.empty())
            replacement =
                WordForms().replacement(buffer.Language(), params.lastMatch, params.replacement);
        if (!matchCase && !replacement.empty() && IsCharLowerW(replacement.front()))
            ApplyWordCase(pattern, replacement);
        if (!doc->DeleteSelection()) break;
        if (!replacement.empty()) doc->InsertText(replacement.c_str());
        ++count;
        // The walk goes on behind the inserted text; a caret without a place, or one that
        // does not stand right behind the replacement, would meet it again: the walk ends.
        const CharCursor caret = PlaceOf(doc->ActivePos());
        if (caret.Item() == nullptr || !FollowsText(caret, replacement)) break;
        buffer.Restart(caret);
    }
    return count;
}

} // namespace

int ReplaceMatchesFrom(DOC* doc, SearchParams& params, const CharCursor& from, DWORD options,
                       const char* undoName, bool caretReturns) {
    if (doc == nullptr || params.text.empty()) return 0;
    // Replacing runs forward from where it starts, whatever the last search's direction.
    const DWORD kept = SearchOptions();
    SetSearchOptions(options & ~kSearchBackward);
    PositionRecord caret;
    const bool returns = caretReturns && doc->ActivePos().cursor.Item() != nullptr;
    if (returns) caret = doc->ActivePos().ToRecordNearest();
    int count = 0;
    {
        // Joins the caller's group; alone, the replacements are still one undo step.
        UndoGroupScope group(doc, undoName, true);
        SEARCHBUFF buffer(doc, from.Item() != nullptr ? from : StreamStartCursor(doc), params);
        count = ReplaceMatches(doc, buffer, params, options);
    }
    SetSearchOptions(kept);
    if (returns) MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&caret), 0, false);
    return count;
}

int ReplaceAll(DOC* doc, SearchParams& params, bool showCount) {
    if (doc == nullptr || params.text.empty()) return 0;
    const bool keep = params.keepCaret != 0 && doc->ActivePos().cursor.Item() != nullptr;
    const int count =
        ReplaceMatchesFrom(doc, params, keep ? doc->ActivePos().cursor : StreamStartCursor(doc),
                           SearchOptions(), "FindReplaceAllUs", keep);
    if (count > 0 && showCount) {
        const std::u16string text = GetUIString("LHCS_RPLACE_COUNT") + DecimalText(count);
        MessageBoxW(doc->window, text.c_str(), GetUIString("APPLICATION_TITLE"), MB_OK);
    }
    return count;
}

FINDREPLACEW& FindReplaceBlock() {
    static WCHAR findWhat[kFindBufferLength] = {};
    static WCHAR replaceWith[kFindBufferLength] = {};
    static FINDREPLACEW block{
        sizeof(FINDREPLACEW), nullptr,           nullptr, FR_DOWN, findWhat, replaceWith,
        kFindBufferLength,    kFindBufferLength, 0,       nullptr, nullptr};
    return block;
}

HWND& FindDialogWindow() {
    static HWND dialog = nullptr;
    return dialog;
}

int FindAgainOrReport(DOC* doc, const FINDREPLACEW* block) {
    if (MessageShowing()) return 1;
    if (block == nullptr) block = &FindReplaceBlock();
    DWORD options = 0;
    if (block->Flags & FR_MATCHCASE) options |= kSearchMatchCase;
    if (block->Flags & FR_WHOLEWORD) options |= kSearchWholeWord;
    if (!(block->Flags & FR_DOWN)) options |= kSearchBackward;
    const std::u16string text = BufferText(block->lpstrFindWhat, block->wFindWhatLen);
    if (FindText(doc, text.c_str(), options)) return 1;
    const std::u16string message = FormatWithText(GetUIString("LM_textNotFound"), text);
    HWND owner = FindDialogWindow();
    if (!IsWindow(owner))
        owner = doc != nullptr && doc->viewWindow != nullptr ? doc->viewWindow->hwnd : nullptr;
    MessageShowing() = true;
    const int answer = MessageBoxW(owner, message.c_str(), GetUIString("LM_textNotFound_Title"),
                                   MB_OK | MB_TASKMODAL);
    MessageShowing() = false;
    return answer;
}

LRESULT FindReplaceNotify(DOC* doc, const FINDREPLACEW* block) {
    if (doc == nullptr || block == nullptr) return 0;
    const std::u16string findWhat = BufferText(block->lpstrFindWhat, block->wFindWhatLen);
    const std::u16string replaceWith = BufferText(block->lpstrReplaceWith, block->wReplaceWithLen);
    if (block->Flags & FR_REPLACEALL) {
        UndoGroupScope group(doc, "FindReplaceAllUs", true);
        SearchParams params;
        params.SetText(findWhat);
        params.SetReplacement(replaceWith);
        SearchParams::SetOption0((block->Flags & FR_MATCHCASE) != 0);
        SearchParams::SetOption1((block->Flags & FR_WHOLEWORD) != 0);
        ReplaceAll(doc, params, true);
        return 0;
    }
    if (block->Flags & FR_REPLACE) {
        if (doc->HasTextSelection() && !findWhat.empty() &&
            RangeText(doc, doc->ActivePos().cursor, doc->OtherPos().cursor) == findWhat) {
            UndoGroupScope group(doc, "FindReplaceUs", true);
            ExecuteViewCommand(doc, VCMD_REPLACESEL, reinterpret_cast<LPARAM>(replaceWith.c_str()));
        }
        FindAgainOrReport(doc, block);
        return 1;
    }
    if (block->Flags & FR_FINDNEXT) {
        FindAgainOrReport(doc, block);
        return 1;
    }
    // The dialog closes itself: its handle is not kept.
    if (block->Flags & FR_DIALOGTERM) FindDialogWindow() = nullptr;
    return 0;
}
