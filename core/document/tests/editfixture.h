// A document over a form's XML for the editing command tests: the caret and the selection
// ends as kept records, the round trip of one command through undo and redo on the
// canonical XML, and scripted stand-ins for the caret, mode and form services.
#pragma once

#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/selobj.h"
#include "core/document/tests/loadfixture.h"
#include "core/document/tests/undofixture.h"
#include "core/foundation/uitext.h"

#include <functional>
#include <string>
#include <vector>

// What the scripted services saw, and how they answer.
struct ScriptedServices {
    // The service lambdas capture nothing and find the running test's script through this pointer.
    // It is null outside a ScriptedServicesScope, and there is one for the whole program, so two
    // scopes must not overlap.
    static ScriptedServices*& Current() {
        static ScriptedServices* current = nullptr;
        return current;
    }
    IXMLDOMDocumentFragmentPtr selection;   // SelectionToXml's answer (none: empty)
    std::vector<std::u16string> selected;   // DOC::SelectElements calls
    int modeResets = 0;
    // pasteIntoField records the text first and then returns this, so a refused paste still
    // appears in fieldPastes.
    bool fieldAllows = true;
    std::vector<std::u16string> fieldPastes;
    bool formFillingMode = false;
    bool repeatedData = false;
    int repeatedDataCalls = 0;
    int dropActivations = 0;
    bool typingAllowed = true;
    std::u16string pictureKey = u"KEY";
    std::string pictureBytes;
    POINT frameOrigin{0, 0};
    // When empty, findFrameAt answers with the document's flow element instead.
    std::u16string frameXPath;
};

class ScriptedServicesScope {
public:
    ScriptedServicesScope() {
        // Set before the services are installed, since every lambda that reads the script
        // dereferences it unchecked.
        ScriptedServices::Current() = &script;
        EDITSERVICES s;
        s.selectionToXml = [](DOC* doc) -> IXMLDOMDocumentFragmentPtr {
            // The prepared fragment is handed out once. A second call without a new one gets an
            // empty fragment, never null, so callers can insert the result as it is.
            IXMLDOMDocumentFragmentPtr given = ScriptedServices::Current()->selection;
            ScriptedServices::Current()->selection = nullptr;
            if (given) return given;
            IXMLDOMDocumentFragmentPtr empty;
            doc->dom->createDocumentFragment(&empty);
            return empty;
        };
        s.selectElements = [](DOC*, const WCHAR* xpath) {
            ScriptedServices::Current()->selected.push_back(xpath != nullptr ? xpath : u"");
        };
        s.resetModeStack = [](DOC* doc) {
            ++ScriptedServices::Current()->modeResets;
            SELOBJ* mode = doc->CurrentMode();
            while (mode != nullptr) {
                // Read before the delete, since the link to the mode below is lost with the
                // object.
                SELOBJ* previous = mode->Previous();
                delete mode;
                mode = previous;
            }
        };
        s.pasteIntoField = [](DOC*, int code, const WCHAR* text) {
            EXPECT_EQ(code, 44);
            ScriptedServices::Current()->fieldPastes.push_back(text);
            return ScriptedServices::Current()->fieldAllows;
        };
        s.activateDropWindow = [](HWND) { ++ScriptedServices::Current()->dropActivations; };
        s.isFormFillingMode = [](DOC*) { return ScriptedServices::Current()->formFillingMode; };
        s.insertRepeatedData = [](SELOBJ*) {
            ++ScriptedServices::Current()->repeatedDataCalls;
            return ScriptedServices::Current()->repeatedData;
        };
        s.canTypeAtCaret = [](DOC*) { return ScriptedServices::Current()->typingAllowed; };
        s.checkEditable = [](DOC*, DocPosition&) { return ScriptedServices::Current()->typingAllowed; };
        s.addPictureBytes = [](const BYTE* bytes, size_t size) {
            // Copied by length, so zero bytes inside the picture are kept and the test can compare
            // the whole content.
            ScriptedServices::Current()->pictureBytes.assign(reinterpret_cast<const char*>(bytes), size);
            return ScriptedServices::Current()->pictureKey;
        };
        s.findFrameAt = [](DOC* doc, POINT, POINT* origin) {
            *origin = ScriptedServices::Current()->frameOrigin;
            const std::u16string& xpath = ScriptedServices::Current()->frameXPath;
            if (!xpath.empty()) return MakePosition(xpath.c_str(), 0, 1);
            // local-name() matches the flow whatever prefix the form uses. The handle is a named
            // variable so that the text stays alive while MakePosition reads it.
            const STRHANDLE flow = GetNodeXPath(SelectSingle(doc->dom, u"//*[local-name()='flow']"));
            return MakePosition(flow.Text(), 0, 1);
        };
        // The former table is kept so that the destructor can put it back.
        previous_ = SetEditServices(s);
    }
    ~ScriptedServicesScope() {
        // The services go back first and the pointer is cleared after, so no scripted lambda is
        // installed while the pointer is null.
        SetEditServices(previous_);
        ScriptedServices::Current() = nullptr;
    }
    ScriptedServices script;

private:
    EDITSERVICES previous_;
};

