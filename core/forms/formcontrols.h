// The classes of the form controls, one per kind of field: the text family (text, list,
// indexed list, date, time, number, attached file), check box and radio group, repeating
// section and the data root that stands for the whole form. Each overrides what its kind
// keeps differently; everything else is the FORMELEMENT behaviour.
#pragma once

#include "core/forms/formelement.h"

#include <cstdint>
#include <vector>

// ----- the text family (formcontrols_text.cpp)

class FORMTEXT : public FORMELEMENT {
public:
    using FORMELEMENT::FORMELEMENT;
    std::u16string GetDataName() override { return Attribute(OwnAttribute()); }
    void SetDataName(const std::u16string& name) override { WriteAttribute(OwnAttribute(), name); }
    int GetKind() override { return kControlText; }
    // Replaces the element's text: recorded when the element is laid out, else written
    // into the DOM directly; false when the text is the same already.
    bool SetValue(const std::u16string& value) override;
    std::u16string GetPriority() override { return Attribute(u"formVrnpriority"); }
    void SetPriority(const std::u16string& text) override {
        WriteAttribute(u"formVrnpriority", text);
    }

protected:
    virtual const WCHAR* OwnAttribute() const { return u"formVrn"; }
    // The element's text replaced through the recorded command (no write-back first).
    void ReplaceShownText(const std::u16string& text);
};

class FORMLIST : public FORMTEXT {
public:
    using FORMTEXT::FORMTEXT;
    int GetKind() override { return kControlList; }
    // The first fm:list child of the control's element, or null.
    static IXMLDOMNodePtr GetListNode(FORMELEMENT* control);

protected:
    const WCHAR* OwnAttribute() const override { return u"formVrnlist"; }
};

class FORMINDEXEDLIST : public FORMLIST {
public:
    using FORMLIST::FORMLIST;
    int GetKind() override { return kControlIndexedList; }
    // The chosen item's code; with a data model the item's text is shown too.
    bool SetValue(const std::u16string& code) override;
    std::u16string GetValue() override { return Attribute(u"formVrnstate"); }
    // The element's text without the text of its own list items (the DOM is left alone).
    std::u16string GetDataValue() override;
    void SetDataValue(const std::u16string& text) override;

protected:
    const WCHAR* OwnAttribute() const override { return u"formVrnindexlist"; }
};

class FORMDATE : public FORMTEXT {
public:
    using FORMTEXT::FORMTEXT;
    int GetKind() override { return kControlDate; }
    // Stores the ISO date as given and shows it formatted (empty when it did not parse).
    bool SetValue(const std::u16string& value) override;
    std::u16string GetValue() override { return Attribute(u"formVrndatevalue"); }
    std::u16string GetDataValue() override { return ShownText(); }
    void SetDataValue(const std::u16string& value) override { SetValue(value); }

protected:
    const WCHAR* OwnAttribute() const override { return u"formVrndate"; }
};

class FORMTIME : public FORMTEXT {
public:
    using FORMTEXT::FORMTEXT;
    int GetKind() override { return kControlTime; }
    // Stores the ISO time as given and shows it formatted (empty when it did not parse).
    bool SetValue(const std::u16string& value) override;
    std::u16string GetValue() override { return Attribute(u"formVrntimevalue"); }

protected:
    const WCHAR* OwnAttribute() const override { return u"formVrntime"; }
};

class FORMNUMBER : public FORMTEXT {
public:
    using FORMTEXT::FORMTEXT;
    int GetKind() override { return kControlNumber; }

protected:
    const WCHAR* OwnAttribute() const override { return u"formVrnnumber"; }
};

class FORMBINFIELD : public FORMTEXT {
public:
    using FORMTEXT::FORMTEXT;
    int GetKind() override { return kControlBinaryFile; }
    bool SetValue(const std::u16string& value) override {
        return WriteAttribute(u"formVrnbindata", value);
    }
    std::u16string GetValue() override { return Attribute(u"formVrnbindata"); }

protected:
    const WCHAR* OwnAttribute() const override { return u"formVrnbinfile"; }
};

// The ISO texts the date and time fields store: all three numbers, else false.
bool ParseIsoDate(const std::u16string& text, int& year, int& month, int& day);
bool ParseIsoTime(const std::u16string& text, int& hour, int& minute, int& second);
// A date or time as the user's locale writes it, with the picture (empty: the locale's
// default format); empty for a date or time that does not exist.
std::u16string LocaleDateText(int year, int month, int day, const std::u16string& picture);
std::u16string LocaleTimeText(int hour, int minute, int second, const std::u16string& picture);

