// The application object of a benchmark process with its document collection, made once
// and kept for the process (its documents outlive every benchmark).
#pragma once

#include "core/automation/appobject.h"

namespace benchapp {

struct Application {
    _XMLVrnApplication* application = nullptr;
    _XMLVrnDocuments* documents = nullptr;
    // layoutOption: the value of option 27, how much of a form is laid out at open (0: the
    // first page, as hosts see it).
    explicit Application(LONG layoutOption) {
        void* made = nullptr;
        if (CreateApplicationObject(_XMLVrnApplication::iid, &made) != S_OK) return;
        application = static_cast<_XMLVrnApplication*>(made);
        application->put_Option(27, _variant_t(layoutOption));
        application->get_Documents(&documents);
    }
    ~Application() {
        if (documents) documents->Release();
        if (application) application->Release();
    }
};

} // namespace benchapp
