/*
 * Tests undo and redo by running editing commands on a form and comparing canonical XML texts. An
 * EditStep holds raw numbers, drawn from a seed or read from bytes, and ApplyStep turns them into
 * an element, a place and a command only when the step runs, so a step still means something after
 * earlier ones have changed the DOM. CheckUndoRedo opens a fresh OracleDocument, clears its
 * history, records the starting XML, applies the steps and hands over to UndoToStartAndRedo.
 * ShortestFailing repeats that whole check on ever smaller parts of a failing sequence.
 * GeneratedForm supplies small forms as input.
 */
#include "core/document/tests/undo_oracle.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/tests/canonicalxml.h"
#include "core/document/tests/fixedwidths.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/foundation/namespaces.h"
#include "core/interaction/datasource.h"
#include "core/layout/doclayout.h"
#include "platform/win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Converts in two passes: the first call only measures, the second fills a buffer of that size.
// The length is passed explicitly, so no terminating zero is counted. Empty text returns early
// because the API rejects a length of zero, and a failed measurement yields an empty string.
std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// A small, fixed generator: the same seed gives the same sequence everywhere.
struct SplitMix {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives a number from 0 to n - 1, so Below(6) gives 0 to 5. With n zero it returns 0 without
    // advancing the state.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(Next() % n); }
};

// The table is indexed by the enum's value, so its order must follow EditKind exactly. A kind
// inserted in the enum without a name at the same place here would mislabel the ones after it. A
// value past the table, such as kCount, gives "?".
const char* KindName(EditKind kind) {
    static const char* const names[] = {
        "type",         "insertText",      "newText",     "newElement",     "paste",
        "snippet",      "rename",          "split",       "exempt",         "removeTags",
        "deleteRange",  "deleteNode",      "replaceText", "replaceContent", "setAttribute",
        "cleanElement", "cleanAttributes", "frame",       "table",          "undo",
        "redo"};
    const size_t index = size_t(kind);
    return index < sizeof(names) / sizeof(names[0]) ? names[index] : "?";
}

// The elements commands work on: those of the form's body (its flow, or the root's
// descendants in a form without one), in document order.
std::vector<IXMLDOMNodePtr> Candidates(DOC* doc) {
    // Matching on local-name() finds the flow whatever prefix the form uses. The flow itself is
    // not a candidate, only what lies below it, just as the fallback leaves out the root.
    std::vector<IXMLDOMNodePtr> elements = SelectAll(doc->dom, u"//*[local-name()='flow']//*");
    if (elements.empty()) elements = SelectAll(doc->dom, u"/*//*");
    return elements;
}

// The prefix new elements are named with: the root's own.
std::u16string NameFor(DOC* doc, const WCHAR* local) {
    // A root named "fo:root" has its colon at 2, so the first three characters "fo:" are put
    // before the local name, giving "fo:block". A root without a prefix gives plain "block".
    const std::u16string root = NodeName(DocumentElement(doc->dom));
    const size_t colon = root.find(u':');
    return (colon == std::u16string::npos ? std::u16string() : root.substr(0, colon + 1)) + local;
}

// One end of the selection at a record: on the laid-out items when there are any, else
// kept as the record.
void PlaceEnd(DOC* doc, DocPosition& end, const PositionRecord& record) {
    end.cursor.document = doc;
    // SetFromRecord is tried only when there is a stream root. If it fails, control falls through
    // and the end is kept as a record, as for a document without layout.
    if (doc->StreamRoot() != nullptr && end.SetFromRecord(record)) return;
    // Clearing the item keeps the end from still pointing at the place it had before this call.
    end.cursor.SetItem(doc, nullptr);
    end.record = record;
    end.hasRecord = 1;
}

// Where two canonical texts part: a stretch of each around the first difference.
std::string Difference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    // Shows up to 120 characters before the difference and the rest of the 300 from it on: a
    // difference at 200 prints from 80. Since the scan stops at the end of the shorter text, the
    // start lies within both and substr cannot throw.
    const size_t from = at > 120 ? at - 120 : 0;
    return "\n  expected: ..." + expected.substr(from, 300) + "\n  actual:   ..." +
           actual.substr(from, 300);
}

// What a step's target resolves to: the node for commands that take one, and the path and length
// for those that work on a position or range.
struct Target {
    IXMLDOMNodePtr node;
    std::u16string xpath;
    int32_t length = 0; // characters of its text
};

} // namespace

// ----- texts of steps and sequences

