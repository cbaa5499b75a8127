// Layout identities written back into the DOM, collapsing elements below a level, the
// nesting depth at a cursor, and validating the form against its XML Schema, directly or
// on the document's worker thread. The worker never touches the document: the UI thread
// writes typed text back and makes the copy before it starts, the worker validates that
// copy and posts its result, and the UI thread keeps it.
#include "core/data/schemacache.h"
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/saving.h"
#include "core/document/xmlerrors.h"
#include "core/layout/llitem.h"
#include "platform/win32.h"

#include <atomic>
#include <climits>

namespace {

constexpr UINT kValidationDoneMessage = WM_USER + 18; // 0x412
constexpr LONG kNoSchemaError = LONG(0xC00CE224);

struct ValidationOutcome {
    LONG state = 0; // 0 no schema, 1 valid, 2 invalid
    IXMLDOMParseErrorPtr error;
    bool valid = false;
};

// Validates the text in a separate DOM against the schemas (null: none).
ValidationOutcome ValidateText(const std::u16string& text, IXMLDOMSchemaCollection* schemas) {
    ValidationOutcome out;
    IXMLDOMDocument2Ptr dom;
    if (FAILED(dom.CreateInstance(u"Msxml2.DOMDocument.4.0")) || !dom) return out;
    XmlCall(dom, dom->put_validateOnParse(VARIANT_TRUE));
    XmlCall(dom, dom->put_resolveExternals(VARIANT_FALSE));
    XmlCall(dom, dom->put_preserveWhiteSpace(VARIANT_TRUE));
    XmlCall(dom, dom->put_async(VARIANT_FALSE));
    if (schemas)
        XmlCall(dom, dom->putref_schemas(_variant_t(static_cast<IUnknown*>(schemas))));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    XmlCall(dom, dom->loadXML(_bstr_t(text.c_str()), &loaded));
    if (loaded == VARIANT_FALSE) {
        XmlCall(dom, dom->get_parseError(&out.error));
    } else {
        XmlCall(dom, dom->validate(&out.error));
    }
    LONG code = 0;
    if (out.error) XmlCall(out.error, out.error->get_errorCode(&code));
    out.state = code == kNoSchemaError ? 0 : code == 0 ? 1 : 2;
    out.valid = code == 0;
    return out;
}

} // namespace

struct DOC::ValidationRun {
    std::u16string text;
    IXMLDOMSchemaCollectionPtr schemas;
    DWORD changeCount = 0;
    ValidationOutcome outcome;
    std::atomic<bool> finished{false};
};

namespace {

// What a validation checks: the form's text without working attributes, and the schemas
// that go with it (the process-wide collection for a form in a namespace, else the form's
// own). False when no copy can be made.
bool PrepareCopy(DOC* doc, std::u16string* text, IXMLDOMSchemaCollectionPtr& schemas) {
    IXMLDOMDocument2Ptr copy = StrippedCopy(doc->dom, FormRootSpace(doc));
    if (!copy) return false;
    *text = NodeXml(copy);
    IXMLDOMElementPtr root = DocumentElement(doc->dom);
    if (root && !NodeNamespaceUri(root).empty()) {
        schemas = SchemaCollection();
    } else {
        _variant_t own;
        XmlCall(doc->dom, doc->dom->get_schemas(&own));
        if (own.vt == VT_DISPATCH || own.vt == VT_UNKNOWN) schemas = IXMLDOMSchemaCollectionPtr(own.punkVal);
    }
    return true;
}

} // namespace

void DOC::WriteLayoutIds() {
    for (CHAROVERIDE* item = static_cast<CHAROVERIDE*>(GetCharStream()); item;
         item = BuildCharStream(this, item)) {
        if (item->IsElementStart() || item->Class() == ItemClass::Barcode) {
            if (IXMLDOMNodePtr node = item->Node()) WriteLayoutId(this, node, item);
        }
    }
    if (IXMLDOMElementPtr root = DocumentElement(dom))
        XmlCall(root, root->setAttribute(_bstr_t(u"xml:space"), _variant_t(u"preserve")));
}

