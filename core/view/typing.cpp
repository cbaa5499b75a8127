// DOC::ExecuteEditCommand: the editing half of the view commands. A command first makes
// sure the layout reaches the place it acts on and that no mouse drag is being tracked,
// then decides where it applies (the caret, the selection, the neighbouring text) and
// whether it may, and leaves the recording to the document's editing primitives.
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/view/motion.h"
#include "core/view/selection.h"
#include "core/view/tooltip.h"
#include "core/view/typing.h"
#include "platform/com/automation.h"
#include "platform/win32/kernel.h"
#include "platform/win32/nls.h"
#include "platform/win32/user.h"

namespace {

constexpr UINT kBeepRefused = 0xFFFFFFFF;
constexpr LANGID kLanguageNone = 0x0400;
constexpr WCHAR kNoBreakSpace = 0x00A0;
constexpr WCHAR kQuotationMark = u'"';
constexpr int32_t kLinefeedPreserve = 1;

CHAROVERIDE* ItemOf(const DocPosition& end) {
    return static_cast<CHAROVERIDE*>(end.cursor.Item());
}

// One end takes the other's place: the cursor and the kept record.
void CopyEnd(DocPosition& to, const DocPosition& from) {
    to.Assign(from);
    to.record = from.record;
    to.hasRecord = from.hasRecord;
    to.placed = 0;
}

void Unplace(DocPosition& end) {
    end.placed = 0;
    end.hasRecord = 0;
}

// The end's run is looked up again for the place it now names.
void MapToRun(DOC* doc, DocPosition& end) {
    LayoutPosition run;
    PositionToRun(doc, end.cursor, run, false);
}

// The current mode hears that an edit starts: it stops drawing for the view while the
// document changes.
void NotifyModeOfEdit(DOC* doc) {
    if (SELOBJ* mode = doc->CurrentMode())
        if (doc->viewWindow != nullptr) CaretHooks().attachView(doc, mode, doc->viewWindow, false);
}

// ----- characters XML can hold

bool IsHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(WCHAR c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// Characters a saved form cannot hold: the C0 controls but tab, line feed and carriage
// return, and the two non-characters at the end of the plane.
bool IsForbidden(WCHAR c) {
    return (c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF;
}

// ----- the element menu

std::u16string PlainElementMenu(DOC*, IXMLDOMNode*, bool) {
    return {}; // no schema offers anything here
}

ElementMenuChooser& MenuChooser() {
    static ElementMenuChooser chooser = PlainElementMenu;
    return chooser;
}

// ----- the commands

class EditCommand {
public:
    explicit EditCommand(DOC* doc) : doc_(doc) {}

    bool Run(WORD code, LPARAM argument) {
        switch (code) {
        case kEditTypeChar:
            TypeChar(WCHAR(argument));
            return true;
        case kEditEnter:
        case kEditEnterAlt:
            Enter();
            return true;
        case kEditDelete:
            Delete();
            return true;
        case kEditBackspace:
            Backspace();
            return true;
        case kEditDeleteWordRight:
        case kEditDeleteWordLeft:
            DeleteWord(code == kEditDeleteWordRight);
            return true;
        case kEditReplaceSelection:
            Replace(reinterpret_cast<const WCHAR*>(argument));
            return true;
        case kEditTimeStamp:
            TimeStamp();
            return true;
        default:
            return true; // line break, escape and the spare codes do nothing
        }
    }

private:
    DocPosition& Active() { return doc_->ActivePos(); }
    DocPosition& Other() { return doc_->OtherPos(); }

    void TypeChar(WCHAR c) {
        if (c == u' ' && GetKeyState(VK_CONTROL) < 0) c = kNoBreakSpace;
        // A surrogate pair arrives as two characters: the high half waits for the low one,
        // and a half without its partner is never put into the form.
        WCHAR& pending = doc_->pendingHighSurrogate;
        if (IsHighSurrogate(c)) {
            pending = c;
            return;
        }
        const WCHAR high = pending;
        pending = 0;
        if (IsLowSurrogate(c) && high == 0) return;
        if (IsForbidden(c)) return;
        UndoGroupScope group(doc_, "InsertCharundostring", false);
        if (high != 0 && IsLowSurrogate(c)) {
            if (InsertTyped(high)) InsertTyped(c);
            return;
        }
        InsertTyped(c);
    }

    // The typed-character path from its undo group on. False when nothing went in.
    bool InsertTyped(WCHAR c) {
        UndoGroupScope group(doc_, "InsertCharundostring", false);
        if (doc_->HasTextSelection()) {
            doc_->DeleteSelection();
            if (doc_->HasTextSelection()) {
                CopyEnd(Other(), Active());
                doc_->SetRangeSelected(0);
            }
        }
        if (doc_->CanTypeAtCaret()) {
            UndoLayout().validatePositions(doc_);
        } else if (doc_->CaretElementHasKind()) {
            const WCHAR text[2] = {c, 0};
            return doc_->InsertNewElement(text, nullptr);
        } else if (!PositionIsEditable(doc_, Active())) {
            MessageBeep(kBeepRefused);
            return false;
        }
        Active().placed = 0;
        if (doc_->IsOverwriteMode()) Overwrite();
        if (c == kQuotationMark) {
            const LANGID language = LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)));
            if (language != kLanguageNone)
                c = TypographicQuote(language, PrecededBySpace(doc_, Active().cursor) ||
                                                   AtBlockStart(doc_, Active().cursor));
        }
        return doc_->InsertTypedChar(c);
    }