// ----- check box, radio group, section and data root (formcontrols_check.cpp)

class FORMCHKBX : public FORMELEMENT {
public:
    using FORMELEMENT::FORMELEMENT;
    std::u16string GetDataName() override { return Attribute(u"formVrnchkbx"); }
    void SetDataName(const std::u16string& name) override { WriteAttribute(u"formVrnchkbx", name); }
    int GetKind() override { return kControlCheckBox; }
    // Checks the box for its on-value or "on", else clears it (glyph, then state).
    bool SetValue(const std::u16string& value) override;
    std::u16string GetValue() override;
    std::u16string GetGroup() override { return Attribute(u"formVrngroup"); }
    void SetGroup(const std::u16string& text) override { WriteAttribute(u"formVrngroup", text); }
    std::u16string GetDataValue() override { return Attribute(u"formVrnstate"); }
    // The state written directly into the DOM: no undo, the glyph stays.
    void SetDataValue(const std::u16string& state) override;
};

class FORMRADIO : public FORMCHKBX {
public:
    // Collects the group's buttons once: the fo:character elements of the scope with
    // the same formVrnradio, in document order.
    FORMRADIO(DOC* document, IXMLDOMNode* element);
    std::u16string GetDataName() override { return Attribute(u"formVrnradio"); }
    void SetDataName(const std::u16string& name) override;
    int GetKind() override { return kControlRadio; }
    bool SetValue(const std::u16string& value) override;
    std::u16string GetValue() override;
    FORMELEMENT* NextField() override;
    const std::vector<IXMLDOMNodePtr>& Buttons() const { return buttons_; }

private:
    std::vector<IXMLDOMNodePtr> buttons_;
};

class FORMREPE : public FORMELEMENT {
public:
    using FORMELEMENT::FORMELEMENT;
    std::u16string GetDataName() override { return Attribute(u"formVrnrepe"); }
    void SetDataName(const std::u16string& name) override { WriteAttribute(u"formVrnrepe", name); }
    int GetKind() override { return kControlSection; }
    std::u16string GetValue() override { return {}; }
    std::u16string GetRelativePath(bool withoutIndexes) override;
    std::u16string GetDataXPath(bool withoutIndexes) override;
    // The 1-based position of the section among the copies of its name in its scope (its
    // enclosing section, else the whole document); 1 for an empty name.
    int CopyIndex();
};

// The copies of the section name that belong to the scope itself, in document order up to
// and including until (null: all): copies inside another section below the scope belong
// to that section, whatever its name. untilFound tells whether until was one of them.
long CountCopiesInScope(IXMLDOMNode* scope, const std::u16string& name, IXMLDOMNode* until,
                        bool* untilFound);

// While one is open, copy numbers are counted once per section name and scope and kept
// until the form's elements change: a section insert with a data model asks for the
// numbers of the same copies many times. Open it only around work that renames no section
// (writes no formVrnrepe), since a renamed section leaves the elements as they were.
class CopyNumberingScope {
public:
    CopyNumberingScope();
    ~CopyNumberingScope();
    CopyNumberingScope(const CopyNumberingScope&) = delete;
    CopyNumberingScope& operator=(const CopyNumberingScope&) = delete;
};

// A copy of the section element `original` was just inserted right after it (and nothing
// else changed the form's elements since revisionBefore, their element revision before
// the insert): the numbers kept in the open scope follow the insert instead of being
// counted again. Anything the update cannot follow drops the kept numbers.
void NoteSectionCopyInserted(IXMLDOMNode* original, IXMLDOMNode* copy, std::int64_t revisionBefore);

class FORMDATAROOT : public FORMELEMENT {
public:
    using FORMELEMENT::FORMELEMENT;
    std::u16string GetDataName() override;
    void SetDataName(const std::u16string& name) override { WriteAttribute(u"root", name); }
    int GetKind() override { return kControlDataRoot; }
    std::u16string GetValue() override { return {}; }
    std::u16string GetTooltip() override { return {}; }
    void SetTooltip(const std::u16string&) override {}
    std::u16string GetFormat() override { return {}; }
    void SetFormat(const std::u16string&) override {}
    std::u16string GetPriority() override { return {}; }
    void SetPriority(const std::u16string&) override {}
    FORMELEMENT* NextField() override { return nullptr; }
    FORMELEMENT* PreviousField() override { return nullptr; }
    FORMELEMENT* GetParentControl() override { return nullptr; }
};