void DOC::CollapseToLevel(LONG level) {
    const int limit = level < 0 ? INT_MAX : int(level);
    // The next item is taken before the flag changes: the walk steps over the content of a
    // collapsed element, and the content's own flags must change too.
    CHAROVERIDE* next = nullptr;
    for (CHAROVERIDE* item = static_cast<CHAROVERIDE*>(GetCharStream()); item; item = next) {
        if (item->IsElementStart()) item->ClearFlags(kItemCollapsed);
        next = BuildCharStream(this, item);
        if (item->IsElementStart() && item->CountItems() > limit) item->SetFlags(kItemCollapsed);
    }
    Format(nullptr, 18, 0, 0);
}

int CharCursor::NestingDepth() const {
    auto* item = static_cast<CHAROVERIDE*>(Item());
    if (!item) return 0;
    const int depth = item->CountItems();
    if (item->IsElementEnd()) return offset == 0 ? depth + 1 : depth;
    if (item->IsElementStart()) return offset != 0 ? depth + 1 : depth;
    return depth;
}

LONG DOC::GetValidationState() const {
    if (schemaLocation.length() == 0) return 0;
    switch (validationState_) {
    case 0:
        return TestFlags(kDocValidating) ? 2 : 1;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool DOC::ValidateAgainstSchema(bool worker) {
    if (schemaLocation.length() == 0) return false;
    try {
        SyncTextToDom();
        std::u16string text;
        IXMLDOMSchemaCollectionPtr schemas;
        if (!PrepareCopy(this, &text, schemas)) {
            ClearFlags(kDocValidating);
            return false;
        }
        if (!worker) {
            ValidationOutcome outcome = ValidateText(text, schemas);
            validationError_ = outcome.error;
            validationState_ = outcome.state;
            ClearFlags(kDocValidating);
            if (window) PostMessageW(window, kValidationDoneMessage, 0, 1);
            return outcome.valid;
        }
        // One run at a time: a run goes on until its result was taken.
        if (TestFlags(kDocValidating) && validationRun_) return false;
        auto run = std::make_shared<ValidationRun>();
        run->text = std::move(text);
        run->schemas = schemas;
        run->changeCount = ChangeCount();
        if (workerThread) {
            WaitForSingleObject(workerThread, INFINITE);
            CloseHandle(workerThread);
            workerThread = nullptr;
        }
        SetFlags(kDocValidating);
        validationRun_ = run;
        struct Start {
            std::shared_ptr<ValidationRun> run;
            HWND window;
        };
        auto* start = new Start{run, window};
        workerThread = CreateThread(
            nullptr, 0,
            [](LPVOID parameter) -> DWORD {
                std::unique_ptr<Start> given(static_cast<Start*>(parameter));
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                given->run->outcome = ValidateText(given->run->text, given->run->schemas);
                given->run->schemas = nullptr;
                given->run->finished = true;
                CoUninitialize();
                if (given->window) PostMessageW(given->window, kValidationDoneMessage, 0, 1);
                return 0;
            },
            start, 0, nullptr);
        if (!workerThread) {
            delete start;
            validationRun_ = nullptr;
            ClearFlags(kDocValidating);
            return false;
        }
        return true;
    } catch (const _com_error&) {
        ClearFlags(kDocValidating);
        return false;
    }
}

void DOC::TakeValidationResult() {
    std::shared_ptr<ValidationRun> run = validationRun_;
    if (!run || !run->finished) return;
    validationRun_ = nullptr;
    ClearFlags(kDocValidating);
    if (run->changeCount != ChangeCount()) {
        // The document changed while the copy was checked: its result says nothing now.
        validationState_ = 0;
        validationError_ = nullptr;
        return;
    }
    validationState_ = run->outcome.state;
    validationError_ = run->outcome.error;
}
