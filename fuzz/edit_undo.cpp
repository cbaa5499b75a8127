// Editing command sequences on a laid-out sample form, driven by the fuzzer's bytes: the
// first byte picks the form, then each command takes an opcode byte and its arguments
// (places are picked among the flow's items by index). Afterwards the undo check: undo
// to the start gives the original's canonical XML, redo to the end the state before the
// undo. FUZZ_UNDO_CHECK=0 runs the commands alone (memory faults only); FUZZ_TRACE=1
// prints each command as it runs (to turn an input into a test).
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/layout/chelement.h"
#include "fuzz/fuzzdocument.h"
#include "fuzz/undocheck.h"

#include <algorithm>

namespace {

// The large form comes up less often: it takes ten times as long to load.
const char* const kForms[] = {
    "samples/forms/market-stall-application.fo", "samples/forms/address-notice.fo",
    "samples/forms/default-namespace.fo",        "samples/forms/address-notice.fo",
    "samples/forms/default-namespace.fo",        "samples/forms/address-notice.fo",
};

const std::string& Form(unsigned index) {
    static std::vector<std::string> texts;
    if (texts.empty())
        for (const char* name : kForms)
            texts.push_back(SourceFile(name));
    return texts[index % texts.size()];
}

// The items of the stream and, in a form laid out on its flow (whose stream holds only
// the document element's start and end), those of the flow, in order (the chains are
// walked afresh for every command: a command may free any of them).
std::vector<CHAROVERIDE*> FlowItems(DOC* doc) {
    std::vector<CHAROVERIDE*> items;
    for (POOLITEM* root : {doc->StreamRoot(), doc->BodyRoot()}) {
        if (root == nullptr || (root == doc->BodyRoot() && root == doc->StreamRoot())) continue;
        for (auto* at = static_cast<CHAROVERIDE*>(root); at != nullptr && items.size() < 20000;
             at = at->Next())
            items.push_back(at);
    }
    return items;
}

CHAROVERIDE* PickItem(DOC* doc, ByteReader& in, bool textOnly) {
    std::vector<CHAROVERIDE*> items = FlowItems(doc);
    if (textOnly) {
        std::vector<CHAROVERIDE*> runs;
        for (CHAROVERIDE* item : items)
            if (item->IsTextItem()) runs.push_back(item);
        items.swap(runs);
    }
    if (items.empty()) return nullptr;
    const unsigned index = unsigned(in.Byte()) << 8 | in.Byte();
    return items[index % items.size()];
}

bool Tracing() {
    static const bool on = FuzzOption("FUZZ_TRACE", false);
    return on;
}

void Trace(const std::string& text) {
    if (Tracing()) std::fprintf(stderr, "  %s\n", text.c_str());
}

std::string PathText(IXMLDOMNode* node) {
    const STRHANDLE path = GetNodeXPath(node);
    const std::u16string text = path.Text() != nullptr ? path.Text() : u"";
    return std::string(text.begin(), text.end());
}

std::string Describe(DOC* doc, CHAROVERIDE* item, int32_t offset) {
    // The item's place among those PickItem chooses from (a test finds it the same way).
    const std::vector<CHAROVERIDE*> items = FlowItems(doc);
    const auto place = std::find(items.begin(), items.end(), item) - items.begin();
    std::string text = "item " + std::to_string(place) + " of " + std::to_string(items.size()) +
                       (item->IsTextItem() ? "" : " (no text)");
    if (CHELEMENT* owner = item->OwnerElement()) {
        text += " in " + PathText(owner->Node());
    }
    if (item->IsTextItem() && item->DisplayText(doc) != nullptr) {
        const std::u16string shown(item->DisplayText(doc));
        text += " \"" + std::string(shown.begin(), shown.end()) + "\"";
    }
    return text + " at " + std::to_string(offset);
}

void PlaceEnd(DOC* doc, DocPosition& end, CHAROVERIDE* item, ByteReader& in) {
    const int32_t length = item->DisplayLength(doc);
    const int32_t offset = int32_t(in.Below(unsigned(length) + 1));
    if (Tracing()) Trace("place " + Describe(doc, item, offset));
    end.cursor.document = doc;
    end.Set(item, offset);
}

void PlaceCaret(DOC* doc, ByteReader& in, bool textOnly) {
    if (CHAROVERIDE* item = PickItem(doc, in, textOnly)) {
        PlaceEnd(doc, doc->ActivePos(), item, in);
        doc->SetRangeSelected(0);
    }
}

void SelectRange(DOC* doc, ByteReader& in) {
    CHAROVERIDE* from = PickItem(doc, in, true);
    CHAROVERIDE* to = PickItem(doc, in, true);
    if (from == nullptr || to == nullptr) return;
    if (ItemPrecedes(to, from)) std::swap(from, to);
    PlaceEnd(doc, doc->ActivePos(), from, in);
    PlaceEnd(doc, doc->OtherPos(), to, in);
    doc->SetRangeSelected(1);
}

// The DOM element of the caret's item (null when none).
IXMLDOMNodePtr CaretElement(DOC* doc) {
    auto* item = static_cast<CHAROVERIDE*>(doc->ActivePos().cursor.Item());
    if (item == nullptr || !item->IsValid()) return nullptr;
    CHELEMENT* owner = item->OwnerElement();
    return owner != nullptr ? owner->Node() : nullptr;
}

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

std::u16string SomeText(ByteReader& in) {
    static const char16_t* const words[] = {
        u"a", u"text ", u" ", u"xy z", u"\u00e9\u0161", u"\t", u"new words here", u"&<>"};
    std::u16string text;
    for (unsigned n = 1 + in.Below(3); n > 0; --n)
        text += words[in.Below(8)];
    return text;
}

void RunCommand(DOC* doc, ByteReader& in) {
    const unsigned command = in.Below(20);
    switch (command) {
    case 0:
    case 1:
        PlaceCaret(doc, in, true);
        break;
    case 2:
        PlaceCaret(doc, in, false);
        break;
    case 3:
        SelectRange(doc, in);
        break;
    case 4: {
        const std::u16string text = SomeText(in);
        Trace("type \"" + Narrow(text) + "\"");
        for (char16_t c : text) {
            UndoGroupScope scope(doc, STRHANDLE(u"Typing"), false);
            doc->InsertTypedChar(c);
        }
        break;
    }
    case 5: {
        const std::u16string text = SomeText(in);
        Trace("InsertText \"" + Narrow(text) + "\"");
        doc->InsertText(text.c_str());
        break;
    }
    case 6: {
        const std::u16string text = SomeText(in);
        const bool inline_ = in.Below(2) == 0;
        Trace("InsertNewElement \"" + Narrow(text) + (inline_ ? "\", fo:inline" : "\", null"));
        doc->InsertNewElement(text.c_str(), inline_ ? u"fo:inline" : nullptr);
        break;
    }
    case 7:
        Trace("SplitElement");
        doc->SplitElement();
        break;
    case 8:
        Trace("DeleteSelection");
        doc->DeleteSelection();
        break;
    case 9: {
        const int columns = 1 + int(in.Below(3)), rows = 1 + int(in.Below(3));
        Trace("InsertTable " + std::to_string(columns) + " " + std::to_string(rows));
        doc->InsertTable(columns, rows);
        break;
    }
    case 10:
    case 11:
        Trace(std::string("Undo -> ") + (doc->Undo() ? "done" : "refused"));
        break;
    case 12:
        Trace(std::string("Redo -> ") + (doc->Redo() ? "done" : "refused"));
        break;
    case 13:
    case 14:
    case 16:
    case 18:
        if (IXMLDOMNodePtr node = CaretElement(doc)) {
            Trace("on " + PathText(node));
            if (command == 13) Trace("RemoveContainerTag"), doc->RemoveContainerTag(node);
            if (command == 14) Trace("DeleteNode"), doc->DeleteNode(node);
            if (command == 18) Trace("ClearFormFields"), doc->ClearFormFields(node);
            if (command == 16) {
                const std::u16string text = SomeText(in);
                Trace("ReplaceElementText \"" + Narrow(text) + "\"");
                doc->ReplaceElementText(node, text.c_str());
            }
        }
        break;
    case 15:
        Trace("ExemptFromElement");
        doc->ExemptFromElement();
        break;
    case 17:
        Trace("CleanElementAtCaret");
        doc->CleanElementAtCaret();
        break;
    case 19:
        Trace("FormatAll");
        doc->FormatAll();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 600) return -1;
    ByteReader in(data, size);
    FuzzDocument form;
    const unsigned formIndex = in.Byte();
    Trace(std::string("form ") + kForms[formIndex % std::size(kForms)]);
    if (!form.LoadBytes(Form(formIndex))) FuzzFailure("a sample form does not load");
    DOC* doc = form.doc;
    UndoCheck check(doc);
    for (int n = 0; n < 60 && !in.Empty(); ++n)
        RunCommand(doc, in);
    doc->FormatAll();
    if (FuzzOption("FUZZ_UNDO_CHECK")) check.Verify();
    return 0;
}
