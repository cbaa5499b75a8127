// A library that offers data through a data object: the clipboard tests unload it while
// its data is on the clipboard.
#include "platform/com/tests/ole_sample/sample_source.h"

extern "C" DLLEXPORT IDataObject* CreateSampleDataObject(const char16_t* text) {
    std::u16string payload = std::u16string(u"<clpb>") + text + u"</clpb>";
    return new olesample::SampleSource(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"VrnXML")),
                                       olesample::PayloadOf(payload), text);
}
