/*
 * Answers vocabulary questions by table lookup: LinkRoleOf turns an element name into a role
 * number, and RoleElementName turns a role into the name that fits the kind of document.
 * LinkTargetAttr does the same for a link kind. Numbers outside a table are caught before the
 * lookup and get a fallback text, not null.
 */
#include "core/foundation/dockinds.h"

#include "core/foundation/keywords.h"

namespace {

// Indexed by role, so the order must stay that of the role numbers; roles 0 and 1 share
// fo:basic-link, 9 and 10 share fo:list-block.
constexpr const WCHAR* kFoRoleElements[kStructuralRoleCount] = {
    u"fo:basic-link",   u"fo:basic-link",   u"fo:external-graphic", u"fo:table",
    u"fo:table-header", u"fo:table-footer", u"fo:table-body",       u"fo:table-row",
    u"fo:table-cell",   u"fo:list-block",   u"fo:list-block",       u"fo:list-item",
};

constexpr const WCHAR* kOtherRoleElements[kStructuralRoleCount] = {
    u"ulink", u"xref", u"mediaobject", u"tgroup",       u"thead",       u"tfoot",
    u"tbody", u"row",  u"entry",       u"itemizedlist", u"orderedlist", u"listitem",
};

constexpr const WCHAR* kFoLinkTargets[] = {u"@internal-destination", u"@external-destination"};
constexpr const WCHAR* kOtherLinkTargets[] = {u"@linkend", u"@url", u"@endterm"};

} // namespace

int LinkRoleOf(const WCHAR* name) {
    return FindKeyword(KeywordSet::Role, name);
}

int LinkRoleOf(std::u16string_view name) {
    return FindKeyword(KeywordSet::Role, name);
}

const WCHAR* RoleElementName(bool foDocument, int role) {
    bool known = role >= 0 && role < kStructuralRoleCount;
    if (foDocument) return known ? kFoRoleElements[role] : u"fo:inline";
    return known ? kOtherRoleElements[role] : u"";
}

const WCHAR* LinkTargetAttr(bool foDocument, int kind) {
    if (foDocument) return kind == 0 || kind == 1 ? kFoLinkTargets[kind] : u"";
    return kind >= 0 && kind <= 2 ? kOtherLinkTargets[kind] : u"";
}
