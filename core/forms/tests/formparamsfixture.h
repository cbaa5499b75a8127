// The application form loaded by DOC::LoadDocument from a private folder (with the copy of
// its template's update file), today's date fixed, and the XML layer's read limits put
// back after each test.
#pragma once

#include "core/document/tests/loadfixture.h"
#include "core/forms/templates.h"
#include "platform/msxml/limits.h"

#include <csignal>

class FormParamsTest : public LoadTest {
protected:
    static constexpr char16_t kToday[] = u"2026-03-10";

    void SetUp() override {
        LoadTest::SetUp();
        // A peer that stops reading must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FORMS_DIR) /
                                       "market-stall-summary.xsl",
                                   folder_ / "market-stall-summary.xsl");
        previousClock_ = SetTodayClock([] { return std::u16string(kToday); });
        limits_ = GetXmlReadLimits();
        ASSERT_TRUE(Load(_variant_t(Sample("market-stall-application.fo").c_str())));
    }
    void TearDown() override {
        SetXmlReadLimits(limits_);
        SetTodayClock(previousClock_);
        LoadTest::TearDown();
    }

    static std::string Text(const _bstr_t& text) { return Narrow(BstrText(text)); }
    // The field element that carries the attribute with the value.
    IXMLDOMNodePtr Field(const std::u16string& attribute, const std::u16string& value) {
        for (const IXMLDOMNodePtr& node : SelectAll(doc_->dom, u"//fo:inline")) {
            if (AttributeText(node, attribute.c_str()) == value) return node;
        }
        return nullptr;
    }

private:
    TodayClock previousClock_ = nullptr;
    XmlReadLimits limits_;
};
