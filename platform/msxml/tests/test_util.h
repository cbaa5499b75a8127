// Helpers shared by the tests of the document objects.
#pragma once

#include "platform/msxml.h"

#include <gtest/gtest.h>

#include <string>

namespace msxml_test {

template <class I> using Ptr = _com_ptr_t<I>;
using Doc = Ptr<IXMLDOMDocument2>;

// The UTF-8 text of a BSTR, which it frees.
inline std::string S(BSTR b) {
    return b ? static_cast<const char*>(_bstr_t(b, false)) : "";
}

// A new document that loads synchronously.
inline Doc NewDoc(bool freeThreaded = false) {
    Doc doc;
    EXPECT_EQ(
        CreateDOMDocument40(freeThreaded, IXMLDOMDocument2::iid, reinterpret_cast<void**>(&doc)),
        S_OK);
    doc->put_async(VARIANT_FALSE);
    return doc;
}

// The description of the thread's last error info, or "".
inline std::string ErrorDescription() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    return S(text);
}

} // namespace msxml_test
