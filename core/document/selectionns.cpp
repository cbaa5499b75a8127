/*
 * Writes and reads namespace declarations as text. Neither direction escapes anything: the writer
 * picks a quote mark the URI lacks, and the reader takes a value up to the next mark like its
 * opening one.
 */
#include "core/document/selectionns.h"

bool AppendNamespaceDeclaration(std::u16string& text, const std::u16string& prefix,
                                const std::u16string& uri) {
    bool apostrophe = uri.find(u'\'') != std::u16string::npos;
    bool quote = uri.find(u'"') != std::u16string::npos;
    // Decided before the text is touched, so a refused URI leaves it unchanged.
    if (apostrophe && quote) return false;
    char16_t mark = apostrophe ? u'"' : u'\'';
    if (!text.empty()) text += u' ';
    text += u"xmlns:" + prefix + u'=' + mark + uri + mark;
    return true;
}

NamespaceDeclarations ParseSelectionNamespaces(std::u16string_view text) {
    NamespaceDeclarations out;
    size_t i = 0, n = text.size();
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (true) {
        while (i < n && isSpace(text[i]))
            ++i;
        // The end test comes first because compare throws for a position past the end; a remainder
        // shorter than five characters just compares unequal.
        if (i >= n || text.compare(i, 5, u"xmlns") != 0) return out;
        i += 5;
        std::u16string prefix;
        if (i < n && text[i] == u':') {
            size_t start = ++i;
            while (i < n && text[i] != u'=' && !isSpace(text[i]))
                ++i;
            prefix = text.substr(start, i - start);
        }
        while (i < n && isSpace(text[i]))
            ++i;
        if (i >= n || text[i] != u'=') return out;
        ++i;
        while (i < n && isSpace(text[i]))
            ++i;
        if (i >= n || (text[i] != u'\'' && text[i] != u'"')) return out;
        char16_t mark = text[i++];
        size_t end = text.find(mark, i);
        if (end == std::u16string_view::npos) return out;
        // A default declaration is stepped over, not listed: xmlns='u' xmlns:a='v' gives only the
        // pair a, v.
        if (!prefix.empty()) out.emplace_back(prefix, std::u16string(text.substr(i, end - i)));
        i = end + 1;
    }
}
