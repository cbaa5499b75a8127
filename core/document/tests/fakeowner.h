// Test stand-ins for the document's owner: three option sets overlaid, option 25 as a
// VARIANT, document events through a connection point into a recording sink and a log; and making
// and destroying the document in zero-filled memory of its own, as the automation document does.
#pragma once

#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/selobj.h"
#include "platform/testing/recordingsink.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

class FakeOwner : public DOCOWNER {
public:
    OPTIONSET application, collection, document;
    bool option25 = false;
    bool option25Present = false;
    std::vector<DISPID> events;

    OPTIONSET EffectiveOptions() override {
        return OPTIONSET::Effective(application, collection, document);
    }
    HRESULT get_Option(LONG id, VARIANT* value) override {
        VariantInit(value);
        if (auto it = variantOptions.find(id); it != variantOptions.end())
            return VariantCopy(value, &it->second);
        if (id != 25 || !option25Present) return S_FALSE;
        value->vt = VT_BOOL;
        value->boolVal = option25 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // Document events reach a recording sink on a connection point of the owner's own.
    // Application events (the load requests) reach a second one.
    FakeOwner()
        : point_(ComConnectionPoint::Create(IID_IDispatch, nullptr)),
          appPoint_(ComConnectionPoint::Create(IID_IDispatch, nullptr)),
          sink_(RecordingSink::Create()), appSink_(RecordingSink::Create()) {
        sink_->onCall = [this](const RecordingSink::Call& call) {
            events.push_back(call.id);
            if (onEvent) onEvent(call.id);
        };
        DWORD cookie = 0;
        point_->Advise(sink_, &cookie);
        appPoint_->Advise(appSink_, &cookie);
    }
    ~FakeOwner() {
        point_->Release();
        appPoint_->Release();
        sink_->Release();
        appSink_->Release();
    }
    FakeOwner(const FakeOwner&) = delete;
    FakeOwner& operator=(const FakeOwner&) = delete;
    ComConnectionPoint* DocumentEvents() override { return point_; }
    ComConnectionPoint* ApplicationEvents() override { return appPoint_; }
    // The sinks, for the arguments and answers of the events.
    RecordingSink& Sink() { return *sink_; }
    RecordingSink& ApplicationSink() { return *appSink_; }
    // The load requests heard, as "#22 url".
    std::vector<std::string> LoadRequests() const {
        std::vector<std::string> requests;
        for (const RecordingSink::Call& call : appSink_->Calls())
            requests.push_back(
                "#" + std::to_string(call.id) + " " +
                (call.args.size() > 1 ? DescribeArgument(call.args[1]).substr(5) : std::string()));
        return requests;
    }
    // Called after each event is logged (a sink that calls back into the document).
    std::function<void(DISPID)> onEvent;
    OPTIONSET& DocumentOptions() override { return document; }
    HRESULT ImportXml(BSTR url) override {
        imported.push_back(url ? std::u16string(url, SysStringLen(url)) : std::u16string());
        return S_OK;
    }
    std::vector<std::u16string> imported;
    // Options answered as VARIANTs (the subject text of option 13, say).
    std::map<LONG, _variant_t> variantOptions;

    // The automation document's Sign and Load, and the automation objects by name.
    HRESULT Sign(BSTR certificate) override {
        signCalls.push_back(certificate ? std::u16string(certificate) : std::u16string());
        return signResult;
    }
    HRESULT Load(const VARIANT& source) override {
        loads.push_back(source.vt == VT_BSTR ? std::u16string(source.bstrVal) : u"(not text)");
        return S_OK;
    }
    IDispatch* AutomationObject(const WCHAR* name) override {
        auto it = objects.find(name);
        if (it == objects.end() || !it->second) return nullptr;
        it->second->AddRef();
        return it->second;
    }
    std::vector<std::u16string> signCalls, loads;
    HRESULT signResult = S_OK;
    std::map<std::u16string, IDispatch*> objects;

private:
    ComConnectionPoint* point_;
    ComConnectionPoint* appPoint_;
    RecordingSink* sink_;
    RecordingSink* appSink_;

public:
    // Builds a document in the given memory (new zero-filled memory when null).
    DOC* Make(void* memory = nullptr) {
        if (memory == nullptr)
            memory = std::calloc(1, sizeof(DOC));
        else
            std::memset(memory, 0, sizeof(DOC));
        return new (memory) DOC(this);
    }
    // Destroys the document and keeps (keepMemory) or frees its memory.
    static void Destroy(DOC* doc, bool keepMemory = false) {
        doc->~DOC();
        if (!keepMemory) std::free(doc);
    }
};

// A mode that records what the document does with it.
class FakeMode : public SELOBJ {
public:
    FakeMode(DOC* doc, std::vector<std::string>* log) : SELOBJ(doc, nullptr), log_(log) {}
    ~FakeMode() override { log_->push_back("deleted"); }
    void Clear() override { log_->push_back("cleared"); }

private:
    std::vector<std::string>* log_;
};
