// What loading and the style-sheet commands need of layout, the CSS import, the data
// model and its schemas, which come with their own parts of the core. Each service has a
// plain behaviour here (the least that keeps a loaded document consistent) and can be
// replaced as a whole (by those parts, and by tests that record the calls).
#pragma once

#include "platform/msxml.h"

class DOC;
class POOLITEM;

// Loads the XML Schemas named by a schema-location text into the schema cache (flags
// other than 0: the root's xsi attributes follow). Plain behaviour: that load
// (core/data/schemasources.h).
void ApplySchemaLocations(DOC* doc, const WCHAR* text, int flags);
// Loads a data document into the open form through the form's data transformation.
// Plain behaviour: that load (core/data/formdata.h).
void LoadFormDataTransform(DOC* doc, IXMLDOMDocument2* data);
// Imports the document's CSS style sheet; 0 for success. Plain behaviour: the import
// through Cascor (core/layout/cssimport.h).
int ImportCss(DOC* doc);

struct LATERSERVICES {
    // DOC::StartFormat, DOC::ReattachLayout (after the detached flag was tested),
    // DOC::Format: plain behaviour lays nothing out.
    bool (*startFormat)(DOC*) = nullptr;
    bool (*reattachLayout)(DOC*) = nullptr;
    bool (*format)(DOC*, POOLITEM* start, int mode, int caretRequest, int noPump) = nullptr;
    int (*importCss)(DOC*) = nullptr;
    // DOC::SaveStyleSheet: plain behaviour writes the CSS text to the style-sheet file.
    bool (*saveStyleSheet)(DOC*) = nullptr;
    // DOC::HasDataModel: plain behaviour looks for fm:model under the form parameters
    // and caches the answer in the status word; DOC::LoadDataModel builds the model
    // (core/data/datamodel.h) and answers whether it was attached.
    bool (*hasDataModel)(DOC*) = nullptr;
    bool (*loadDataModel)(DOC*) = nullptr;
    void (*applySchemaLocations)(DOC*, const WCHAR*, int) = nullptr;
    void (*loadFormDataTransform)(DOC*, IXMLDOMDocument2*) = nullptr;
};
// Replaces the services that are set in `services` (null members keep the plain
// behaviour); answers the previous set.
LATERSERVICES SetLaterServices(const LATERSERVICES& services);