std::string StepText(const EditStep& step) {
    std::string text = KindName(step.kind);
    // Undo and redo use neither an element nor a place, so their name is the whole text.
    if (step.kind == EditKind::kUndo || step.kind == EditKind::kRedo) return text;
    text += "(e" + std::to_string(step.target);
    // The raw numbers are printed, before any modulo, so a printed step can be typed back as an
    // EditStep. A rename with target 5, place 7 and variant 1 reads "rename(e5@7,v1)"; variant 0
    // is left out.
    text += step.keepCaret ? "@caret" : "@" + std::to_string(step.at);
    if (step.variant != 0) text += ",v" + std::to_string(step.variant);
    return text + ")";
}

std::string SequenceText(const std::vector<EditStep>& steps) {
    std::string text;
    for (const EditStep& step : steps)
        text += (text.empty() ? "" : " ") + StepText(step);
    return text;
}

// The five draws for a step are taken in a fixed order. Reordering them, changing a range or
// adding an EditKind gives other sequences for the same seeds, so a seed noted from a failure
// would no longer reproduce it.
std::vector<EditStep> RandomSteps(uint64_t seed, size_t count) {
    SplitMix random{seed};
    std::vector<EditStep> steps(count);
    for (EditStep& step : steps) {
        step.kind = EditKind(random.Below(uint32_t(EditKind::kCount)));
        step.target = random.Below(64);
        step.at = random.Below(32);
        step.variant = random.Below(6);
        step.keepCaret = random.Below(8) == 0;
    }
    return steps;
}

// Leftover bytes that do not fill a step are ignored: 12 bytes give two steps. No input is
// rejected, since each byte is reduced to a usable value.
std::vector<EditStep> StepsFromBytes(const uint8_t* data, size_t size) {
    std::vector<EditStep> steps;
    for (size_t i = 0; i + 5 <= size; i += 5) {
        EditStep step;
        // A byte of 45 with 21 kinds gives 3, which is kNewElement.
        step.kind = EditKind(data[i] % uint8_t(EditKind::kCount));
        step.target = data[i + 1];
        step.at = data[i + 2];
        step.variant = data[i + 3] % 6;
        // True when the low three bits are zero, which is one byte value in eight, the same share
        // as in RandomSteps.
        step.keepCaret = (data[i + 4] & 7) == 0;
        steps.push_back(step);
    }
    return steps;
}

// ----- the document

struct OracleDocument::Parts {
    // The layout holds a plain pointer to this measurer, so it has to live as long as the document
    // does.
    FixedMeasurer widths;
    DOC* doc = nullptr;
};

OracleDocument::OracleDocument(const std::u16string& xml, bool layout) : parts_(new Parts) {
    // Without owner every option is absent: the form is laid out at once, not in steps.
    DOC* doc = new DOC(nullptr);
    parts_->doc = doc;
    if (layout) {
        // The measurer must be in place before loading, because loading already lays out the form.
        LayoutOf(doc).measurer = &parts_->widths;
        loaded_ = doc->LoadDocument(_variant_t(xml.c_str()));
    } else {
        doc->dom = NewSeparateDom();
        loaded_ = doc->dom && LoadSeparateDom(doc->dom, xml.c_str());
        if (loaded_) doc->SetStandardNamespaces();
    }
}

OracleDocument::~OracleDocument() {
    // This runs before the parts_ member is destroyed, so the measurer still exists while the
    // document is torn down.
    delete parts_->doc;
}

DOC* OracleDocument::Doc() const {
    return parts_->doc;
}

// ----- canonical XML

std::string CanonicalXml(IXMLDOMNode* dom) {
    return CanonicalFormXml(dom);
}

std::string CanonicalXml(DOC* doc) {
    // Taking the canonical text of a laid-out document can thus change its DOM. Without this step,
    // typed text not yet written back would be absent from the comparison.
    if (doc->StreamRoot() != nullptr) doc->SyncTextToDom();
    return CanonicalXml(IXMLDOMNodePtr(doc->dom));
}

// ----- one command

bool PastePayload(DOC* doc, const std::u16string& payload) {
    // Room for the terminating zero is included: two characters take (2 + 1) * 2 = 6 bytes.
    const SIZE_T bytes = (payload.size() + 1) * sizeof(WCHAR);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) return false;
    std::memcpy(GlobalLock(block), payload.c_str(), bytes);
    GlobalUnlock(block);
    auto* source = new CDataSource(block);
    // Our own reference keeps the source alive across PasteXml, whatever references the paste
    // takes and drops.
    source->AddRef();
    const bool done = doc->PasteXml(source, false);
    source->Release();
    return done;
}

