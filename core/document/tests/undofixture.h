// A document with a DOM and no layout for the undo tests, the canonical form of its XML
// (working attributes removed), a counted test record and a recorder of the layout calls.
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/document/tests/undo_oracle.h"
#include "core/document/tests/xmlfixture.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "platform/win32/kernel.h"

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

// Canonical XML (C14N 1.0) of the document, working attributes removed.
inline std::string Canonical(IXMLDOMDocument2* dom) {
    return CanonicalXml(IXMLDOMNodePtr(dom));
}

inline std::u16string ReadSampleForm(const std::string& name) {
    std::ifstream in(std::string(SAMPLE_FORMS_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // The samples are UTF-8; the DOM takes UTF-16.
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        char32_t code = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) code = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            code = (code << 6) | (text[i + k] & 0x3F);
        i += 1 + extra;
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

struct DocDeleter {
    void operator()(DOC* doc) const { DocumentHost::Destroy(doc); }
};
using DocPtr = std::unique_ptr<DOC, DocDeleter>;

// A document over the XML (no layout): the six standard prefixes are mapped.
inline DocPtr MakeDocument(DocumentHost& owner, const std::u16string& xml) {
    DocPtr doc(owner.Make());
    doc->dom = NewSeparateDom();
    EXPECT_TRUE(LoadSeparateDom(doc->dom, xml.c_str()));
    doc->SetStandardNamespaces();
    return doc;
}

// A test record over a number: Do folds its value in, Undo takes it out again (the fold
// is order-sensitive, so a record undone out of turn shows). Records count themselves.
struct CountedState {
    static inline long live = 0;
    static inline long highest = 0;
    uint64_t value = 1;
};

class StepRecord : public DOC::UndoAction {
public:
    enum Fault { kNone, kDoFails, kDoThrows, kUndoFails, kUndoThrows };
    StepRecord(DOC* doc, CountedState* state, uint64_t delta, long step, Fault fault = kNone)
        : UndoAction(doc), state_(state), delta_(delta), step_(step), fault_(fault) {
        ++CountedState::live;
        if (CountedState::live > CountedState::highest) CountedState::highest = CountedState::live;
    }
    ~StepRecord() override { --CountedState::live; }
    bool Do(DOC*) override {
        if (fault_ == kDoFails) return false;
        if (fault_ == kDoThrows) throw std::runtime_error("record failed");
        state_->value = state_->value * 31 + delta_;
        return true;
    }
    bool Undo(DOC*) override {
        if (fault_ == kUndoFails) return false;
        if (fault_ == kUndoThrows) throw std::runtime_error("record failed");
        state_->value = (state_->value - delta_) * kInverse31;
        return true;
    }
    long Step() const { return step_; }
    void SetFault(Fault fault) { fault_ = fault; }

    static constexpr uint64_t kInverse31 = [] {
        uint64_t x = 1;
        for (int i = 0; i < 7; ++i)
            x *= 2 - 31 * x;
        return x;
    }();

private:
    CountedState* state_;
    uint64_t delta_;
    long step_;
    Fault fault_;
};

// Logs the layout calls the records make, and otherwise keeps the plain behaviour.
class LayoutLog {
public:
    LayoutLog() {
        Current() = this;
        UNDOLAYOUT s;
        s.markRelayout = [](DOC*, const PositionRecord& at, int caret, int letter) {
            Current()->log.push_back("mark " + Narrow(at.xpath.Text()) + " " + std::to_string(at.kind) + " " +
                                     std::to_string(caret) + " " + std::to_string(letter));
        };
        s.relayoutFromMarks = [](DOC*) { Current()->log.push_back("relayout"); };
        s.formatAll = [](DOC*) { Current()->log.push_back("formatAll"); };
        s.attributeEffect = [](DOC*, IXMLDOMElement*, int code, const PositionRecord&) {
            Current()->log.push_back("effect " + std::to_string(code));
        };
        s.refreshBindings = [](DOC* doc) {
            Current()->log.push_back("refreshBindings");
            doc->SetStatusBits(kStatusRefreshBindings, false);
        };
        s.placeActive = [](DOC* doc, const PositionRecord& at) {
            if (Current()->unplaceable) return false;
            return Current()->plain.placeActive(doc, at);
        };
        s.instanceRoot = [](DOC* doc) -> IXMLDOMNodePtr {
            return Current()->instance ? IXMLDOMNodePtr(DocumentElement(Current()->instance))
                                       : Current()->plain.instanceRoot(doc);
        };
        plain = UndoLayout();
        previous_ = SetUndoLayout(s);
    }
    ~LayoutLog() {
        SetUndoLayout(previous_);
        Current() = nullptr;
    }
    bool Has(const std::string& entry) const {
        for (const std::string& line : log)
            if (line == entry) return true;
        return false;
    }

    std::vector<std::string> log;
    bool unplaceable = false;
    IXMLDOMDocument2Ptr instance;
    UNDOLAYOUT plain;

private:
    static LayoutLog*& Current() {
        static LayoutLog* current = nullptr;
        return current;
    }
    UNDOLAYOUT previous_;
};
