/*
 * Provokes failures in MSXML documents and checks how they are reported. A failed call passes
 * through XmlCall, which must post one line to the debug channel and keep the reason as the last
 * error text. A failed parse must give a readable report and one message box. The last error text,
 * the trace pieces, the message box hook and g_shown are shared state that outlives a single
 * check, so the code empties or restores what it depends on.
 */
#include "core/document/tests/tracecapture.h"
#include "core/document/tests/xmlfixture.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One message box request as the hook saw it. busy is sampled inside the callback because the flag
// is expected to be clear again once the report returns.
struct Shown {
    HWND owner;
    std::u16string text, caption;
    UINT type;
    bool busy;
};
std::vector<Shown> g_shown;

int CALLBACK AnswerBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_shown.push_back({owner, text, caption, type, IsXmlBusy()});
    return IDOK;
}

// The result of loadXML is not looked at: the parse error object can be fetched either way, and
// after a good parse it yields an empty report.
IXMLDOMParseErrorPtr ParseErrorOf(const char16_t* text) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    VARIANT_BOOL loaded;
    dom->loadXML(_bstr_t(text), &loaded);
    IXMLDOMParseErrorPtr error;
    dom->get_parseError(&error);
    return error;
}

} // namespace

TEST(XmlErrors, FailedCallsReachTheDebugChannelAndTheLastErrorText) {
    TraceCapture trace;
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        const char* description;
    } cases[] = {
        {"an unknown property",
         [&] { return dom->setProperty(_bstr_t(u"NoSuchProperty"), _variant_t(u"x")); },
         "Property name is invalid: NoSuchProperty"},
        {"a malformed selection-namespaces text",
         [&] { return dom->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(u"xmlns:a=")); },
         "SelectionNamespaces property value is invalid: xmlns:a="},
    };
    for (const Case& c : cases) {
        TracePieces().clear();
        HRESULT hr = c.call();
        ASSERT_TRUE(FAILED(hr)) << c.name;
        EXPECT_FALSE(XmlCall(dom, hr)) << c.name;
        char code[16];
        // Eight hex digits with leading zeros, so E_FAIL would read 0x80004005. The posted line
        // must match this form exactly.
        std::snprintf(code, sizeof code, "0x%08x", unsigned(hr));
        std::vector<std::u16string> posted = trace.Posted();
        ASSERT_EQ(posted.size(), 1u) << c.name;
        EXPECT_EQ(Narrow(posted[0]),
                  std::string(" Error code: ") + code + " Reason: " + c.description);
        EXPECT_EQ(Narrow(LastComErrorText()), c.description);
    }

    // A malformed XPath also fails with a reason.
    IXMLDOMNodeListPtr nodes;
    EXPECT_FALSE(XmlCall(dom, dom->selectNodes(_bstr_t(u"//["), &nodes)));
    EXPECT_FALSE(LastComErrorText().empty());
    std::u16string kept = LastComErrorText();

    // Success, or a failure that left no error info, changes nothing.
    trace.Posted();
    TracePieces().clear();
    EXPECT_TRUE(XmlCall(dom, S_OK));
    // Clears this thread's COM error object, so the E_FAIL reported next has no reason to offer.
    SetErrorInfo(0, nullptr);
    ReportMsxmlCallError(E_FAIL, dom, IXMLDOMDocument2::iid);
    EXPECT_TRUE(trace.Posted().empty());
    EXPECT_EQ(LastComErrorText(), kept);
}

TEST(XmlErrors, ANullReferenceRaisesForTheLargeOperations) {
    IXMLDOMDocument2Ptr dom = NewSeparateDom();
    IXMLDOMNodePtr none = Select(dom, u"/nothing");
    BSTR xml = nullptr;
    try {
        // The smart pointer raises E_POINTER in its arrow operator, while the argument is being
        // evaluated, so no HRESULT ever reaches XmlCall.
        XmlCall(none, none->get_xml(&xml));
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST(XmlErrors, FailuresOnTwoThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            IXMLDOMDocument2Ptr dom = NewSeparateDom();
            std::u16string name = t == 0 ? u"FirstUnknown" : u"SecondUnknown";
            for (int i = 0; i < 500; ++i) {
                XmlCall(dom, dom->setProperty(_bstr_t(name.c_str()), _variant_t(u"x")));
                std::u16string last = LastComErrorText();
                // Both property names contain "Unknown", so the check holds whichever thread wrote
                // last.
                ASSERT_TRUE(last.find(u"Unknown") != std::u16string::npos);
            }
            // The document has to be released while COM is still initialised on this thread; left
            // to the destructor, the release would come after CoUninitialize.
            dom = nullptr;
            CoUninitialize();
        });
    for (std::thread& thread : threads)
        thread.join();
    // The main thread reads what the workers left, so the text is shared between threads. It must
    // be one whole message, not a mix of two.
    std::string last = Narrow(LastComErrorText());
    EXPECT_TRUE(last == "Property name is invalid: FirstUnknown" ||
                last == "Property name is invalid: SecondUnknown")
        << last;
}

TEST(XmlErrors, ParseErrorTextAndBox) {
    IXMLDOMParseErrorPtr error = ParseErrorOf(u"<a>\n<b></a>");
    LONG code = 0, line = 0, position = 0;
    _bstr_t reason, source, url;
    error->get_errorCode(&code);
    error->get_reason(reason.GetAddress());
    error->get_srcText(source.GetAddress());
    error->get_url(url.GetAddress());
    error->get_line(&line);
    error->get_linepos(&position);
    ASSERT_NE(code, 0);
    std::string expected =
        "Error code: " + std::to_string(code) + "\nReason: " + Narrow(BstrText(reason)) +
        "\nText: " + Narrow(BstrText(source)) + "\nURL: " + Narrow(BstrText(url)) +
        "\nLine: " + std::to_string(line) + "\nPosition: " + std::to_string(position);
    EXPECT_EQ(Narrow(ParseErrorText(error)), expected);
    EXPECT_EQ(line, 2);

    PLATFORM_MESSAGEBOX_HOOK previous = PlatformSetMessageBoxHook(AnswerBox);
    g_shown.clear();
    EXPECT_FALSE(IsXmlBusy());
    EXPECT_EQ(ReportParseError(error), -1);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].owner, nullptr);
    EXPECT_EQ(Narrow(g_shown[0].text), expected);
    EXPECT_EQ(g_shown[0].caption, GetUIString("ParseError"));
    EXPECT_EQ(g_shown[0].type, UINT(MB_OK));
    EXPECT_TRUE(g_shown[0].busy) << "the busy flag is 1 while the box is shown";
    EXPECT_FALSE(IsXmlBusy());

    // A successful parse has no report and shows nothing.
    IXMLDOMParseErrorPtr none = ParseErrorOf(u"<a/>");
    EXPECT_TRUE(ParseErrorText(none).empty());
    EXPECT_EQ(ReportParseError(none), 0);
    EXPECT_TRUE(ParseErrorText(nullptr).empty());
    // Still the one box from the failed parse above.
    EXPECT_EQ(g_shown.size(), 1u);
    PlatformSetMessageBoxHook(previous);
}
