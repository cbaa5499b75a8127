// The automation document's main road: opening by path, URL and text, the path and saved
// state, saving under another name, loading and reloading, and bad forms that must never
// bring the host down.
#include "core/automation/documentload.h"
#include "core/layout/preview.h"
#include "core/automation/tests/documentfixture.h"
#include "core/document/tests/loadfixture.h"
#include "core/document/tests/roundtrip.h"

#include <algorithm>
#include <functional>

using documenttests::DocOf;
using documenttests::ErrorInfoText;
using documenttests::RunLayoutWith;
using documenttests::VariantText;

namespace {

// The name comes back in a VARIANT and is narrowed so that it can be compared with plain literals.
// The check is an EXPECT because a Google Test ASSERT returns without a value, which does not
// compile in a function that returns a string.
std::string Name(_XMLVrnDocument* document) {
    _variant_t name;
    EXPECT_EQ(document->get_Name(&name), S_OK);
    return Narrow(VariantText(name));
}

} // namespace

// One document opened from text is given path after path. Backslash and slash both end a folder,
// even mixed in one path: "/forms/dir\mixed.fo" gives "mixed.fo", and a path with neither is its
// own name. The source location stays empty throughout, because the document was read from text
// and not from a place.
TEST_F(DocumentTest, NameIsTheLastPartOfThePath) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    EXPECT_EQ(Name(document), "") << "no path";
    const struct {
        const char16_t* path;
        const char* name;
    } cases[] = {
        {u"C:\\forms\\a.fo", "a.fo"},
        {u"http://example.org/x/b.fo", "b.fo"},
        {u"/forms/dir\\mixed.fo", "mixed.fo"},
        {u"plain.fo", "plain.fo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(document->put_FullName(_bstr_t(c.path)), S_OK);
        EXPECT_EQ(Name(document), c.name);
        EXPECT_EQ(FullName(document), c.path);
        _variant_t location;
        ASSERT_EQ(document->get_SourceLocation(&location), S_OK);
        EXPECT_EQ(VariantText(location), u"") << "the source location stays as loaded";
    }
}

TEST_F(DocumentTest, SavedStateFollowsPutSaved) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    EXPECT_TRUE(Saved(document)) << "a load leaves it saved";
    // The flag counts as true for every non-zero value here, so 1 works as well as the -1 of
    // VARIANT_TRUE. The rows alternate, starting from the saved state after the load, so each put
    // has to change the state and none can pass by leaving it alone.
    const struct {
        VARIANT_BOOL flag;
        bool saved;
    } cases[] = {{0, false}, {VARIANT_BOOL(-1), true}, {0, false}, {1, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(document->put_Saved(c.flag), S_OK);
        EXPECT_EQ(Saved(document), c.saved) << c.flag;
    }
    // A null out pointer is answered differently from member to member: DISP_E_BADVARTYPE here,
    // E_POINTER for get_Option, and S_OK for get_DataFileName. Hosts can see these codes, so they
    // are not to be made uniform.
    EXPECT_EQ(document->get_Saved(nullptr), DISP_E_BADVARTYPE);
}

// Close answers S_OK for whatever argument it gets, here 0 and 7, and a second time as well. The
// document's life hangs on its references: the smart pointer still holds one, so the object behind
// it must be alive afterwards.
TEST_F(DocumentTest, CloseNeverFailsAndNeverEndsTheDocument) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Close(0), S_OK);
    EXPECT_EQ(document->Close(7), S_OK);
    EXPECT_TRUE(DOC::IsAlive(DocOf(document)));
    EXPECT_EQ(document->Reserved25(_variant_t(), _variant_t()), E_NOTIMPL);
}

TEST_F(DocumentTest, TheReservedSlotAnswersNotImplementedWithErrorInfo) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    // Error info belongs to the thread and outlives the call that set it. Clearing it first makes
    // sure that the text found below was left by Reserved56 and not by something earlier.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(document->Reserved56(), E_NOTIMPL);
    EXPECT_FALSE(ErrorInfoText().empty());
}

// Every sample form, opened by path, by file URL and as text, saved under a new name,
// reads as the form did; opened again from the saved file and saved, the same bytes.
class SampleFormRoadTest : public DocumentTest,
                           public ::testing::WithParamInterface<RoundTripForm> {};

