/*
 * Replaces repeated column declarations with separate column elements, so that a command can then
 * edit one column by itself. The columns are collected before the first change, so inserted copies
 * are not visited again.
 */
#include "core/document/tablecolumns.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/layout/columnarray.h"

#include <optional>

bool ExpandColumnRepeats(DOC* doc, IXMLDOMNode* table, const char* key) {
    if (doc == nullptr || table == nullptr) return false;
    constexpr const WCHAR* kRepeated = u"number-columns-repeated";
    std::optional<UndoGroupScope> group; // opened at the first repeat
    for (const IXMLDOMNodePtr& column : SelectAll(table, u"fo:table-column")) {
        bool present = false;
        const long repeat = ColumnRepeatCount(AttributeText(column, kRepeated, &present));
        // Presence decides, not the number: a declared repeat of 1 also loses its attribute and
        // opens the group.
        if (!present) continue;
        if (!group) group.emplace(doc, key, true);
        // Emptied before the cloning, so the copies carry no repeat. A repeat of 3 adds two copies
        // in one record.
        doc->SetAttribute(IXMLDOMElementPtr(column), kRepeated, _variant_t(u""));
        if (repeat < 2) continue;
        IXMLDOMDocumentFragmentPtr copies = NewFragment(doc);
        for (long i = 1; i < repeat; ++i) {
            IXMLDOMNodePtr copy;
            XmlCall(column, column->cloneNode(VARIANT_TRUE, &copy));
            AppendNode(copies, copy);
        }
        doc->RecordUndo(
            new UndoInsertElement(doc, MakePosition(GetNodeXPath(column).Text(), 0, 0), copies));
    }
    if (!group) return false;
    doc->SetStateFlags(kDocEdited);
    return true;
}
