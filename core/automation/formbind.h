// FormBindI, one element of a form's data model as the form designer edits it (interface
// XMLVrnFormBind): an fm:bind, or fm:model itself as the root of the tree of binds. Walks
// the tree, reads and writes the ten bind attributes, adds and removes binds (each one
// undo step of the document) and tells which data node a bind selects.
#pragma once

#include "core/automation/formobject.h"

#include <string>

class FormBindI final : public FormObject<XMLVrnFormBind> {
public:
    static constexpr IID kClassIid = GuidFromText("{9BD65439-99EB-49AF-B5E5-D0A5A3433AD4}");

    // A new object (one reference, the caller's) for the element; model: it stands for
    // fm:model as the root of the tree. Null without element or memory.
    static FormBindI* Create(_DocumentI* document, IXMLDOMNode* element, bool model = false);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

private:
    FormBindI(_DocumentI* document, IXMLDOMNode* element, bool model)
        : FormObject(document, 1), node_(element), model_(model) {}
    ~FormBindI() override = default;
    void DocumentGone() override { node_ = nullptr; }

    // Hands out a new bind (null stays null) through out.
    HRESULT Answer(IXMLDOMNode* element, XMLVrnFormBind** out) const;
    // The nodeset AddBind derives for a new bind from a data item; nothing (false) when
    // this bind selects data that is not an element.
    bool DeriveNodeset(XMLVrnFormDataItem* item, LONG mode, std::u16string& nodeset);

    IXMLDOMNodePtr node_;
    bool model_;

public:
    // The slots, declared from the interface's list.
#define FORM_BIND_SLOT(kind, dispid, name, flags, params)                                          \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override;
    XMLVrnFormBind_SLOTS(FORM_BIND_SLOT)
#undef FORM_BIND_SLOT
};

// The text without its bracketed parts (each "[" up to the next "]").
std::u16string StripBracketedParts(const std::u16string& text);