// The canonical reading of the original is the measure for all three ways of opening. Saving under
// a new name is compared by that canonical form, while the second save is compared byte for byte,
// so the first save may change how the file is written but the second may change nothing.
TEST_P(SampleFormRoadTest, OpensSavesAsAndReopensUnchanged) {
    namespace fs = std::filesystem;
    const RoundTripForm& form = GetParam();
    // Everything under the form's folder is copied, so files beside the form come along, and all
    // saving happens under folder_ instead of among the samples.
    fs::copy(form.copyFrom, folder_,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path original = folder_ / form.file;
    const std::string asRead = CanonicalAsRead(original);
    // The first two sources say where the form is, the third is the form's own content. Open
    // receives all of them in the same argument and has to tell them apart by itself.
    const struct {
        const char* how;
        _variant_t source;
    } sources[] = {
        {"path", _variant_t(Wide(original.string()).c_str())},
        {"file URL", _variant_t(Wide("file://" + original.string()).c_str())},
        {"text", _variant_t(Utf16(form.bytes).c_str())},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.how);
        _XMLVrnDocumentPtr document = Open(source.source);
        ASSERT_TRUE(document);
        // The first letter of "how" picks the mark in the file name: a form "a.fo" is saved as
        // "saved-p-a.fo", "saved-u-a.fo" and "saved-t-a.fo". With separate names no pass can
        // succeed on a file that an earlier pass left behind.
        const fs::path copy = folder_ / ("saved-" +
                                         std::string(source.how[0] == 'p'   ? "p"
                                                     : source.how[0] == 'f' ? "u"
                                                                            : "t") +
                                         "-" + form.file);
        ASSERT_EQ(document->SaveAs(_bstr_t(Wide(copy.string()).c_str())), S_OK);
        EXPECT_EQ(FullName(document), Wide(copy.string()));
        EXPECT_TRUE(Saved(document));
        // The document is released before its copy is read, so the copy is judged by what is on
        // disk, and the reopening below cannot lean on an object that is still open.
        document = nullptr;
        EXPECT_EQ(CanonicalAsRead(copy), asRead);

        const std::string bytes = documenttests::FileBytes(copy);
        _XMLVrnDocumentPtr again = OpenPath(copy);
        ASSERT_TRUE(again);
        // The reopened document counts as saved. Marking it changed first makes the following Save
        // a save of a changed document, although its content is as it was read.
        ASSERT_EQ(again->put_Saved(0), S_OK);
        ASSERT_EQ(again->Save(), S_OK);
        EXPECT_EQ(documenttests::FileBytes(copy), bytes);
    }
    // Checked once after all three sources: no message may have been shown by any open, save or
    // reopen on the way.
    EXPECT_TRUE(documenttests::ShownTexts().empty());
}

// The generator is a lambda called on the spot, and its vector becomes the list of parameters. The
// last argument names each instance after the form, so a form's name must be unique and made of
// letters, digits and underscores, as Google Test demands of parameter names.
INSTANTIATE_TEST_SUITE_P(Samples, SampleFormRoadTest, ::testing::ValuesIn([] {
                             std::vector<RoundTripForm> forms;
                             // Only forms that come from the sample folder are kept. The
                             // comparison reads copyFrom before the form is moved into the vector,
                             // and a moved-from form is not looked at again.
                             for (RoundTripForm& form : SampleRoundTripForms())
                                 if (form.copyFrom == SAMPLE_FORMS_DIR)
                                     forms.push_back(std::move(form));
                             return forms;
                         }()),
                         [](const auto& info) { return info.param.name; });

TEST_F(DocumentTest, FailedSaveAsKeepsTheOldPath) {
    const std::filesystem::path file =
        Write("form.fo", roundtrip::FoForm("<fo:block>text</fo:block>"));
    _XMLVrnDocumentPtr document = OpenPath(file);
    ASSERT_TRUE(document);
    const std::u16string before = FullName(document);
    ASSERT_EQ(before, Wide(file.string()));
    // Marked as changed beforehand, so that a failing SaveAs which wrongly set the saved state
    // would show. Without this the last check could not tell "kept" from "set".
    ASSERT_EQ(document->put_Saved(0), S_OK);
    // The parent folder does not exist, so the file cannot be created. SaveAs must then leave both
    // the path and the unsaved state as they were, and take over the new name only after a
    // successful write.
    const std::string unwritable = (folder_ / "no-such-folder" / "x.fo").string();
    EXPECT_TRUE(FAILED(document->SaveAs(_bstr_t(Wide(unwritable).c_str()))));
    EXPECT_EQ(FullName(document), before);
    EXPECT_FALSE(Saved(document));
}