// Resolves the element, puts the caret in place unless the step keeps it, then runs the command.
// The answers of the editing commands are not looked at, so a command that declines still counts
// as applied; only undo and redo can make this return false.
bool ApplyStep(DOC* doc, const EditStep& step, std::string* failure) {
    if (step.kind == EditKind::kUndo || step.kind == EditKind::kRedo) {
        const bool undo = step.kind == EditKind::kUndo;
        // With nothing to undo or redo the step does nothing and succeeds, which lets random
        // sequences contain undo at any point.
        if (!(undo ? doc->CanUndo() : doc->CanRedo())) return true;
        if (undo ? doc->Undo() : doc->Redo()) return true;
        if (failure != nullptr) *failure = undo ? "undo refused" : "redo refused";
        return false;
    }
    const std::vector<IXMLDOMNodePtr> elements = Candidates(doc);
    // Also keeps the modulo below from dividing by zero once earlier steps have deleted every
    // element.
    if (elements.empty()) return true;
    Target t;
    t.node = elements[step.target % elements.size()];
    t.xpath = GetNodeXPath(t.node).Text();
    t.length = int32_t(NodeText(t.node).size());
    // The place runs from 0 to the length inclusive, so the end of the text can be reached: length
    // 5 and at 13 give 13 % 6 = 1. An empty element gives 0.
    const int32_t at = int32_t(step.at % uint32_t(t.length + 1));
    if (!step.keepCaret) {
        // Typing with a variant from 3 on finds its place counted back from the element's
        // end, as a caret at the end of an element keeps it.
        const bool fromEnd = step.kind == EditKind::kType && step.variant >= 3;
        // With length 5, place 1 and variant 4 the record holds 4 counted from the end, the same
        // spot as 1 from the start.
        PlaceEnd(doc, doc->ActivePos(),
                 MakePosition(t.xpath.c_str(), fromEnd ? t.length - at : at, fromEnd ? 3 : 1));
        // Leaves a bare caret; cases that need a range set the other end and select again. A step
        // that keeps the caret skips this, so a selection left by the previous command stays in
        // force.
        doc->SetRangeSelected(0);
    }
    const uint32_t v = step.variant;
    IXMLDOMElementPtr element(t.node);
    switch (step.kind) {
    case EditKind::kType: {
        // Types one to three characters: variant 0 gives "x", 1 gives "xy" and 2 gives "xyz"; 3 to
        // 5 repeat these.
        const std::u16string typed = std::u16string(u"xyz").substr(0, 1 + v % 3);
        for (WCHAR c : typed) {
            UndoGroupScope scope(doc, "InsertCharundostring", false);
            doc->InsertTypedChar(c);
        }
        break;
    }
    case EditKind::kInsertText: {
        UndoGroupScope scope(doc, "InsertTextUs", true);
        doc->InsertText(v % 2 ? u"inserted" : u" t ");
        break;
    }
    case EditKind::kNewText:
        doc->InsertNewElement(u"new text", nullptr);
        break;
    case EditKind::kNewElement: {
        // Variants 2 and 5 come here. With length 5 and place 1 the other end goes to 3, so the
        // new element is asked for around two characters.
        if (v % 3 == 2 && t.length > 0) { // around a range of the element's text
            const int32_t from = std::min(at, t.length - 1);
            PlaceEnd(doc, doc->OtherPos(),
                     MakePosition(t.xpath.c_str(), std::min(t.length, from + 2), 1));
            doc->SetRangeSelected(1);
        }
        doc->InsertNewElement(u"new", NameFor(doc, v % 2 ? u"inline" : u"block").c_str());
        break;
    }
    case EditKind::kPaste: {
        // The payload is parsed apart from the form, so its markup has to declare the root's
        // namespace itself: as xmlns:fo for the prefix "fo:", or as a default xmlns when the root
        // has none.
        const std::u16string uri = NodeNamespaceUri(DocumentElement(doc->dom));
        const std::u16string prefix = NameFor(doc, u"");
        const std::u16string declaration =
            prefix.empty() ? u" xmlns='" + uri + u"'"
                           : u" xmlns:" + prefix.substr(0, prefix.size() - 1) + u"='" + uri + u"'";
        // Three kinds of input: enveloped text, enveloped text with an inline element, and bare
        // text that is not well-formed XML.
        const std::u16string payloads[] = {
            u"<clpb>pasted</clpb>",
            u"<clpb>p <" + prefix + u"inline" + declaration + u">q</" + prefix +
                u"inline> r</clpb>",
            u"plain & <text",
        };
        PastePayload(doc, payloads[v % 3]);
        break;
    }
    case EditKind::kSnippet: {
        static const int templates[] = {3, 6, 9, 21, 0, 10};
        const std::u16string snippet = doc->FillElementTemplate(templates[v % 6], {u"v1", u"v2"});
        // A template that yields nothing is skipped. Otherwise the position passed along names the
        // element whose sel attribute is 'caret'.
        if (!snippet.empty())
            doc->InsertElement(snippet.c_str(), MakePosition(u"//*[@sel='caret']", 0, 1));
        break;
    }
    case EditKind::kRename:
        // The new name does not depend on the current one, so renaming an element to the name it
        // already has is covered too.
        doc->RenameElement(t.node, STRHANDLE(NameFor(doc, v % 2 ? u"inline" : u"block").c_str()));
        break;
    case EditKind::kSplit:
        // Takes no node: it works from the caret placed above, or from the one the previous
        // command left.
        doc->SplitElement();
        break;
    case EditKind::kExempt:
        // The other end is placed 1 to 6 characters on, cut at the end of the text: length 10,
        // place 3 and variant 2 select 3 to 6. For an element without text no range is set, yet
        // the command still runs on the caret.
        if (t.length > 0) {
            const int32_t from = std::min(at, t.length - 1);
            PlaceEnd(doc, doc->OtherPos(),
                     MakePosition(t.xpath.c_str(), std::min(t.length, from + 1 + int32_t(v)), 1));
            doc->SetRangeSelected(1);
        }
        doc->ExemptFromElement();
        break;
    case EditKind::kRemoveTags:
        doc->RemoveContainerTag(t.node);
        break;
    case EditKind::kDeleteRange:
        if (t.length > 0) {
            const int32_t from = std::min(at, t.length - 1);
            // The active end is placed again at from, which is at most length - 1, so that a place
            // at the very end still covers a character: length 5, place 5 and variant 0 delete 4
            // to 5.
            if (!step.keepCaret)
                PlaceEnd(doc, doc->ActivePos(), MakePosition(t.xpath.c_str(), from, 1));
            PlaceEnd(doc, doc->OtherPos(),
                     MakePosition(t.xpath.c_str(), std::min(t.length, from + 1 + int32_t(v)), 1));
            doc->SetRangeSelected(1);
            doc->DeleteSelection();
        }
        break;
    case EditKind::kDeleteNode: {
        UndoGroupScope scope(doc, "DeleteUs", true);
        doc->DeleteNode(t.node);
        break;
    }
    case EditKind::kReplaceText:
        doc->ReplaceElementText(t.node, v % 2 ? u"replaced" : u"");
        break;
    case EditKind::kReplaceContent:
        doc->ReplaceElementContent(t.node,
                                   v % 2 ? u"plain content" : u"<w>one <b>two</b> three</w>");
        break;
    case EditKind::kSetAttribute:
        // Odd variants set color and even ones font-weight; variants 0 and 3 pass an empty value,
        // so both attributes are tried with and without one.
        if (element)
            doc->SetAttribute(element, v % 2 ? u"color" : u"font-weight",
                              _variant_t(v % 3 ? u"red" : u""));
        break;
    case EditKind::kCleanElement:
        doc->CleanElement(t.node);
        break;
    case EditKind::kCleanAttributes:
        doc->CleanAttributes(t.node);
        break;
    case EditKind::kFrame:
        // The variant shifts the frame right and its top down while the width stays 1500: variant
        // 2 gives left 200, top 300, right 1700 and bottom 2400.
        doc->InsertFrame(RECT{LONG(100 * v), LONG(200 + 50 * v), LONG(1500 + 100 * v), LONG(2400)});
        break;
    case EditKind::kTable:
        // The six variants cover each pairing of 1 to 3 with 1 to 2: variant 5 gives 3 and 2.
        doc->InsertTable(1 + int(v % 3), 1 + int(v / 3));
        break;
    default:
        break;
    }
    return true;
}

