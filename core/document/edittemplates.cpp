// The element templates and context queries the insert methods and the page setup build
// on, for XSL-FO forms and for documents of the other (DocBook-like) vocabulary.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/edittext.h"
#include "core/foundation/namespaces.h"

namespace {

// Decided from the root element on each call. Without a DOM or a root the answer is false, and the
// callers below then use the other vocabulary.
bool IsFoDocument(DOC* doc) {
    IXMLDOMElementPtr root = doc->dom ? DocumentElement(doc->dom) : nullptr;
    return root && IsFoOrFormNamespace(root);
}

// Both texts begin with a space because they are spliced directly after an element name. Declaring
// the prefix inside the snippet lets it parse on its own.
#define FO_NS u" xmlns:fo='http://www.w3.org/1999/XSL/Format'"
#define FM_NS u" xmlns:fm='http://www.velmaris.org/2004/forms'"

// The index is the template number, so entries must keep their places, including the empty one at
// 5. Entries 12 to 15 are bare names, not markup. The order of the %s marks fixes the order in
// which callers supply values.
const char16_t* const kFoTemplates[] = {
    u"<fo:list-block" FO_NS u"><fo:list-item><fo:list-item-label/><fo:list-item-body sel='caret'/></fo:list-item></fo:list-block>",
    u"<fo:list-block" FO_NS u" provisional-distance-between-starts='8mm'><fo:list-item><fo:list-item-label>*</fo:list-item-label><fo:list-item-body sel='caret'/></fo:list-item></fo:list-block>",
    u"<fo:list-item" FO_NS u" provisional-distance-between-starts='8mm'><fo:list-item-label>1</fo:list-item-label><fo:list-item-body sel='caret'/></fo:list-item>",
    u"<fo:block" FO_NS u" sel='caret'/>",
    u"<fo:block" FO_NS u" sel='caret' font-size='larger'/>",
    u"",
    u"<fo:basic-link" FO_NS u" sel='caret' external-destination='%s'>%s</fo:basic-link>",
    u"<fo:basic-link" FO_NS u" sel='caret' internal-destination='%s'>%s</fo:basic-link>",
    u"<fo:external-graphic" FO_NS u" sel='caret' src='%s'/>",
    u"<fo:inline" FO_NS u" font-weight='bold' sel='caret'/>",
    u"<fo:inline" FO_NS u" font-style='italic' sel='caret'/>",
    u"<fo:block" FO_NS u" sel='caret'/>",
    u"id",
    u"formVrnrepe",
    u"formVrntext",
    u"formVrntooltip",
    u"<fo:instream-foreign-object" FO_NS u" sel='caret'><fm:internal-graphic" FM_NS u" imghsh='%s'/></fo:instream-foreign-object>",
    u"<fo:inline" FO_NS u" formVrnlist='%s' sel='caret'/>",
    u"<fo:inline" FO_NS u" formVrnindexlist='%s' sel='caret'/>",
    u"<fo:inline" FO_NS u" sel='caret' formVrndate='%s'/>",
    u"<fo:character" FO_NS u" sel='caret' formVrnradio='%s' formVrnon='%s' character='9675'/>",
    u"<fo:inline" FO_NS u" sel='caret' formVrnnumber='%s' formVrnformat='%s'>00.0</fo:inline>",
    u"<fo:inline" FO_NS u" sel='caret' formVrntime='%s'/>",
    u"<fo:instream-foreign-object" FO_NS u"><fm:barcode" FM_NS u" sel='caret'>%s</fm:barcode></fo:instream-foreign-object>",
};

// Uses the same numbers as the FO list but ends at 12, so 13 to 23 give an empty string here. The
// values can land elsewhere too: the second one of template 7 fills an attribute here, but element
// text in the FO list.
const char16_t* const kOtherTemplates[] = {
    u"<itemizedlist><listitem><para sel='caret'/></listitem></itemizedlist>",
    u"<orderedlist><listitem><para sel='caret'/></listitem></orderedlist>",
    u"<listitem><para sel='caret'/></listitem>",
    u"<para sel='caret'/>",
    u"<section><title sel='caret'></title></section>",
    u"",
    u"<ulink sel='caret' url='%s'>%s</ulink>",
    u"<xref sel='caret' linkend='%s' endterm='%s'/>",
    u"<mediaobject sel='caret'><imageobject><imagedata fileref='%s'/></imageobject></mediaobject>",
    u"<emphasis sel='caret'/>",
    u"<citetitle sel='caret'/>",
    u"<title sel='caret'/>",
    u"id",
};

} // namespace