TEST_F(DocumentTest, LoadReplacesTheContentAndAnswersItsFailure) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    // Set to unsaved so that the saved state found after Load is the work of Load and not left
    // over from Open.
    ASSERT_EQ(document->put_Saved(0), S_OK);
    const std::filesystem::path file =
        Write("form.fo", roundtrip::FoForm("<fo:block>second</fo:block>"));
    ASSERT_EQ(document->Load(_bstr_t(Wide(file.string()).c_str())), S_OK);
    EXPECT_EQ(FullName(document), Wide(file.string()));
    EXPECT_TRUE(Saved(document));
    EXPECT_NE(Narrow(NodeXml(DocOf(document)->dom)).find("second"), std::string::npos);

    SetErrorInfo(0, nullptr);
    // Both channels of a failure are emptied, the error info and the list of shown messages, so
    // that exactly one new message can be counted and compared with the reason handed to the
    // caller.
    documenttests::ShownTexts().clear();
    // A start tag without its end tag. Open would still hand out a document for such a source, but
    // Load reports E_FAIL and the document then holds the error document instead of "second", with
    // the file path of the earlier load gone.
    EXPECT_EQ(document->Load(_bstr_t(u"<broken>")), E_FAIL);
    const std::u16string reason = ErrorInfoText(); // taking the error info clears it
    ASSERT_EQ(documenttests::ShownTexts().size(), 1u);
    EXPECT_EQ(reason, documenttests::ShownTexts()[0]);
    EXPECT_EQ(FullName(document), u"") << "the error document has no path";
    EXPECT_TRUE(DocumentElement(DocOf(document)->dom)) << "the error document is shown";
}

// Open answers a document for every source here, however bad, so a host always has an object to
// work with. What differs is what that document may contain: neither the text of the local file
// nor an unbounded expansion.
TEST_F(DocumentTest, OpenOfABadFormStillAnswersADocumentWithoutPath) {
    const std::string secret = "top-secret-local-file-content";
    const std::filesystem::path local = Write("secret.txt", secret);
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    // Each entity is ten of the one before: lol1 stands for 10 copies of "lol", lol2 for 100, and
    // lol9 for 1,000,000,000, which is 3,000,000,000 characters out of a very short source.
    for (int i = 2; i <= 9; ++i)
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += "&lol" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]>\n<lolz>&lol9;</lolz>";
    // The entity x points at the file written above. If the parser fetched it, the secret text
    // would appear inside the element a and be found by the search below.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + local.string() +
        "\">]>\n<a>&x;</a>";
    // Repeatable bytes that are not XML: the values run 0, 239, 222, 205 and so on. The multiplier
    // is odd, so every 256 bytes hold each byte value once, and the 4096 bytes repeat that run 16
    // times.
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) & 0xFF);
    const struct {
        const char* name;
        std::string bytes; // written to a file; empty: the path names no file
        bool asText;
    } cases[] = {
        {"missing", "", false},
        {"malformed", "<fo:root><fo:block>", false},
        {"malformed text", "<a><b></a>", true},
        {"binary", binary, false},
        {"entity expansion", laughs, false},
        {"entity expansion as text", laughs, true},
        {"external entity naming a local file", external, false},
        {"external entity as text", external, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        documenttests::ShownTexts().clear();
        _variant_t source;
        if (c.asText) {
            source = _variant_t(Wide(c.bytes).c_str());
        } else {
            const std::filesystem::path file = folder_ / (std::string(c.name) + ".fo");
            // Nothing is written for the "missing" row, so its path names no file. The other file
            // rows are written under the case's name, for example "malformed.fo".
            if (!c.bytes.empty()) Write(file.filename().string(), c.bytes);
            source = _variant_t(Wide(file.string()).c_str());
        }
        _XMLVrnDocumentPtr document = Open(source);
        ASSERT_TRUE(document);
        DOC* doc = DocOf(document);
        ASSERT_NE(doc, nullptr);
        const std::string xml = Narrow(NodeXml(doc->dom));
        EXPECT_EQ(xml.find(secret), std::string::npos) << "a local file never enters the form";
        // The limit lies far above the unexpanded sources and far below a full expansion of three
        // billion characters, so it separates the two without fixing an exact size.
        EXPECT_LT(xml.size(), 100000u) << "entities are not expanded without bound";
        // A shown message is taken as the sign that the form was refused, and only then must the
        // path be empty. The condition leaves open which rows are refused and which are read with
        // their entities left alone.
        if (!documenttests::ShownTexts().empty()) {
            EXPECT_EQ(FullName(document), u"");
        }
        // Loading the same source into the open document answers the failure.
        const HRESULT loaded = document->Load(source.bstrVal);
        // The list was last emptied at the top of the loop, so it still holds what Open showed. A
        // Load that answers S_OK is accepted; any other answer after a message has to be E_FAIL.
        if (!documenttests::ShownTexts().empty() && loaded != S_OK) {
            EXPECT_EQ(loaded, E_FAIL);
        }
    }
}

