// The element choices the text mode offers in a form without a schema: what may be
// inserted at the caret or wrapped around the selection, and the element's own commands,
// by the XSL-FO name of the element at the place.
#include "core/document/domread.h"
#include "core/interaction/textmode.h"

#include <initializer_list>

namespace {

constexpr const WCHAR* kFoNamespace = u"http://www.w3.org/1999/XSL/Format";

// The attributes that make an element a form field, in the order that decides its kind.
constexpr const WCHAR* kFieldKinds[] = {u"formVrn",       u"formVrnlist",      u"formVrnchkbx",
                                        u"formVrnradio",  u"formVrnindexlist", u"formVrndate",
                                        u"formVrnnumber", u"formVrntime",      u"formVrnbinfile"};

// The seven elements a block-like place may receive.
constexpr const WCHAR* kBlockContent[] = {u"fo:table",           u"fo:list-block", u"fo:block",
                                          u"fo:character",       u"fo:inline",     u"fo:leader",
                                          u"fo:external-graphic"};

// Fills the caller's steps from the front, each entry pairing a code (in index) with an element
// name. Entries beyond kElementPathSteps are dropped silently, so what is added first has
// priority. It holds only a reference, so the steps must outlive it.
class Choices {
public:
    explicit Choices(ElementPathSteps& steps) : steps_(steps) {}
    void Add(int code, const std::u16string& name) {
        if (count_ >= kElementPathSteps) return;
        steps_[size_t(count_)].name = name;
        steps_[size_t(count_)].index = code;
        ++count_;
    }
    void AddAll(int code, std::initializer_list<const WCHAR*> names) {
        for (const WCHAR* name : names)
            Add(code, name);
    }
    void AddBlockContent() {
        for (const WCHAR* name : kBlockContent)
            Add(1, name);
    }
    bool Any() const { return count_ > 0; }

private:
    ElementPathSteps& steps_;
    int count_ = 0;
};

bool Is(const std::u16string& local, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names)
        if (local == name) return true;
    return false;
}

} // namespace

// Works in two halves: a selection gets names to wrap around it, a bare caret gets the element's
// own entry and then the names that may go in. The element's own entry comes first wherever there
// is one. The answer tells whether at least one entry was made.
bool TextElementChoicesWithoutSchema(DOC*, IXMLDOMNode* element, bool selection,
                                     ElementPathSteps& steps) {
    // Cleared before the first return, so a refusal leaves no entries of an earlier call behind.
    steps = ElementPathSteps{};
    if (element == nullptr) return false;
    Choices out(steps);
    const std::u16string name = NodeName(element);
    // The tests use the local name after the namespace check, so an element with another prefix is
    // recognised too; its own entry keeps the name as written, while the names offered carry the
    // fo: prefix.
    const std::u16string local = NodeBaseName(element);
    const bool fo = NodeNamespaceUri(element) == kFoNamespace;
    if (selection) {
        if (!fo) return false;
        // A block gives three entries: code 8 with its own name, then code 2 for fo:block and for
        // fo:inline. An element that matches no branch here, such as a table, gives none and the
        // answer is false.
        if (Is(local, {u"block", u"block-container"})) {
            out.Add(8, name);
            out.AddAll(2, {u"fo:block", u"fo:inline"});
        } else if (local == u"inline") {
            out.Add(2, name);
        } else if (Is(local, {u"list-item-body", u"list-item-label", u"table-cell", u"flow"})) {
            out.AddAll(2, {u"fo:block", u"fo:inline"});
        }
        return out.Any();
    }
    if (!fo) {
        out.Add(188, name);
        return true;
    }
    // The first attribute present decides and ends the search, so a field never reaches the
    // branches below. With both formVrnchkbx and formVrndate the check box comes first and nothing
    // is offered; with formVrn and formVrnchkbx the code 32 entry is made.
    for (const WCHAR* kind : kFieldKinds) {
        bool present = false;
        AttributeText(element, kind, &present);
        if (!present) continue;
        const std::u16string field = kind;
        if (field != u"formVrnchkbx" && field != u"formVrnradio") out.Add(32, name);
        return out.Any();
    }
    if (local == u"list-block") {
        out.Add(160, name);
        out.Add(1, u"fo:list-item");
    } else if (local == u"list-item") {
        out.Add(160, name);
        out.AddAll(1, {u"fo:list-item-label", u"fo:list-item-body"});
    } else if (Is(local, {u"list-item-body", u"list-item-label", u"block", u"block-container"})) {
        out.Add(176, name);
        out.AddBlockContent();
    } else if (Is(local, {u"table", u"table-column", u"table-row"})) {
        out.Add(160, name);
    } else if (local == u"table-cell") {
        out.Add(160, name);
        out.AddBlockContent();
    } else if (local == u"inline") {
        out.Add(176, name);
        out.AddAll(1, {u"fo:character", u"fo:inline"});
    } else if (local == u"flow") {
        // A flow gets no entry of its own, only contents. A character falls through the whole
        // chain and gives false, while a remaining name such as leader gets its own entry alone.
        out.AddAll(1, {u"fo:table", u"fo:list-block", u"fo:block"});
    } else if (local != u"character") {
        out.Add(176, name);
    }
    return out.Any();
}