    // The character under the caret goes (none at the end of a run).
    void Overwrite() {
        CHAROVERIDE* item = ItemOf(Active());
        if (!CursorOnText(Active().cursor) || Active().cursor.offset >= item->DisplayLength(doc_))
            return;
        CopyEnd(Other(), Active());
        Other().cursor.Set(item, Active().cursor.offset + 1);
        Unplace(Other());
        doc_->DeleteSelection();
    }

    void Enter() {
        const PositionRecord record = EditServices().recordInside(doc_, Active());
        IXMLDOMNodePtr node = SelectRecordElement(doc_, record);
        if (!node) return;
        // The host may handle Enter itself: its no ends the command.
        const STRHANDLE xpath = GetNodeXPath(node);
        if (!doc_->FireEventTyped(kEventKeyReturn, 0, xpath.Text())) return;
        const std::u16string name =
            MenuChooser()(doc_, node, record.kind == PositionRecord::kAfter);
        if (!name.empty()) {
            doc_->InsertNewElement(doc_->HasTextSelection() ? nullptr : u"", name.c_str());
            return;
        }
        CHELEMENT* element = NodeLayoutElement(doc_, node);
        if (element == nullptr) return;
        CharProps format;
        element->GetCharFormat(format, doc_);
        if (format.Get(kCharLinefeed) == kLinefeedPreserve) {
            UndoGroupScope group(doc_, "InsertCharundostring", false);
            InsertTyped(u'\n');
        }
    }

    void Delete() {
        if (!doc_->HasTextSelection()) {
            MoveToNextItemStartInBlock(doc_, Active());
            CHAROVERIDE* item = ItemOf(Active());
            if (item != nullptr && item->IsElementEnd()) {
                MessageBeep(kBeepRefused);
                return;
            }
            CopyEnd(Other(), Active());
            int kind = kStepEnd;
            StepPosition(doc_, Other(), STEP_FORWARDITEM, &kind, false);
            Unplace(Other());
            doc_->NormalizeDeleteRange();
            if (kind == kStepEnd || MoreThanOneApart(Active(), Other())) {
                CopyEnd(Other(), Active());
                return;
            }
        }
        UndoGroupScope group(doc_, "Deleteundostring", true);
        doc_->DeleteSelection();
    }

    static bool MoreThanOneApart(const DocPosition& first, const DocPosition& second) {
        CHAROVERIDE* a = ItemOf(first);
        CHAROVERIDE* b = ItemOf(second);
        // Order numbers leave gaps: "one apart" is the next item of the chain.
        return a == nullptr || b == nullptr || a->Chain() != b->Chain() ||
               (ItemPrecedes(a, b) && a->Next() != b);
    }

    void Backspace() {
        if (doc_->HasTextSelection()) {
            doc_->DeleteSelection();
            return;
        }
        if (doc_->IsFlag20Set()) {
            MoveToPrevItemEndInBlock(doc_, Active());
            auto* item = ItemOf(Active());
            if (item == nullptr || !item->IsTextItem()) return;
            auto* run = static_cast<CHTEXT*>(item);
            if (!(run->RunFlags() & kRunFieldText) || run->ShowsPlaceholder() ||
                Active().cursor.offset < 1)
                return;
            CopyEnd(Other(), Active());
            Active().cursor.Set(item, Active().cursor.offset - 1);
            Unplace(Active());
            MapToRun(doc_, Active());
            doc_->DeleteSelection();
            return;
        }
        if (!CursorCanBackspace(doc_, Active())) return;
        MoveToPrevItemEndInBlock(doc_, Active());
        CopyEnd(Other(), Active());
        int kind = kStepEnd;
        StepPosition(doc_, Active(), STEP_BACKITEM, &kind, false);
        if (kind == kStepEnd) return;
        Unplace(Active());
        MapToRun(doc_, Active());
        doc_->NormalizeDeleteRange();
        CHAROVERIDE* a = ItemOf(Active());
        CHAROVERIDE* b = ItemOf(Other());
        if (MoreThanOneApart(Active(), Other()) || a->OwnerElement() != b->OwnerElement()) {
            CopyEnd(Active(), Other());
            return;
        }
        doc_->DeleteSelection();
    }

