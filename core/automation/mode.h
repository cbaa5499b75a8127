// The mode object of a view: one aggregate (ModeI) that a view hands out for whatever the
// user is doing in it, with five automation faces made and destroyed together with it:
// _ModeI (_XMLVrnMode, the selection queries and editing commands of any mode), TextModeI
// (XMLVrnTextMode, typing and the table commands at the caret), _ElementSelectionI,
// FrameSelectionI and TableModeI (the element, frame and table selections). The faces keep
// no copy of the mode: every call looks up the document's current mode afresh, so they
// follow every mode switch without being told. The aggregate answers QueryInterface only
// for the five faces' interfaces (not even IUnknown); each face answers its own and passes
// every other request to the aggregate, so each reaches its four siblings. The faces share
// the aggregate's count.
#pragma once

#include "core/automation/base.h"
#include "platform/msxml.h"

#include <string>
#include <vector>

class DOC;
class SELOBJ;
class ViewWindow;
class ModeI;
class _ViewI;

// Each face declares the operations of its interface from the interface's slot list.
#define XMLVRN_DECLARE_SLOT(kind, slot, name, flags, params)                                       \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override;

// What every face shares: the aggregate's count, the way to its siblings, and the document
// it works on.
template <class I> class ModeFace : public CDispatch<I> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

protected:
    ModeFace(ModeI* owner, HWND viewWindow) : owner_(owner), viewWindow_(viewWindow) {}
    ~ModeFace() = default;

    // The document the face works on: that of the view window the view had when the mode
    // object was made, else that of the owning view; null when the document is gone.
    DOC* Doc() const;
    // The view window the face was made with while it still shows the document; null when
    // the face has none or the host destroyed it.
    ViewWindow* Window() const;
    // The window the face was made with (none: it was made without one), and the same
    // only while that window still shows the document (what commands are handed).
    HWND WindowHandle() const { return viewWindow_; }
    HWND LiveWindow() const { return Window() != nullptr ? viewWindow_ : nullptr; }
    // The document's current mode (null without a document or a mode).
    SELOBJ* Mode() const;

    ModeI* owner_;    // not counted
    HWND viewWindow_; // fixed when the aggregate is made
};

// _XMLVrnMode: the queries every mode answers and the editing commands, which go to the
// mode commands (core/automation/modecommands.h).
class _ModeI final : public ModeFace<_XMLVrnMode> {
public:
    _ModeI(ModeI* owner, HWND viewWindow) : ModeFace(owner, viewWindow) {}

    XMLVrnMode_SLOTS(XMLVRN_DECLARE_SLOT)

        private :
        // The capability getters: 1, or 0 while the caret stands in a form field.
        HRESULT AlwaysTrue(VARIANT_BOOL* can);
    HRESULT TrueOutsideFormField(VARIANT_BOOL* can);
    HRESULT ModeCapability(LONG* can, bool (SELOBJ::*test)());
    HRESULT SectionCapability(VARIANT_BOOL* can, bool clone);
    HRESULT FormElementOf(XMLVrnFormElement** out, bool section);
};

// XMLVrnTextMode: typing, inserting and moving at the caret, and the table commands
// (core/automation/textmodeobject.cpp).
class TextModeI final : public ModeFace<XMLVrnTextMode> {
public:
    TextModeI(ModeI* owner, HWND viewWindow) : ModeFace(owner, viewWindow) {}

    XMLVrnTextMode_SLOTS(XMLVRN_DECLARE_SLOT)

        private : bool IsTextModeActive() const;
    // A fragment template filled with the values inserted at the caret.
    HRESULT InsertTemplate(DOC* doc, int number, const std::vector<std::u16string>& values);
    // The table commands' common steps: refused for a read-only document, E_FAIL without a
    // table, else the command on the document's table selection.
    template <class Command> HRESULT TableCommand(Command command);
};

// _XMLVrnElementSelection and the other two selection faces
// (core/automation/selectionobjects.cpp).
class _ElementSelectionI final : public ModeFace<_XMLVrnElementSelection> {
public:
    _ElementSelectionI(ModeI* owner, HWND viewWindow) : ModeFace(owner, viewWindow) {}

    XMLVrnElementSelection_SLOTS(XMLVRN_DECLARE_SLOT)

        // Brings item n of the element selection into view; nothing outside an element
        // selection, for an index outside its list, or in a form being filled in.
        void ShowItem(LONG n);

private:
    HRESULT Enabled(VARIANT_BOOL* enabled);
    LONG index_ = 0;
};

class FrameSelectionI final : public ModeFace<XMLVrnFrameSelection> {
public:
    FrameSelectionI(ModeI* owner, HWND viewWindow) : ModeFace(owner, viewWindow) {}

    XMLVrnFrameSelection_SLOTS(XMLVRN_DECLARE_SLOT)

        private : std::u16string xpath_; // kept across mode changes
};

class TableModeI final : public ModeFace<XMLVrnTableSelection> {
public:
    TableModeI(ModeI* owner, HWND viewWindow) : ModeFace(owner, viewWindow) {}

    XMLVrnTableSelection_SLOTS(XMLVRN_DECLARE_SLOT)
};

// The DOM node of the mode's selection (null without a mode); with parentRule, the node's
// parent when the mode says its node stands inside the selected element.
IXMLDOMNodePtr ModeSelectionNode(SELOBJ* mode, bool parentRule);
// The element at the active end (its owner element inside text) carries a form-field
// attribute.
bool CaretInFormField(DOC* doc);

class ModeI final : public IUnknown {
public:
    // The aggregate of a view (count 0; the view takes the first reference) with its five
    // faces; viewWindow is the view's window then (may be none). Null when memory runs out.
    static ModeI* Create(_ViewI* view, HWND viewWindow);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override;

    // The view is being destroyed: the faces answer from their view window alone.
    void ViewGone() { view_ = nullptr; }
    // The owning view's document (null once the view or the document is gone).
    DOC* ViewDoc() const;

    _ModeI* Mode() { return &mode_; }
    _ElementSelectionI* ElementSelection() { return &elementSelection_; }

    // How many aggregates live in the process (each destroys its faces with itself).
    static int LiveObjects() { return live_; }

private:
    ModeI(_ViewI* view, HWND viewWindow);
    ~ModeI() { --live_; }

    inline static int live_ = 0;
    ULONG count_ = 0;
    _ViewI* view_; // not counted; the view holds the aggregate
    // The faces, in the order they are made.
    _ModeI mode_;
    TextModeI textMode_;
    _ElementSelectionI elementSelection_;
    FrameSelectionI frameSelection_;
    TableModeI tableMode_;
};

#undef XMLVRN_DECLARE_SLOT