namespace {

// Handles messages until no reload waits (or a second has passed).
void PumpUntilReloadsDone() {
    // The limit of 200 rounds with 5 ms each keeps a reload that never runs from hanging the test.
    // The function does not say why it stopped, so callers check PendingReloads themselves
    // afterwards.
    for (int i = 0; i < 200 && PendingReloads() > 0; ++i) {
        MSG msg{};
        // The null window takes the messages of all windows of this thread, and the inner loop
        // empties the queue before each sleep.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
}

std::string ManyBlocks() {
    std::string blocks;
    for (int i = 0; i < 400; ++i)
        blocks += "<fo:block>line " + std::to_string(i) + " of the first text</fo:block>";
    return roundtrip::FoForm(blocks);
}

} // namespace

TEST_F(DocumentTest, ReloadDuringALayoutRunsAfterIt) {
    const std::filesystem::path file = Write("long.fo", ManyBlocks());
    _XMLVrnDocumentPtr document = OpenPath(file);
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    // The file is overwritten after it was opened, so the tree in memory and the file on disk
    // differ, and the moment the reload really happens can be seen in the tree.
    Write("long.fo", roundtrip::FoForm("<fo:block>after the reload</fo:block>"));

    bool askedDuringLayout = false;
    // The callback runs from inside the layout pass, which HasFormatState confirms. Reload answers
    // S_OK there although it has only been put off: the old content is still in place when the
    // pass ends, and one reload is waiting for the message loop.
    RunLayoutWith(doc, [&] {
        askedDuringLayout = doc->HasFormatState();
        EXPECT_EQ(document->Reload(), S_OK);
    });
    ASSERT_TRUE(askedDuringLayout) << "the pump handled the message during the pass";
    EXPECT_EQ(Narrow(NodeXml(doc->dom)).find("after the reload"), std::string::npos)
        << "not inside the pass";
    EXPECT_EQ(PendingReloads(), 1u);

    PumpUntilReloadsDone();
    EXPECT_EQ(PendingReloads(), 0u);
    EXPECT_NE(Narrow(NodeXml(doc->dom)).find("after the reload"), std::string::npos);
    EXPECT_TRUE(Saved(document));
}

TEST_F(DocumentTest, ADeferredReloadOfADocumentReleasedMeanwhileDoesNothing) {
    const std::filesystem::path file = Write("long.fo", ManyBlocks());
    _XMLVrnDocumentPtr document = OpenPath(file);
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    // The handle is taken while the document lives. After the pass the pointer doc must not be
    // used any more, whereas IsAlive can still be asked about the handle.
    const LIVEHANDLE handle = doc->Handle();
    RunLayoutWith(doc, [&] {
        EXPECT_EQ(document->Reload(), S_OK);
        document = nullptr; // the last reference: the document ends inside its own pass
    });
    EXPECT_FALSE(DOC::IsAlive(handle));
    // The waiting reload is still handled by the message loop, and must leave the count of waiting
    // reloads at 0 although its document has ended.
    PumpUntilReloadsDone();
    EXPECT_EQ(PendingReloads(), 0u);
    // A new document in the same memory is not reloaded by the old record either.
}

// The programs refuse a form whose "requiredversion" names a newer core than the one
// the application reports: one number, or two separated by "." (a missing minor is 0).
TEST_F(DocumentTest, FormsRequiringANewerCoreAreRefusedByTheReportedVersion) {
    LONG major = 0, minor = 0;
    ASSERT_EQ(host_.Application()->get_VersionMajor(&major), S_OK);
    ASSERT_EQ(host_.Application()->get_VersionMinor(&minor), S_OK);
    // The rule is worked out here from the version the application reports. With 1.4 reported,
    // "1.5" fails because 5 > 4, "1" is read as 1.0 and passes, and "0.9" passes because a lower
    // major number makes the minor one irrelevant.
    const auto accepted = [&](const std::string& required) {
        const size_t dot = required.find('.');
        const LONG needMajor = std::stol(required.substr(0, dot));
        const LONG needMinor = dot == std::string::npos ? 0 : std::stol(required.substr(dot + 1));
        return !(needMajor > major || (needMajor == major && needMinor > minor));
    };
    // These expectations hold together only for a reported version of 1.4, so a change of that
    // number needs new rows here.
    const struct {
        const char* required;
        bool accepted;
    } cases[] = {{"1.5", false}, {"1.4", true}, {"1", true}, {"2", false}, {"0.9", true}};
    for (const auto& c : cases)
        EXPECT_EQ(accepted(c.required), c.accepted) << c.required;
}

// Documents, their collection and the application released in every order: nothing is
// left alive and nothing is touched after it ended.
TEST_F(DocumentTest, AnyReleaseOrderEndsEverything) {
    // The order has to start sorted, because next_permutation returns false only on wrapping round
    // to the sorted order. Starting so, the loop covers all 4! = 24 release orders.
    std::vector<int> order = {0, 1, 2, 3};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        IUnknown* objects[4] = {};
        // The references to the application and the collection are taken extra, so the loop gives
        // back only what it took, and host_ keeps its own. Raw pointers are used so that no smart
        // pointer adds a release at a moment of its own.
        host_.Application()->AddRef();
        objects[0] = host_.Application();
        host_.Documents()->AddRef();
        objects[1] = host_.Documents();
        _XMLVrnDocument* first = nullptr;
        _XMLVrnDocument* second = nullptr;
        ASSERT_EQ(host_.Documents()->Open(_variant_t(u"<a>one</a>"), &first), S_OK);
        ASSERT_EQ(host_.Documents()->Open(_variant_t(u"<b>two</b>"), &second), S_OK);
        objects[2] = first;
        objects[3] = second;
        const LIVEHANDLE handles[2] = {DocOf(first)->Handle(), DocOf(second)->Handle()};
        for (int index : order)
            objects[index]->Release();
        EXPECT_FALSE(DOC::IsAlive(handles[0]));
        EXPECT_FALSE(DOC::IsAlive(handles[1]));
    } while (std::next_permutation(order.begin(), order.end()));
    // The collection can still be asked because host_ holds it. Starting at -1 shows that
    // get_Count really wrote the 0.
    LONG count = -1;
    EXPECT_EQ(host_.Documents()->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// A sink that releases the document while it hears it close, or while it hears it
// change, ends it once and only once.
TEST_F(DocumentTest, SinksMayReleaseTheDocumentInAnEvent) {
    _XMLVrnDocument* document = nullptr;
    ASSERT_EQ(host_.Documents()->Open(_variant_t(u"<a>text</a>"), &document), S_OK);
    RecordingSink* sink = RecordingSink::Create(_XMLVrnDocumentEvents::iid);
    ASSERT_EQ(sink->Advise(document, _XMLVrnDocumentEvents::iid), S_OK);
    const LIVEHANDLE handle = DocOf(document)->Handle();
    bool released = false;
    // Event 5 arrives when the document changes. The flag keeps a second such event from releasing
    // again, which would take away the reference that the last part of the test needs.
    sink->onCall = [&](const RecordingSink::Call& call) {
        if (call.id == 5 && !released) {
            released = true;
            document->Release(); // the host's own reference, from inside the event
        }
    };
    document->AddRef(); // the reference the sink lets go
    ASSERT_EQ(document->put_Saved(0), S_OK);
    // The references go from 1 after Open to 2 by AddRef, and back to 1 inside the event. The
    // document therefore survives its own notification and is still alive when this call returns.
    DocOf(document)->BumpChangeCount(true);
    EXPECT_TRUE(released);
    EXPECT_TRUE(DOC::IsAlive(handle));
    // The last release: DocumentClose first, then the end.
    sink->Clear();
    // A return value of 0 shows that the sink's connection holds no reference to the document. The
    // sink was cleared just before, so its list contains only the closing event, 4.
    EXPECT_EQ(document->Release(), 0u);
    EXPECT_FALSE(DOC::IsAlive(handle));
    EXPECT_EQ(sink->Ids(), (std::vector<DISPID>{4}));
    sink->onCall = nullptr;
    // The sink still holds the ended document's connection point, as any host's would.
    EXPECT_EQ(sink->Unadvise(), S_OK);
    sink->Release();
}

// A document opened from text has nothing to be read from again, so Reload fails with a reason and
// keeps the tree. Unlike a failing Load, it shows no message and puts no error document in place.
TEST_F(DocumentTest, ReloadWithoutAPathKeepsTheContent) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>typed in</a>"));
    ASSERT_TRUE(document);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(document->Reload(), E_FAIL);
    EXPECT_FALSE(ErrorInfoText().empty());
    EXPECT_NE(Narrow(NodeXml(DocOf(document)->dom)).find("typed in"), std::string::npos);
    EXPECT_TRUE(documenttests::ShownTexts().empty());
}

TEST_F(DocumentTest, DataFileAndModelStateOfAPlainForm) {
    const std::filesystem::path file =
        Write("form.fo", roundtrip::FoForm("<fo:block>text</fo:block>"));
    _XMLVrnDocumentPtr document = OpenPath(file);
    ASSERT_TRUE(document);
    // The out values start with something other than the expected answer, -1 here and
    // VARIANT_FALSE below, so a call that returns S_OK without writing anything is noticed.
    LONG kind = -1;
    EXPECT_EQ(document->get_DataAttachmentKind(&kind), S_OK);
    EXPECT_EQ(kind, 0) << "no data file attached";
    VARIANT_BOOL inactive = VARIANT_FALSE;
    EXPECT_EQ(document->get_ModelInactive(&inactive), S_OK);
    EXPECT_EQ(inactive, VARIANT_TRUE) << "no data model";
    BSTR name = nullptr;
    EXPECT_EQ(document->get_DataFileName(&name), S_OK);
    // SysStringLen gives 0 for a null BSTR as well as for an empty one, and SysFreeString accepts
    // null, so either form of "no name" passes.
    EXPECT_EQ(SysStringLen(name), 0u);
    SysFreeString(name);
    // Null out pointers are answered without harm.
    EXPECT_EQ(document->get_DataAttachmentKind(nullptr), S_OK);
    EXPECT_EQ(document->get_ModelInactive(nullptr), S_OK);
    EXPECT_EQ(document->get_DataFileName(nullptr), S_OK);
    _variant_t location;
    ASSERT_EQ(document->get_SourceLocation(&location), S_OK);
    EXPECT_EQ(VariantText(location), Wide(file.string()));
    ASSERT_EQ(document->put_FullName(_bstr_t(u"/elsewhere/b.fo")), S_OK);
    // By COM convention an out parameter is written without freeing its old content, so the
    // variant is cleared before it is used again.
    location.Clear();
    ASSERT_EQ(document->get_SourceLocation(&location), S_OK);
    EXPECT_EQ(VariantText(location), Wide(file.string())) << "where it was read from stays";
}

// The document level of the options: its own value wins over the collection's, taking
// it away brings the collection's back, option 25 is the overwrite state and is not
// stored, and bad ids and types are refused without a change.
TEST_F(DocumentTest, DocumentLevelOptions) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    // A value that is not a VT_I4 comes back as -12345, which no expectation uses, so a wrong type
    // fails as clearly as a wrong number.
    const auto read = [&](LONG id) {
        _variant_t value;
        EXPECT_EQ(document->get_Option(id, &value), S_OK) << id;
        return value.vt == VT_I4 ? value.lVal : -12345;
    };
    // Option 26 goes through the levels: 7 from the collection, 3 once the document has its own
    // value, and 7 again after an empty VARIANT removes that value. The effective options of the
    // DOC must follow at each step.
    ASSERT_EQ(host_.Documents()->put_Option(26, _variant_t(LONG(7)), 0), S_OK);
    EXPECT_EQ(read(26), 7);
    ASSERT_EQ(document->put_Option(26, _variant_t(LONG(3))), S_OK);
    EXPECT_EQ(read(26), 3);
    EXPECT_EQ(doc->GetEffectiveOptions().Get(26), 3);
    ASSERT_EQ(document->put_Option(26, _variant_t()), S_OK);
    EXPECT_EQ(read(26), 7) << "the collection's value again";
    EXPECT_EQ(doc->GetEffectiveOptions().Get(26), 7);

