// Recording stand-ins for the services that layout, the CSS import and the data model
// give the document: each call is logged by name, and the data-model answer can be
// scripted. Installed for the life of one Recorder.
#pragma once

#include "core/document/doc.h"
#include "core/document/laterparts.h"

#include <string>
#include <vector>

struct LaterCalls {
    std::vector<std::string> log;
    std::vector<std::u16string> schemaTexts;
    std::vector<std::u16string> dataRoots; // XML of each data document handed over
    std::vector<LONG> dataIndexes;         // the signature data index at each
    bool hasDataModel = false;
    int importResult = 0;
};

class LaterRecorder {
public:
    LaterRecorder() {
        Current() = &calls;
        LATERSERVICES s;
        s.startFormat = [](DOC*) { return Log("StartFormat"), true; };
        s.reattachLayout = [](DOC* doc) {
            Log("ReattachLayout");
            doc->ClearFlags(kDocLayoutDetached);
            return true;
        };
        s.format = [](DOC*, POOLITEM*, int mode, int, int) {
            return Log("Format " + std::to_string(mode)), true;
        };
        s.importCss = [](DOC*) { return Log("ImportCss"), Current()->importResult; };
        s.saveStyleSheet = [](DOC*) { return Log("SaveStyleSheet"), true; };
        s.hasDataModel = [](DOC*) { return Log("HasDataModel"), Current()->hasDataModel; };
        s.loadDataModel = [](DOC*) { return Log("LoadDataModel"), true; };
        s.applySchemaLocations = [](DOC*, const WCHAR* text, int) {
            Log("ApplySchemaLocations");
            Current()->schemaTexts.push_back(text ? text : u"");
        };
        s.loadFormDataTransform = [](DOC* doc, IXMLDOMDocument2* data) {
            Log("LoadFormDataTransform");
            BSTR xml = nullptr;
            IXMLDOMElement* root = nullptr;
            if (data && SUCCEEDED(data->get_documentElement(&root)) && root) {
                root->get_xml(&xml);
                root->Release();
            }
            Current()->dataRoots.push_back(xml ? std::u16string(xml, SysStringLen(xml)) : u"");
            SysFreeString(xml);
            Current()->dataIndexes.push_back(doc->signatureDataIndex);
        };
        previous_ = SetLaterServices(s);
    }
    ~LaterRecorder() {
        SetLaterServices(previous_);
        Current() = nullptr;
    }
    LaterRecorder(const LaterRecorder&) = delete;
    LaterRecorder& operator=(const LaterRecorder&) = delete;

    LaterCalls calls;

private:
    static LaterCalls*& Current() {
        static LaterCalls* current = nullptr;
        return current;
    }
    static void Log(const std::string& name) {
        if (Current()) Current()->log.push_back(name);
    }
    LATERSERVICES previous_;
};