// ----- the check

namespace {

// An undo group's description, as a failure names it.
std::string GroupName(const STRHANDLE& description) {
    // A group without a description gives an empty name. The copy narrows each character on its
    // own, so only ASCII descriptions come through unchanged.
    const std::u16string text = description.Text() != nullptr ? description.Text() : u"";
    return std::string(text.begin(), text.end());
}

} // namespace

UndoVerdict UndoToStartAndRedo(DOC* doc, const std::string& original) {
    UndoVerdict verdict;
    auto fail = [&](const std::string& what) {
        verdict.ok = false;
        verdict.failure = what;
        return verdict;
    };
    // Must be taken before the first undo, as it is what the redo is measured against.
    const std::string edited = CanonicalXml(doc);
    // Every group is undone; a refused one while more are offered is a failure.
    int undone = 0;
    for (; doc->CanUndo(); ++undone) {
        // Turns a history that keeps offering undo into a reported failure instead of a hang.
        if (undone > 100000) return fail("undo never ends");
        // Read before the call, while the group about to be undone is still the one the document
        // describes.
        const STRHANDLE group = doc->GetUndoText();
        if (!doc->Undo())
            return fail("undo to the start refused (" + std::to_string(undone) +
                        " groups undone; refused: " + GroupName(group) + ")");
    }
    const std::string start = CanonicalXml(doc);
    if (start != original)
        return fail("undo to the start differs from the form:" + Difference(original, start));
    // As many groups are redone (groups the sequence itself undid stay undone).
    for (int redone = 0; redone < undone; ++redone) {
        // Exactly as many groups must be offered again as were undone above, so one lost from the
        // redo side shows here even if the XML would match.
        if (!doc->CanRedo())
            return fail("redo not offered after " + std::to_string(redone) + " groups");
        const STRHANDLE group = doc->GetRedoText();
        if (!doc->Redo())
            return fail("redo to the end refused (" + std::to_string(redone) +
                        " groups redone; refused: " + GroupName(group) + ")");
    }
    const std::string redone = CanonicalXml(doc);
    if (redone != edited)
        return fail("redo to the end differs from the edited form:" + Difference(edited, redone));
    return verdict;
}