    void DeleteWord(bool right) {
        if (doc_->HasTextSelection()) {
            doc_->DeleteSelection();
            return;
        }
        if (right) {
            CopyEnd(Other(), Active());
            StepPosition(doc_, Other(), STEP_WORDRIGHT, nullptr, false);
            Unplace(Other());
            doc_->DeleteSelection();
            return;
        }
        DocPosition copy;
        CopyEnd(copy, Active());
        StepPosition(doc_, copy, STEP_WORDLEFT, nullptr, false);
        if (EditServices().sameSpot(doc_, copy, Active())) return;
        CopyEnd(Other(), Active());
        CopyEnd(Active(), copy);
        Unplace(Active());
        doc_->DeleteSelection();
    }

    void Replace(const WCHAR* text) {
        if (text == nullptr) text = u"";
        // Where the selection begins, counted from before it: deleting what follows leaves
        // that count as it is. Found again from the shortened run, the place would land
        // after a blank the display now drops at a line start, and the new text would go
        // in behind that blank.
        PositionRecord start;
        if (doc_->HasTextSelection()) {
            DocPosition& first = Other().PrecedesPosition(Active()) ? Other() : Active();
            start = first.ToRecordNearest();
            if (start.kind > PositionRecord::kInside) start = PositionRecord();
            if (!doc_->DeleteSelection()) start = PositionRecord();
        }
        if (doc_->CanTypeAtCaret()) {
            UndoLayout().validatePositions(doc_);
        } else if (doc_->CaretElementHasKind()) {
            doc_->InsertNewElement(text, nullptr);
            return;
        }
        Active().placed = 0;
        if (!start.IsEmpty()) {
            Active().record = start;
            Active().hasRecord = 1;
        }
        doc_->InsertText(text);
    }

    void TimeStamp() {
        // One insertion, undone as one step: the command opens the group its text needs.
        UndoGroupScope group(doc_, "InsertTextUs", true);
        if (doc_->HasTextSelection()) doc_->DeleteSelection();
        FILETIME now{};
        if (FAILED(CoFileTimeNow(&now))) return;
        const std::u16string text = TimeStampText(now);
        Active().placed = 0;
        doc_->InsertText(text.c_str());
    }

    DOC* doc_;
};

} // namespace

ElementMenuChooser SetElementMenuChooser(ElementMenuChooser chooser) {
    ElementMenuChooser previous = MenuChooser();
    MenuChooser() = chooser ? std::move(chooser) : ElementMenuChooser(PlainElementMenu);
    return previous;
}

WCHAR TypographicQuote(LANGID language, bool opening) {
    switch (language) {
    case 0x0409: // English (United States)
    case 0x0809: // English (United Kingdom)
        return opening ? 0x201C : 0x201D;
    case 0x0405: // Czech
    case 0x0407: // German (Germany)
        return opening ? 0x201E : 0x201C;
    default:
        return kQuotationMark;
    }
}

std::u16string TimeStampText(const FILETIME& moment) {
    // The moment in the user's time zone: the zone's present offset from UTC, to the minute.
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    FILETIME utcFile{}, localFile{};
    SystemTimeToFileTime(&utc, &utcFile);
    SystemTimeToFileTime(&local, &localFile);
    const auto ticks = [](const FILETIME& f) {
        return int64_t((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    constexpr int64_t kMinute = 600000000;
    const int64_t offset = ticks(localFile) - ticks(utcFile);
    const int64_t rounded =
        (offset >= 0 ? offset + kMinute / 2 : offset - kMinute / 2) / kMinute * kMinute;
    const uint64_t shifted = uint64_t(ticks(moment) + rounded);
    const FILETIME shown{DWORD(shifted & 0xFFFFFFFF), DWORD(shifted >> 32)};
    SYSTEMTIME time{};
    if (!FileTimeToSystemTime(&shown, &time)) return {};
    WCHAR date[80] = {0}, clock[80] = {0};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 80);
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, 80);
    return std::u16string(date) + u" " + clock;
}

bool DOC::ExecuteEditCommand(WORD code, LPARAM argument, bool commandPath) {
    DocPosition& active = ActivePos();
    if (FirstPage() == nullptr && !active.placed) {
        MessageBeep(MB_OK);
        return false;
    }
    // The layout reaches the end the command starts from.
    const bool fromOther =
        commandPath || (code != kEditTypeChar && CanTypeAtCaret()) || HasTextSelection();
    FormatUntilItem(fromOther ? &OtherPos() : &active);
    if (ViewButtonHeld()) {
        MessageBeep(MB_OK);
        return false;
    }
    NotifyModeOfEdit(this);
    // The deleting commands take the active end as the range's start: a selection made
    // backwards has its ends put in that order first.
    if (HasTextSelection()) SwapSelectionEnds(this);
    return EditCommand(this).Run(code, argument);
}

void DOC::SetEditState(bool on) {
    SetSecondFlag(kDocFormFilling, on);
    // The mode stack starts again with the default mode of the new state; a field editor
    // lives in its mode and goes with it.
    CaretHooks().resetModeStack(this);
    ReloadDataModelIfAny();
}
