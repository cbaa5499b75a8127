// FormDataItemI, one element or attribute of a form's data as a host walks and edits it
// (interface XMLVrnFormDataItem). The walk treats an element's attributes as its first
// children, then its child elements. Every change is one undo step of the document; an
// item keeps its node and the XPath it was made with (only its own MoveTo renews it).
#pragma once

#include "core/automation/formobject.h"

#include <cstdint>
#include <string>

class FormDataItemI final : public FormObject<XMLVrnFormDataItem> {
public:
    // Answered by QueryInterface with the object itself (see OwnObject).
    static constexpr IID kClassIid = GuidFromText("{30C21F70-8880-4CDF-8DD7-F56AAEC2F2E8}");

    // A new item (one reference, the caller's) for the element, or for its attribute of
    // that name; null without element or memory.
    static FormDataItemI* Create(_DocumentI* document, IXMLDOMElement* element,
                                 const std::u16string& attribute = std::u16string());
    // The same with the element's path already known (counted afresh when empty).
    static FormDataItemI* Create(_DocumentI* document, IXMLDOMElement* element,
                                 const std::u16string& attribute, std::u16string elementPath);

    bool IsAttribute() const { return !attribute_.empty(); }
    IXMLDOMElement* Element() const { return element_; }
    const std::u16string& AttributeName() const { return attribute_; }
    // The item's node: the attribute node for an attribute item, else the element.
    IXMLDOMNodePtr NodeOf() const;
    // "[n]" with n = 1 + the preceding sibling elements of the same name (element items);
    // empty for an attribute item.
    std::u16string SiblingIndexStep() const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

private:
    FormDataItemI(_DocumentI* document, IXMLDOMElement* element, std::u16string attribute,
                  std::u16string elementPath);
    ~FormDataItemI() override = default;
    void DocumentGone() override { element_ = nullptr; }

    // The item's XPath from its element's path (counted afresh when empty).
    void SetXPath(std::u16string elementPath);
    // Whether the tree is as it was when the item's path was found: the paths of the
    // items a walk hands out are then derived from it instead of counted afresh.
    bool PathStillHolds() const;
    // The element path of a sibling element (next or previous) derived from this item's
    // element path; empty when it must be counted afresh.
    std::u16string SiblingPath(IXMLDOMNode* sibling, bool next) const;
    std::u16string FirstChildPath(IXMLDOMNode* child) const;
    // Hands out a new item (null stays null) through out.
    HRESULT Answer(IXMLDOMNode* element, const std::u16string& attribute, XMLVrnFormDataItem** out,
                   std::u16string elementPath = {}) const;
    HRESULT MoveAttribute(DOC* doc, FormDataItemI* target);
    HRESULT MoveElement(DOC* doc, FormDataItemI* target, bool before);

    IXMLDOMElementPtr element_;
    std::u16string attribute_;
    std::u16string elementPath_, xpath_;
    std::int64_t revision_ = -1; // of the element's tree when the path was found

public:
    // The slots, declared from the interface's list.
#define FORM_DATA_ITEM_SLOT(kind, dispid, name, flags, params)                                     \
    HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params override;
    XMLVrnFormDataItem_SLOTS(FORM_DATA_ITEM_SLOT)
#undef FORM_DATA_ITEM_SLOT
};
