// Late-bound calls (IDispatch) on the objects of the XML document layer.
#include "platform/msxml/nodeimpl.h"

namespace msxml_impl {

HRESULT DispatchIdsOfNames(const IID* const*, LPOLESTR*, UINT count, DISPID* ids) {
    if (!ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchInvoke(IUnknown*, DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*) {
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace msxml_impl