// Works in a single pass over the input, so the ampersands it writes are not escaped again. Quotes
// stay as they are in element text.
std::u16string EscapeXmlText(std::u16string_view text, bool attribute) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'\'': attribute ? out += u"&apos;" : out += c; break;
        case u'"': attribute ? out += u"&quot;" : out += c; break;
        default: out += c;
        }
    }
    return out;
}

// For a'b"c the result is concat('a', "'", 'b"c'). That form is reached only when an apostrophe is
// present, so concat always gets at least the two arguments XPath requires.
std::u16string XPathLiteral(std::u16string_view value) {
    if (value.find(u'\'') == std::u16string_view::npos) return u"'" + std::u16string(value) + u"'";
    if (value.find(u'"') == std::u16string_view::npos) return u"\"" + std::u16string(value) + u"\"";
    // Both quotes: the pieces between apostrophes, joined with quoted apostrophes.
    std::u16string out = u"concat(";
    size_t start = 0;
    for (;;) {
        const size_t quote = value.find(u'\'', start);
        // After the last apostrophe, quote is npos and the length runs past the end; substr cuts
        // it to what remains. A value ending in an apostrophe yields a final empty piece.
        out += u"'" + std::u16string(value.substr(start, quote - start)) + u"'";
        if (quote == std::u16string_view::npos) break;
        out += u", \"'\", ";
        start = quote + 1;
    }
    return out + u")";
}

// An unknown number and the blank entry 5 both give an empty string, so callers cannot tell them
// apart.
std::u16string DOC::ElementTemplate(int number) {
    if (IsFoDocument(this)) {
        if (number < 0 || number >= int(std::size(kFoTemplates))) return {};
        return kFoTemplates[number];
    }
    if (number < 0 || number >= int(std::size(kOtherTemplates))) return {};
    return kOtherTemplates[number];
}

// Fills the %s marks from left to right, escaping each value for the place where it lands. In FO
// template 6, the values a'b and c'd give a&apos;b in the attribute but an unchanged c'd in the
// element text. Missing values count as empty and surplus ones are ignored.
std::u16string DOC::FillElementTemplate(int number, const std::vector<std::u16string>& values) {
    const std::u16string snippet = ElementTemplate(number);
    std::u16string out;
    size_t next = 0;
    bool inTag = false;
    char16_t quote = 0;
    for (size_t i = 0; i < snippet.size(); ++i) {
        const char16_t c = snippet[i];
        // Only the snippet is scanned, never the inserted value, so a quote or a %s inside a value
        // neither shifts the tag state nor gets filled in turn.
        if (c == u'%' && i + 1 < snippet.size() && snippet[i + 1] == u's') {
            const std::u16string value = next < values.size() ? values[next] : std::u16string();
            ++next;
            out += EscapeXmlText(value, inTag && quote != 0);
            ++i;
            continue;
        }
        if (inTag) {
            if (quote != 0) {
                // Only the kind of quote that opened the value closes it, and a > between quotes
                // does not end the tag.
                if (c == quote) quote = 0;
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'>') {
                inTag = false;
            }
        } else if (c == u'<') {
            inTag = true;
        }
        out += c;
    }
    return out;
}

// These numbers are separate from the template numbers: query 5 names the attribute that template
// 6 fills, and query 6 the one template 7 fills first. An empty result means there is no such
// query for this vocabulary.
std::u16string DOC::ContextQuery(int number, const WCHAR* value) {
    const bool fo = IsFoDocument(this);
    const std::u16string_view given = value != nullptr ? value : u"";
    switch (number) {
    case 0:
    case 2:
        // On the ancestor-or-self axis, positions count outward from the context node, so [1]
        // picks the nearest match, not the outermost.
        return fo ? u"ancestor-or-self::fo:list-item[1]" : u"ancestor-or-self::listitem[1]";
    case 1:
    case 4:
        return fo ? u"ancestor-or-self::fo:block[1]" : u"ancestor-or-self::section[1]";
    case 5:
        return fo ? u"external-destination" : u"url";
    case 6:
        return fo ? u"internal-destination" : u"linkend";
    // Matches on the id attribute alone, whatever the element, so it serves both vocabularies. The
    // value goes through XPathLiteral so that quotes in it cannot end the literal early.
    case 7:
        return u"//*[@id = " + XPathLiteral(given) + u"]";
    case 8:
        return fo ? u"//fo:simple-page-master[@master-name=" + XPathLiteral(given) + u"]" : u"";
    case 9:
        return fo ? u"ancestor-or-self::fo:table-row[1]" : u"";
    default:
        return {};
    }
}
