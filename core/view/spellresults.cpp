// The document's spelling results: the locked list between the spelling thread and the UI
// thread, the frame's handler that stores a result in its run, and checking every run of
// a document again.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/positions.h"
#include "core/layout/viewwindow.h"
#include "core/view/spelling.h"

// Passes results through a linked chain under one lock: Push fills the empty node at the end and
// hangs a new one behind it, while Pop and Clear unlink from the front until first_ meets last_.
// ReceiveSpellResult takes at most one current result per call and turns its absolute offsets into
// gaps before the run stores them. RecheckAllSpelling empties the list before it walks the runs,
// so that older answers cannot land on them.
SpellResults::SpellResults() {
    first_ = last_ = new Node;
}

// Runs to null and not to last_, so the empty end node is freed too. No lock is taken: the
// document and the requests share ownership, so nobody else holds the list by now.
SpellResults::~SpellResults() {
    while (first_ != nullptr) {
        Node* next = first_->next;
        delete first_;
        first_ = next;
    }
}

void SpellResults::Push(DWORD runIdentity, DWORD stamp, DWORD generation,
                        std::vector<SpellRange> ranges) {
    // Allocated before the chain is touched, so a failed allocation leaves the list as it was.
    auto* empty = new Node;
    LockGuard guard(lock_);
    last_->run = runIdentity;
    last_->stamp = stamp;
    last_->generation = generation;
    last_->ranges = std::move(ranges);
    last_->next = empty;
    last_ = empty;
}

SpellResults::Taken SpellResults::Pop(DOC* doc) {
    Taken taken;
    LockGuard guard(lock_);
    while (first_ != last_) {
        Node* node = first_;
        first_ = node->next;
        CHAROVERIDE* item = ItemFromIdentity(doc, node->run);
        CHTEXT* run = item != nullptr && item->IsTextItem() ? static_cast<CHTEXT*>(item) : nullptr;
        // A request queued at generation 4 but pushed after Clear has moved on to 5 fails here,
        // even if the run's stamp still matches.
        const bool current = run != nullptr && run->IsAlive() && run->GetState() == node->stamp &&
                             node->generation == generation_;
        if (current) {
            taken.run = run;
            taken.ranges = std::move(node->ranges);
        }
        delete node;
        if (current) break;
    }
    return taken;
}

void SpellResults::Clear() {
    LockGuard guard(lock_);
    ++generation_;
    while (first_ != last_) {
        Node* node = first_;
        first_ = node->next;
        delete node;
    }
}

DWORD SpellResults::Generation() {
    LockGuard guard(lock_);
    return generation_;
}

bool SpellResults::IsEmpty() {
    LockGuard guard(lock_);
    return first_ == last_;
}

namespace {

// The ranges as the run keeps them (each after the end of the one before), as far as
// they lie in the run's text and fit its 16-bit fields.
std::vector<MISSPELLED> RelativeRanges(const std::vector<SpellRange>& ranges, DWORD textLength) {
    std::vector<MISSPELLED> out;
    DWORD end = 0;
    for (const SpellRange& range : ranges) {
        if (range.offset < end || range.length == 0) continue;
        // Ranges {3, 4} and {10, 2} give gaps 3 and 3: the first ends at 7, and 10 - 7 = 3.
        const DWORD gap = range.offset - end;
        if (gap > 0xFFFF || range.length > 0xFFFF || range.offset + range.length > textLength)
            break;
        out.push_back(MISSPELLED{WORD(gap), WORD(range.length)});
        end = range.offset + range.length;
    }
    return out;
}

void RepaintIfShown(DOC* doc, CHTEXT* run) {
    ViewWindow* view = doc->viewWindow;
    if (view == nullptr || view->hwnd == nullptr) return;
    if (view->ShowsBlock(RunShowing(doc, run))) InvalidateRect(view->hwnd, nullptr, FALSE);
}

} // namespace

void ReceiveSpellResult(DOC* doc) {
    if (doc == nullptr || !doc->spellResults) return;
    SpellResults::Taken taken = doc->spellResults->Pop(doc);
    // The result has already left the list, so with the option off it is lost, not kept for later.
    if (taken.run == nullptr || !doc->HasOption4()) return;
    CHTEXT* run = taken.run;
    std::vector<MISSPELLED> ranges = RelativeRanges(taken.ranges, run->Buffer().Length());
    if (!ranges.empty()) {
        run->SetMisspelled(ranges.data(), WORD(ranges.size()));
        RepaintIfShown(doc, run);
    } else if (run->MisspelledCount() != 0) {
        // An empty result wipes the marks of an earlier check; a run without marks needs no
        // repaint.
        run->ClearMisspelled();
        RepaintIfShown(doc, run);
    }
}

void DOC::RecheckAllSpelling() {
    if (spellResults) spellResults->Clear();
    // The query below names the fo prefix, so it needs a binding for it.
    if (!dom || LookupPrefixUri(u"fo").length() == 0) return;
    for (const IXMLDOMNodePtr& node : SelectAll(dom, u"//fo:static-content|//fo:flow")) {
        CHELEMENT* element = NodeLayoutElement(this, node);
        if (element == nullptr) continue;
        CHAROVERIDE* end = element->EndItem();
        for (LLITEM* at = element; at != nullptr; at = at->Next()) {
            auto* item = static_cast<CHAROVERIDE*>(at);
            if (item->IsTextItem()) {
                auto* run = static_cast<CHTEXT*>(item);
                run->ClearSpellQueued();
                run->ClearMisspelled();
                run->DisplayText(this);
            }
            // Tested after the item is handled, so that the end item itself is included.
            if (item == end) break;
        }
    }
}
