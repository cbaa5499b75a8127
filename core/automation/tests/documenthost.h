// A host in this process for the engine's tests and benchmarks: the real application and
// its documents collection make every document, options are set through put_Option at
// the application, collection and document levels, and the events of the documents made
// are heard by one recording sink. Application options a host changed are given their
// defaults back when it ends, since the application is one per process.
#pragma once

#include "core/automation/appobject.h"
#include "core/automation/document.h"
#include "core/document/doc.h"
#include "platform/testing/recordingsink.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>
#include <string>
#include <vector>

class DocumentHost {
public:
    DocumentHost() {
        void* made = nullptr;
        if (CreateApplicationObject(_XMLVrnApplication::iid, &made) == S_OK)
            application_ = static_cast<_XMLVrnApplication*>(made);
        if (application_ != nullptr) application_->get_Documents(&documents_);
        // The engine's tests look at forms as the page view shows them, without formatting
        // marks (a test may set these otherwise).
        application.Put(2, 1);
        application.Put(19, 0);
        sink_ = RecordingSink::Create(_XMLVrnDocumentEvents::iid);
        applicationSink_ = RecordingSink::Create(_XMLVrnApplicationEvents::iid);
        applicationSink_->holdObjects = false; // a released document ends then
        if (application_ != nullptr)
            applicationSink_->Advise(application_, _XMLVrnApplicationEvents::iid);
        sink_->onCall = [this](const RecordingSink::Call& call) {
            events.push_back(call.id);
            if (onEvent) onEvent(call.id);
        };
    }
    // Documents are released by Destroy (a document a test keeps ends with the
    // application's last reference).
    ~DocumentHost() {
        ResetApplicationOptions();
        sink_->onCall = nullptr;
        sink_->Release();
        applicationSink_->Unadvise();
        applicationSink_->Release();
        if (documents_ != nullptr) documents_->Release();
        if (application_ != nullptr) application_->Release();
    }
    DocumentHost(const DocumentHost&) = delete;
    DocumentHost& operator=(const DocumentHost&) = delete;

    // One level of the options, written with put_Option: `host.application.Put(27, 1)`.
    class Options {
    public:
        enum Level { kApplication, kCollection, kDocument };
        Options(DocumentHost* host, Level level) : host_(host), level_(level) {}
        void Put(LONG id, int32_t value) { Put(id, _variant_t(LONG(value))); }
        void Put(LONG id, const _variant_t& value) { host_->PutOption(level_, id, value); }
        // Takes the option away at this level (the application's default comes back).
        void Remove(LONG id) { host_->PutOption(level_, id, _variant_t()); }
        // The value of this level's own set (the document level: the newest document's).
        int32_t Get(LONG id) const {
            if (level_ == kDocument && host_->Newest() != nullptr)
                return host_->Newest()->DocumentOptions().Get(id);
            return kPropAbsent;
        }
        // Empties the newest document's own set.
        void Clear() {
            if (level_ == kDocument && host_->Newest() != nullptr)
                host_->Newest()->DocumentOptions() = OPTIONSET();
        }

    private:
        DocumentHost* host_;
        Level level_;
    };
    Options application{this, Options::kApplication};
    Options collection{this, Options::kCollection};
    // The newest document's own set; before any document is made, the set the next
    // document starts with.
    Options document{this, Options::kDocument};

    // Events of every document made, in order, and an action run after each is recorded
    // (a sink that calls back into the document).
    std::vector<DISPID> events;
    std::function<void(DISPID)> onEvent;
    RecordingSink& Sink() { return *sink_; }
    // The application's events (the requests to load a resource), heard and answered.
    RecordingSink& ApplicationSink() { return *applicationSink_; }
    // The load requests heard, as "#22 url".
    std::vector<std::string> LoadRequests() const {
        std::vector<std::string> requests;
        for (const RecordingSink::Call& call : applicationSink_->Calls())
            requests.push_back(
                "#" + std::to_string(call.id) + " " +
                (call.args.size() > 1 ? DescribeArgument(call.args[1]).substr(5) : std::string()));
        return requests;
    }

    // Gives the application options this host set their defaults back.
    void ResetApplicationOptions() {
        for (LONG id : changed_)
            if (application_ != nullptr) application_->put_Option(id, _variant_t());
        changed_.clear();
    }

    _XMLVrnApplication* Application() const { return application_; }
    _XMLVrnDocuments* Documents() const { return documents_; }

    // A new document of the collection, heard by the sink, holding no character stream
    // nor layout yet (a test may give it a DOM of its own); the reference it comes with
    // goes with Destroy.
    DOC* Make() {
        DOC* doc = Open(_variant_t());
        if (doc != nullptr) doc->ReleaseLayoutItems(); // what the empty document's load built
        return doc;
    }
    // A document of the collection loaded from source.
    DOC* Open(const _variant_t& source) {
        if (documents_ == nullptr) return nullptr;
        std::erase_if(made_, [](LIVEHANDLE handle) { return !DOC::IsAlive(handle); });
        _XMLVrnDocument* document = nullptr;
        if (documents_->Open(source, &document) != S_OK || document == nullptr) return nullptr;
        // The sink hears what happens from now on, not the opening it is told of when it
        // connects.
        const size_t before = events.size();
        sink_->Advise(document, _XMLVrnDocumentEvents::iid);
        events.resize(before);
        newest_ = static_cast<_DocumentI*>(document);
        DOC* doc = newest_->Doc();
        if (doc != nullptr) made_.push_back(doc->Handle());
        return doc;
    }
    // Releases the automation document that owns doc (the document ends with it).
    static void Destroy(DOC* doc) {
        if (doc == nullptr) return;
        auto* owner = static_cast<_DocumentI*>(doc->Owner());
        if (owner != nullptr) owner->Release();
    }
    // The automation document of a document made here.
    static _DocumentI* AutomationOf(DOC* doc) {
        return doc != nullptr ? static_cast<_DocumentI*>(doc->Owner()) : nullptr;
    }

private:
    _DocumentI* Newest() const {
        for (LIVEHANDLE handle : made_)
            if (DOC* doc = DOC::FromHandle(handle); doc != nullptr && AutomationOf(doc) == newest_)
                return newest_;
        return nullptr;
    }
    void PutOption(Options::Level level, LONG id, const _variant_t& value) {
        switch (level) {
        case Options::kApplication:
            if (application_ != nullptr && application_->put_Option(id, value) == S_OK)
                changed_.insert(id);
            break;
        case Options::kCollection:
            if (documents_ != nullptr) documents_->put_Option(id, value, 0);
            break;
        case Options::kDocument:
            if (_DocumentI* newest = Newest())
                newest->put_Option(id, value);
            else if (documents_ != nullptr)
                documents_->put_Option(id, value, 1); // the next document's own set
            break;
        }
    }

    _XMLVrnApplication* application_ = nullptr;
    _XMLVrnDocuments* documents_ = nullptr;
    RecordingSink* sink_ = nullptr;
    RecordingSink* applicationSink_ = nullptr;
    _DocumentI* newest_ = nullptr;
    std::vector<LIVEHANDLE> made_;
    std::set<LONG> changed_;
};