class EditTest : public ::testing::Test {
protected:
    void SetUp() override { doc_ = MakeDocument(owner_, ReadSampleForm("market-stall-application.fo")); }
    // Replaces the document, so nodes, positions and step counts taken before it belong to the old
    // one and must be fetched again.
    void Use(const std::u16string& xml) { doc_ = MakeDocument(owner_, xml); }
    void UseSample(const char* name) { Use(ReadSampleForm(name)); }

    // A missing path becomes an empty string, because a std::u16string must not be built from a
    // null pointer.
    static std::u16string PathOf(IXMLDOMNode* node) {
        const STRHANDLE path = GetNodeXPath(node);
        return path.Text() != nullptr ? path.Text() : u"";
    }
    IXMLDOMNodePtr Node(const WCHAR* xpath) { return SelectSingle(doc_->dom, xpath); }
    std::u16string PathOf(const WCHAR* xpath) { return PathOf(Node(xpath)); }
    std::string Text(const WCHAR* xpath) { return Narrow(NodeText(Node(xpath))); }
    std::string Attr(const WCHAR* xpath, const WCHAR* name) { return Narrow(AttributeText(Node(xpath), name)); }

    // Only the active end is set and the range is switched off, so a selection made earlier does
    // not linger.
    void PutCaret(const std::u16string& xpath, int count, int kind = 1) {
        DocPosition& active = doc_->ActivePos();
        active.record = MakePosition(xpath.c_str(), count, kind);
        active.hasRecord = 1;
        doc_->SetRangeSelected(0);
    }
    void Select(const std::u16string& xpath, int from, int to) {
        // PutCaret has to come first, as it switches the range off; the last line turns it on once
        // both ends are set. The active end is at from, the other end at to.
        PutCaret(xpath, from);
        DocPosition& other = doc_->OtherPos();
        other.record = MakePosition(xpath.c_str(), to, 1);
        other.hasRecord = 1;
        doc_->SetRangeSelected(1);
    }
    int Steps() {
        int steps = 0;
        // UndoIndex is the last slot still applied, so the loop includes it, and a negative index
        // gives 0. Only group starts are added: a command that fills five slots in one group
        // counts as one step, and undone slots above the index do not count.
        for (LONG slot = 0; slot <= doc_->UndoIndex(); ++slot)
            steps += doc_->UndoSlots()[slot]->IsGroupStart();
        return steps;
    }
    std::u16string UndoText() {
        const STRHANDLE text = doc_->GetUndoText();
        return text.Text() != nullptr ? text.Text() : u"";
    }
    // The command is one undo step described by the key; undo gives back the canonical
    // XML before it, redo the one after.
    void OneStep(const char* name, const char* key, const std::function<void()>& command) {
        // The command is applied, undone, redone and undone again, so the document is back in its
        // first state when this returns. Checks on the changed state therefore belong inside the
        // command.
        SCOPED_TRACE(name);
        const std::string before = Canonical(doc_->dom);
        const int steps = Steps();
        command();
        const std::string after = Canonical(doc_->dom);
        EXPECT_NE(before, after);
        // An assertion that ends the helper: with another number of steps, the undo below would
        // not match the command. The calling test goes on all the same.
        ASSERT_EQ(Steps(), steps + 1);
        // A null key skips the check of the description.
        if (key != nullptr) {
            EXPECT_EQ(Narrow(UndoText()), Narrow(GetUIString(key)));
        }
        ASSERT_TRUE(doc_->Undo());
        EXPECT_EQ(Canonical(doc_->dom), before);
        ASSERT_TRUE(doc_->Redo());
        EXPECT_EQ(Canonical(doc_->dom), after);
        // The second undo shows that redo left a step which can itself be undone.
        ASSERT_TRUE(doc_->Undo());
        EXPECT_EQ(Canonical(doc_->dom), before);
    }
    // The command changes nothing and leaves no step.
    void NoStep(const char* name, const std::function<void()>& command) {
        // The step count is compared as well as the XML, because a command could leave an empty
        // undo step without altering the document.
        SCOPED_TRACE(name);
        const std::string before = Canonical(doc_->dom);
        const int steps = Steps();
        command();
        EXPECT_EQ(Canonical(doc_->dom), before);
        EXPECT_EQ(Steps(), steps);
    }

    // Members are destroyed in reverse order: the scripted services are withdrawn first, then the
    // document goes, and the host it was made with goes last. TearDown runs before all of that,
    // with the services still in place.
    DocumentHost owner_;
    DocPtr doc_;
    LayoutLog layout_;
    ScriptedServicesScope services_;
    ScriptedServices& script_ = services_.script;
};