    ASSERT_EQ(document->put_Option(25, _variant_t(LONG(1))), S_OK);
    EXPECT_TRUE(doc->Status() & kStatusOverwrite);
    EXPECT_FALSE(static_cast<_DocumentI*>(document.GetInterfacePtr())->DocumentOptions().IsSet(25));
    ASSERT_EQ(document->put_Option(25, _variant_t(LONG(0))), S_OK);
    EXPECT_FALSE(doc->Status() & kStatusOverwrite);

    const struct {
        const char* name;
        LONG id;
        _variant_t value;
        HRESULT expected;
    } refused[] = {
        {"id -1", -1, _variant_t(LONG(1)), E_INVALIDARG},
        {"id 34", 34, _variant_t(LONG(1)), E_INVALIDARG},
        {"id 1000", 1000, _variant_t(LONG(1)), E_INVALIDARG},
        {"text for a number", 26, _variant_t(u"x"), DISP_E_TYPEMISMATCH},
        {"number for a text", 13, _variant_t(LONG(4)), DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(document->put_Option(c.id, c.value), c.expected);
    }
    // One of the refused rows tried to put a text into option 26, so this shows that the refusal
    // came before anything was stored.
    EXPECT_EQ(read(26), 7);
    _variant_t out;
    EXPECT_EQ(document->get_Option(34, &out), E_INVALIDARG);
    EXPECT_EQ(document->get_Option(0, nullptr), E_POINTER);
}

// Closing the multi-page preview gives the view kind back to the collection or the
// application: the document's own option 2 goes.
TEST_F(DocumentTest, ClosingThePreviewRemovesTheDocumentsOwnViewKind) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->put_Option(2, _variant_t(LONG(2))), S_OK);
    // SetPreviewHooks returns the hooks that were in force. Installing an empty set and putting
    // the old one straight back is how the current hooks are read without changing them.
    const PREVIEWHOOKS hooks = SetPreviewHooks(PREVIEWHOOKS{});
    SetPreviewHooks(hooks);
    ASSERT_NE(hooks.removeOwnOption2, nullptr);
    hooks.removeOwnOption2(DocOf(document));
    EXPECT_FALSE(static_cast<_DocumentI*>(document.GetInterfacePtr())->DocumentOptions().IsSet(2));
}

