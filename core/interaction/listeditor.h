// The editor of list fields: a combo box over the field, filled from the field's list
// items and, for filtered lists, narrowed to the items that start with what was typed.
// The chosen item is written into the field as one undo step.
#pragma once

#include "core/interaction/fieldeditor.h"
#include "core/interaction/prefixtree.h"

#include <memory>
#include <vector>

class LBHANDLER : public FFHANDLER {
public:
    LBHANDLER(DOC* doc, IXMLDOMNode* node);
    ~LBHANDLER() override;

    int OnKey(int code, LPARAM argument) override;
    int ControlKey(HWND window, ViewWindow* view, int code) override;
    int CreateControl() override;
    void DestroyControl() override;
    bool HasNoControl() override { return control_ == nullptr; }
    int Refresh(LPARAM) override;
    bool UsesCaret() override { return false; }
    int ApplyControlValue(LPARAM argument) override;
    bool HasControl() override { return control_ != nullptr; }

    // Item n's text (useItemText), else its value, falling back to the text when the value
    // is empty.
    std::u16string ItemText(int n, bool useItemText) const;
    // The filtered list rebuilt for the text of the combo box's edit part.
    void Refilter();

    HWND Control() const { return control_; }
    bool IsDropDownList() const { return dropDownList_; }
    const PrefixTree* Index() const { return prefixIndex_.get(); }

    // A filtered list shows at most this many entries, then "...".
    static constexpr int kShownItems = 51;

private:
    // Adds the entry for item n to the filtered list; false once the list is full.
    bool AddFilteredItem(int n);
    bool StillOpen() const;

    HWND control_ = nullptr;
    bool displayCode_ = false;
    bool dropDownList_ = false;
    bool limited_ = true;
    std::unique_ptr<PrefixTree> prefixIndex_;
    bool openOnRefresh_ = true;
    std::vector<IXMLDOMNodePtr> items_; // the list's fm:listitem elements, in order
    std::u16string typed_;              // the text the filtered list was made for
};

// The text shown for the rest of a limited list.
constexpr const char16_t* kMoreItemsText = u"...";
