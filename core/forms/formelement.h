// Form controls: one small object per form field, repeating section or the whole form,
// which gives every such element the same interface (its data name, the value it shows and
// stores, tooltip, format, priority and group, its neighbours, the path of its data in the
// data model, relevance and whether the user may edit it). A control keeps no copy of any
// value: every read goes to the DOM and every write goes to the DOM at once, recorded for
// undo where the field's behaviour asks for it. Controls are cheap and short-lived: made
// for one task by CreateFormElement and destroyed by whoever made them.
#pragma once

#include "platform/msxml.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class DOC;

// What GetKind answers for each class (8 is not used).
enum FormControlKind : int {
    kControlDataRoot = 0,
    kControlSection = 1,
    kControlText = 2,
    kControlCheckBox = 3,
    kControlRadio = 4,
    kControlList = 5,
    kControlIndexedList = 6,
    kControlDate = 7,
    kControlNumber = 9,
    kControlTime = 10,
    kControlBinaryFile = 11,
};

class FORMELEMENT {
public:
    FORMELEMENT(DOC* document, IXMLDOMNode* element);
    virtual ~FORMELEMENT();
    FORMELEMENT(const FORMELEMENT&) = delete;
    FORMELEMENT& operator=(const FORMELEMENT&) = delete;

    // The value of the class's own attribute; with a data model the Id of its fm:bind.
    virtual std::u16string GetDataName() = 0;
    virtual void SetDataName(const std::u16string& name) = 0;
    // Whether the element changed.
    virtual bool SetValue(const std::u16string& value);
    virtual int GetKind() = 0;
    virtual std::u16string GetValue();
    virtual std::u16string GetTooltip();
    virtual void SetTooltip(const std::u16string& text);
    virtual std::u16string GetFormat();
    virtual void SetFormat(const std::u16string& text);
    virtual std::u16string GetPriority();
    virtual void SetPriority(const std::u16string& text);
    virtual std::u16string GetGroup();
    virtual void SetGroup(const std::u16string& text);
    // Neighbours: new controls owned by the caller, or null.
    virtual FORMELEMENT* NextField();
    virtual FORMELEMENT* PreviousField();
    virtual FORMELEMENT* GetParentControl();
    virtual FORMELEMENT* GetFirstChildControl();
    virtual FORMELEMENT* FindDescendantControl(const std::u16string& text);
    virtual std::u16string GetElementXPath();
    virtual std::u16string GetDataValue();
    virtual void SetDataValue(const std::u16string& value);
    virtual std::u16string GetRelativePath(bool withoutIndexes);
    virtual bool HasExternFlag();
    virtual bool IsRelevant();
    virtual std::u16string GetDataXPath(bool withoutIndexes);

    // The node of the data model's instance the control is bound to: with withoutIndexes
    // from the model's initial copy of the instance, else from the live instance; null
    // without a data model.
    IXMLDOMNodePtr GetDataNode(bool withoutIndexes);
    // The signer mark: which signature's data the field's value came from. Written
    // directly into the DOM (no undo); the empty text removes it.
    void SetSigner(const std::u16string& signer);
    std::u16string GetSigner();

    DOC* Document() const { return document_; }
    IXMLDOMElement* Element() const { return element_.GetInterfacePtr(); }

protected:
    // A form attribute of the control's element (empty when absent).
    std::u16string Attribute(const WCHAR* name) const;
    // Sets it through the document's recorded set-attribute command (directly without a
    // document); whether it changed.
    bool WriteAttribute(const WCHAR* name, const std::u16string& value);
    // The element's text as the base GetValue reads it (text-transform applied for
    // formVrntrdata "true").
    std::u16string ShownText();

private:
    DOC* document_;
    IXMLDOMElementPtr element_;
};

using FormElementPtr = std::unique_ptr<FORMELEMENT>;

// The control of the element: the data root for the document element of the document's
// DOM, else the class of the element's first form attribute in attribute order; null for
// a null element or one without a form attribute.
FORMELEMENT* CreateFormElement(IXMLDOMNode* element, DOC* document);

// ----- the walks the controls and the group switch share (no query: the attributes are
// compared in code, so no name or value ever becomes part of an XPath)

// The element carries one of the ten form attributes (the nine field attributes and
// formVrnrepe).
bool IsFormControlElement(IXMLDOMNode* node);
// The element carries one of the nine field attributes (a form control other than a
// repeating section).
bool IsFormFieldElement(IXMLDOMNode* node);
// The name is one of the nine field attributes (whose value is the field's data name).
bool IsFieldAttributeName(std::u16string_view name);
// The element carries the attribute (also when its value is empty).
bool HasFormAttribute(IXMLDOMNode* node, std::u16string_view name);
// The nearest proper ancestor that carries formVrnrepe, or null.
IXMLDOMNodePtr FindRepeatSection(IXMLDOMNode* node);
// The same with the node itself included.
IXMLDOMNodePtr FindRepeatSectionOrSelf(IXMLDOMNode* node);
// ancestor is the node or one of its ancestors.
bool IsInSubtree(IXMLDOMNode* node, IXMLDOMNode* ancestor);
// The first form control element after the node in document order, outside its subtree.
IXMLDOMNodePtr FollowingFormElement(IXMLDOMNode* node);
// The nearest form control element before the node that is not one of its ancestors.
IXMLDOMNodePtr PrecedingFormElement(IXMLDOMNode* node);
// The same two walks for the first element that passes a test.
IXMLDOMNodePtr FollowingElement(IXMLDOMNode* node, bool (*test)(IXMLDOMNode*));
IXMLDOMNodePtr PrecedingElement(IXMLDOMNode* node, bool (*test)(IXMLDOMNode*));
// The scope of a check box or radio group: the nearest element (the node itself
// included) that carries formVrnrepe, else the document element.
IXMLDOMNodePtr GroupScope(IXMLDOMNode* node, DOC* document);
// Calls visit for every element below root (root excluded), in document order; visit
// answers false to stop. Answers false when stopped.
bool VisitDescendantElements(IXMLDOMNode* root, const std::function<bool(IXMLDOMNode*)>& visit);
// Calls visit, in document order, for every element below root (root excluded) whose
// attribute `name` is present with exactly `value`, up to and including the element until
// (null: the whole subtree). Values are compared in code, never put into a query; visit
// runs after the walk and may change the tree.
void VisitElementsWithAttribute(IXMLDOMNode* root, std::u16string_view name,
                                std::u16string_view value, IXMLDOMNode* until,
                                const std::function<void(IXMLDOMNode*)>& visit);
// The node is an element of the form vocabulary (fm:) with that local name.
bool IsFormVocabularyElement(IXMLDOMNode* node, std::u16string_view localName);
