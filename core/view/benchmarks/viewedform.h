// A generated form in a 1280 x 1024 view window, loaded once per shape and kept for the
// rest of the run: the view benchmarks measure commands on a form a person looks at.
#pragma once

#include "core/automation/tests/documenthost.h"
#include "core/document/doc.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/viewwindow.h"
#include "core/view/windowclasses.h"

#include <map>
#include <string>

namespace viewbench {

struct ViewedForm {
    DocumentHost owner;
    DOC* doc = nullptr;
    ViewWindow* view = nullptr;
};

// The form `formText` ({fo} expanded) under `key`; the view draws only when asked.
inline ViewedForm& ViewedFormOnce(const std::string& key, const std::string& formText) {
    static std::map<std::string, ViewedForm*> forms;
    ViewedForm*& s = forms[key];
    if (s != nullptr) return *s;
    InitScreenResources(1280 + 8, 1024 + 8);
    s = new ViewedForm();
    s->owner.application.Put(27, 1);
    s->doc = s->owner.Make();
    RegisterCoreWindowClasses(CoreModule());
    HWND hwnd = CreateWindowExW(0, kViewClassName, u"", WS_POPUP, 0, 0, 1280, 1024, nullptr,
                                nullptr, CoreModule(), s->doc);
    s->view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    s->doc->SetView(s->view);
    s->view->options = kViewNoImmediateDrawing;
    s->doc->LoadDocument(_variant_t(Expand(formText).c_str()));
    return *s;
}

} // namespace viewbench