UndoVerdict CheckUndoRedo(const std::u16string& form, bool layout,
                          const std::vector<EditStep>& steps) {
    UndoVerdict verdict;
    auto fail = [&](const std::string& what) {
        verdict.ok = false;
        verdict.failure = what;
        return verdict;
    };
    // Exceptions become failing verdicts, so ShortestFailing can cut down a sequence that throws
    // just like one that gives the wrong XML. Opening the form is covered as well.
    try {
        OracleDocument opened(form, layout);
        if (!opened.Loaded()) return fail("the form does not load");
        DOC* doc = opened.Doc();
        // Makes the loaded form the start of the history, so undoing everything ends at the state
        // recorded on the next line.
        doc->ClearUndoHistory();
        const std::string original = CanonicalXml(doc);
        for (size_t i = 0; i < steps.size(); ++i) {
            std::string failure;
            if (!ApplyStep(doc, steps[i], &failure))
                return fail("step " + std::to_string(i + 1) + " " + StepText(steps[i]) + ": " +
                            failure);
        }
        return UndoToStartAndRedo(doc, original);
    } catch (const std::exception& error) {
        return fail(std::string("threw: ") + error.what());
    } catch (...) {
        return fail("threw");
    }
}

// Ends with a sequence from which no single step can be dropped without the failure going away,
// provided the check gives the same answer each time. The steps that remain keep their order.
std::vector<EditStep> ShortestFailing(const std::u16string& form, bool layout,
                                      std::vector<EditStep> steps) {
    // Each trial opens the form anew, so nothing carries over from one part to the next; the cost
    // is a full load and run per trial.
    auto fails = [&](const std::vector<EditStep>& part) {
        return !CheckUndoRedo(form, layout, part).ok;
    };
    if (!fails(steps)) return steps;
    // Delta minimisation: drop ever smaller chunks while the rest still fails.
    size_t chunks = 2;
    while (steps.size() >= 2) {
        // Rounded up so that the chunks cover every step: 7 steps in 2 chunks gives a size of 4,
        // hence chunks of 4 and 3. The clamp below handles the shorter last one.
        const size_t size = (steps.size() + chunks - 1) / chunks;
        bool reduced = false;
        for (size_t start = 0; start < steps.size(); start += size) {
            std::vector<EditStep> rest(steps.begin(), steps.begin() + start);
            rest.insert(rest.end(), steps.begin() + std::min(steps.size(), start + size),
                        steps.end());
            if (!rest.empty() && fails(rest)) {
                steps = rest;
                // One chunk is gone, so one fewer keeps the chunk size about the same; it never
                // falls below 2, which would drop the whole sequence at once.
                chunks = std::max<size_t>(chunks - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            // The chunks were already single steps and none could be dropped, so the search is
            // over. Otherwise they are halved and tried again.
            if (chunks >= steps.size()) break;
            chunks = std::min(steps.size(), chunks * 2);
        }
    }
    return steps;
}

// ----- generated forms

std::u16string GeneratedForm(uint64_t seed) {
    SplitMix random{seed};
    // About one form in four uses a default namespace, with p empty, so that elements without a
    // prefix are tested too.
    const bool defaultNamespace = random.Below(4) == 0;
    const std::string p = defaultNamespace ? "" : "fo:";
    auto words = [&](int n) {
        static const char* const pool[] = {"alpha", "beta", "gamma", "delta", "one", "two", "x"};
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::string(i ? " " : "") + pool[random.Below(7)];
        return text;
    };
    std::string flow;
    // Gives 2 to 5 blocks, so a form always has elements for the commands to work on.
    const int blocks = 2 + int(random.Below(4));
    for (int b = 0; b < blocks; ++b) {
        switch (random.Below(7)) {
        case 0: // inline elements, one nested in another of the same name
            flow += "<" + p + "block>" + words(2) + " <" + p + "inline font-weight='bold'>" +
                    words(1) + "<" + p + "inline font-style='italic'>" + words(1) + "</" + p +
                    "inline></" + p + "inline> " + words(1) + "</" + p + "block>";
            break;
        case 1: // a link holding a link
            flow += "<" + p + "block><" + p + "basic-link internal-destination='a'>#target<" + p +
                    "basic-link internal-destination='b'>abc</" + p + "basic-link></" + p +
                    "basic-link> " + words(1) + "</" + p + "block>";
            break;
        case 2: // elements outside the root's namespace
            // The empty xmlns takes note out of any default namespace, and the unprefixed b inside
            // it inherits that.
            flow += "<" + p + "block>" + words(1) + " <note xmlns=''>one <b>two</b> three</note> " +
                    words(1) + "</" + p + "block>";
            break;
        case 3: // fields, one empty
            flow += "<" + p + "block>Name: <" + p + "inline formVrn='name'/> Town: <" + p +
                    "inline formVrn='town'>" + words(1) + "</" + p + "inline></" + p + "block>";
            break;
        case 4:
            flow += "<" + p + "table><" + p + "table-column column-width='30mm'/><" + p +
                    "table-body><" + p + "table-row><" + p + "table-cell><" + p + "block>" +
                    words(1) + "</" + p + "block></" + p + "table-cell><" + p + "table-cell><" + p +
                    "block>" + words(2) + "</" + p + "block></" + p + "table-cell></" + p +
                    "table-row></" + p + "table-body></" + p + "table>";
            break;
        case 5:
            flow += "<" + p + "list-block><" + p + "list-item><" + p + "list-item-label><" + p +
                    "block>*</" + p + "block></" + p + "list-item-label><" + p +
                    "list-item-body><" + p + "block>" + words(2) + "</" + p + "block></" + p +
                    "list-item-body></" + p + "list-item></" + p + "list-block>";
            break;
        default:
            flow += "<" + p + "block>" + words(3) + "</" + p + "block>";
            break;
        }
    }
    // The fm prefix is declared in both cases; only the first declaration switches between xmlns
    // and xmlns:fo.
    const std::string ns = std::string(" xmlns") + (defaultNamespace ? "" : ":fo") + "='" +
                           Utf8(kFoNamespace) + "' xmlns:fm='" + Utf8(kFormNamespace) + "'";
    const std::string xml = "<" + p + "root" + ns + "><" + p + "layout-master-set><" + p +
                            "simple-page-master master-name='page' page-width='210mm' "
                            "page-height='297mm' margin='20mm'><" +
                            p + "region-body/></" + p + "simple-page-master></" + p +
                            "layout-master-set><" + p + "page-sequence master-reference='page'><" +
                            p + "flow flow-name='xsl-region-body'>" + flow + "</" + p + "flow></" +
                            p + "page-sequence></" + p + "root>";
    // Widens byte by byte, which is right only while every piece of the form is ASCII. A word with
    // other characters would need a real UTF-8 conversion here.
    return std::u16string(xml.begin(), xml.end());
}
