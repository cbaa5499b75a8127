/*
 * Turns one finished entry of the syntax tree into calls on a cssImporter. Report sends all
 * selectors of a rule set before its declarations. Node texts are not zero-terminated, so each is
 * copied into a string first, and the pointer that the importer gets is good only during the call.
 */
#include "addins/cascor/walk.h"

#include <string>
#include <vector>

namespace cascor {

namespace {

// The text of a simple selector; empty for what reports nothing.
std::string SimpleText(const Node& simple) {
    switch (simple.kind) {
    case N_ELEMENT:
        return std::string(simple.Text());
    case N_CLASS:
        return "." + std::string(simple.Text());
    case N_ID:
        return "#" + std::string(simple.Text());
    case N_ELEMENT_PSEUDO:
    case N_ELEMENT_CLASS:
    case N_CLASS_PSEUDO:
        // The child holds the class or pseudo-class name; both are joined with a point, so A:link
        // is reported as "A.link".
        return std::string(simple.Text()) + "." + std::string(simple.child->Text());
    default:
        return {};
    }
}

void ReportSelector(const Node& selector, cssImporter& importer) {
    std::vector<const Node*> steps;
    for (const Node* step = selector.next; step; step = step->next)
        steps.push_back(step->child);
    // The steps are linked last first; a pseudo-element silences the last one.
    size_t skip = selector.child ? 1 : 0;
    // For "DIV P:first-line" the steps are P, DIV and skip is 1, so only DIV is reported. For
    // "P:first-line" nothing is, yet EndSelector still follows.
    for (size_t i = steps.size(); i-- > skip;) {
        std::string text = SimpleText(*steps[i]);
        if (!text.empty()) importer.AppendSelector(text.c_str());
    }
    importer.EndSelector();
}

void ReportDeclaration(const Node& declaration, cssImporter& importer) {
    importer.BeginProperty(std::string(declaration.next->Text()).c_str());
    for (const Node* entry = declaration.child; entry; entry = entry->next) {
        if (entry->kind == N_OPERATOR_VALUE)
            importer.AddValue(CSS_OPERATOR, std::string(entry->Text()).c_str());
        const Node* term = entry->child;
        if (!term) continue;
        std::string text;
        if (term->kind == N_SIGN) {
            // A minus stays with its value; a plus says nothing.
            if (term->Text() == "-") text = "-";
            term = term->next;
        }
        // The property has already begun, so a url leaves it without this value.
        if (term->kind == CSS_URL) continue;
        text += term->Text();
        importer.AddValue(term->kind, text.c_str());
    }
}

} // namespace

void Report(const Node& entry, cssImporter& importer) {
    if (entry.kind != N_RULESET_ENTRY) return; // @import and @fontdef rules
    const Node* ruleset = entry.child;
    for (const Node* item = ruleset->next; item; item = item->next)
        ReportSelector(*item->child, importer);
    for (const Node* item = ruleset->child; item; item = item->next)
        ReportDeclaration(*item->child, importer);
}

} // namespace cascor
