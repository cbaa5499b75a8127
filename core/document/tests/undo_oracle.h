// The undo check of the editing commands: a sequence of commands applied to a form, then
// undone to the start (the canonical XML equals the form's) and redone to the end (it
// equals the state before the undo). Sequences come from a seed or from bytes, and a
// failing one is cut down to its shortest failing part. Free of the test framework, so
// that a fuzz target links it as it is.
#pragma once

#include "platform/msxml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DOC;

enum class EditKind : uint8_t {
    kType,        // characters typed at a place, one group each (they merge)
    kInsertText,  // DOC::InsertText inside a group of its own
    kNewText,     // DOC::InsertNewElement with text and no name
    kNewElement,  // DOC::InsertNewElement with a name (around the selection when there is one)
    kPaste,       // DOC::PasteXml of text or of markup
    kSnippet,     // DOC::InsertElement of an element template
    kRename,      // DOC::RenameElement
    kSplit,       // DOC::SplitElement
    kExempt,      // DOC::ExemptFromElement
    kRemoveTags,  // DOC::RemoveContainerTag
    kDeleteRange, // DOC::DeleteSelection over a range of one element's text
    kDeleteNode,  // DOC::DeleteNode in a group of its own
    kReplaceText, // DOC::ReplaceElementText
    kReplaceContent,
    kSetAttribute,
    kCleanElement,
    kCleanAttributes,
    kFrame, // DOC::InsertFrame
    kTable, // DOC::InsertTable
    kUndo,
    kRedo,
    kCount
};

// One command: its kind, the element it works on (an index into the elements of the
// form's body, taken modulo their number), a character place in that element's text
// (modulo its length + 1) and a variant (a range's length, a name, a table's size).
// With keepCaret the command runs where the caret already is (where loading or the
// previous command left it).
struct EditStep {
    EditKind kind = EditKind::kType;
    uint32_t target = 0;
    uint32_t at = 0;
    uint32_t variant = 0;
    bool keepCaret = false;
};

// "split(e3@2)", "type(e0@1,'ab')" and the like; a sequence as one line of them.
std::string StepText(const EditStep& step);
std::string SequenceText(const std::vector<EditStep>& steps);
// A sequence of `count` commands drawn from the seed.
std::vector<EditStep> RandomSteps(uint64_t seed, size_t count);
// A sequence read from bytes (five bytes a command; a fuzzer's input).
std::vector<EditStep> StepsFromBytes(const uint8_t* data, size_t size);

// A form opened for the check, without owner: laid out (characters of fixed
// widths, so that no fonts are needed) or on the DOM alone.
class OracleDocument {
public:
    OracleDocument(const std::u16string& xml, bool layout);
    ~OracleDocument();
    OracleDocument(const OracleDocument&) = delete;
    OracleDocument& operator=(const OracleDocument&) = delete;
    DOC* Doc() const;
    bool Loaded() const { return loaded_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    bool loaded_ = false;
};

// Canonical XML (C14N 1.0) of the DOM with the working attributes removed; of a
// document, after the typed text is written back to its DOM.
std::string CanonicalXml(IXMLDOMNode* dom);
std::string CanonicalXml(DOC* doc);

// Pastes a clipboard payload (the `clpb` envelope of the system's own copies, or any
// text) at the active end through DOC::PasteXml; its answer.
bool PastePayload(DOC* doc, const std::u16string& payload);

// Applies one command. False, with the reason, when an undo or a redo that the document
// offered was refused.
bool ApplyStep(DOC* doc, const EditStep& step, std::string* failure);

struct UndoVerdict {
    bool ok = true;
    std::string failure; // what failed and where
};

// The check itself on an edited document whose history starts at `original` (its
// canonical XML): every group is undone (the canonical XML then equals `original`, and a
// group the document offers is never refused), then as many groups are redone (groups
// that the editing itself undid stay undone) and the XML equals the edited state again.
UndoVerdict UndoToStartAndRedo(DOC* doc, const std::string& original);
// Opens the form, applies the commands, undoes everything (canonical XML equal to the
// form's) and redoes everything (equal to the state before the undo).
UndoVerdict CheckUndoRedo(const std::u16string& form, bool layout,
                          const std::vector<EditStep>& steps);
// The shortest part of a failing sequence that still fails (delta minimisation).
std::vector<EditStep> ShortestFailing(const std::u16string& form, bool layout,
                                      std::vector<EditStep> steps);

// Small forms made for the check: nested inline elements, an element of the same name
// nested in itself, elements outside the root's namespace, a default namespace, fields,
// a table and a list. The seed varies their content.
std::u16string GeneratedForm(uint64_t seed);