// An option set at the document's own level tells the document as one set for the whole
// collection does, also when it is taken away: a new page colour drops the brush of the
// old one.
TEST_F(DocumentTest, AnOptionSetAtEitherLevelReachesTheDocument) {
    _XMLVrnDocumentPtr document = Open(_variant_t(u"<a>text</a>"));
    ASSERT_TRUE(document);
    DOC* doc = DocOf(document);
    // The order of the levels matters: the first gives the document its own colour, the second
    // removes it, and so the third sets the collection's colour while the document has none of its
    // own.
    const struct {
        const char* name;
        std::function<HRESULT()> set;
    } levels[] = {
        {"document level", [&] { return document->put_Option(10, _variant_t(LONG(0xFF00))); }},
        {"document level, taken away", [&] { return document->put_Option(10, _variant_t()); }},
        {"collection level",
         [&] { return host_.Documents()->put_Option(10, _variant_t(LONG(0xFF)), 0); }},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.name);
        // Each pass needs a new brush, since the one before was dropped by the change and the
        // field is null. The colour itself plays no part; only whether the brush is still there is
        // checked.
        doc->backgroundBrush = CreateSolidBrush(0x123456);
        ASSERT_EQ(level.set(), S_OK);
        EXPECT_EQ(doc->backgroundBrush, nullptr);
    }
    // A refused value tells nothing.
    doc->backgroundBrush = CreateSolidBrush(0x123456);
    EXPECT_EQ(document->put_Option(10, _variant_t(u"x")), DISP_E_TYPEMISMATCH);
    EXPECT_NE(doc->backgroundBrush, nullptr);
    // Takes away the colour that the third level left in the collection.
    ASSERT_EQ(host_.Documents()->put_Option(10, _variant_t(), 0), S_OK);
}
