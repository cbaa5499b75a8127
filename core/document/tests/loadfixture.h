// A document made through the application in this process, with recording stand-ins for layout and
// the data model, the message boxes it shows, a private folder holding copies of the sample forms,
// and the sources a form can be loaded from.
#pragma once

#include "core/document/doc.h"
#include "core/document/tests/bytevariant.h"
#include "core/document/domread.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/laterservices.h"
#include "core/document/tests/xmlfixture.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ShownBox {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT type;
};

inline std::vector<ShownBox>& ShownBoxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}

inline int RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    ShownBoxes().push_back({owner, text ? text : u"", caption ? caption : u"", type});
    return IDOK;
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::u16string Utf16(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

inline std::string VariantString(const VARIANT& v) {
    if (v.vt != VT_BSTR) return v.vt == VT_EMPTY ? "(empty)" : "(not a string)";
    return Narrow(BstrText(v.bstrVal));
}

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShownBoxes().clear();
        previousHook_ = PlatformSetMessageBoxHook(RecordBox);
        std::string pattern = (std::filesystem::temp_directory_path() / "load-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        for (const char* name :
             {"market-stall-application.fo", "address-notice.fo", "default-namespace.fo"})
            std::filesystem::copy_file(std::filesystem::path(SAMPLE_FORMS_DIR) / name,
                                       folder_ / name);
        doc_ = owner_.Make();
        later_.calls.log.clear(); // what making the document did
    }
    void TearDown() override {
        if (doc_) DocumentHost::Destroy(doc_);
        PlatformSetMessageBoxHook(previousHook_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string Sample(const char* name) const { return (folder_ / name).string(); }
    bool Load(const _variant_t& source) { return doc_->LoadDocument(source); }
    bool LoadText(const std::string& xml) { return Load(_variant_t(Expand(xml).c_str())); }
    // A fresh document (for a test that loads more than once from scratch).
    void Renew() {
        DocumentHost::Destroy(doc_);
        doc_ = owner_.Make();
        later_.calls.log.clear(); // what making the document did
    }
    std::string RootName() {
        IXMLDOMElementPtr root = DocumentElement(doc_->dom);
        return root ? Narrow(NodeName(root)) : "(none)";
    }

    DocumentHost owner_;
    DOC* doc_ = nullptr;
    LaterRecorder later_;
    std::filesystem::path folder_;

private:
    PLATFORM_MESSAGEBOX_HOOK previousHook_ = nullptr;
};
