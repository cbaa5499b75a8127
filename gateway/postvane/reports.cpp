/*
 * Turns an error document into an HTML report by running it through one of two built-in XSLT
 * sheets. ReportStyleSheet picks the sheet by name and fills its $...$ placeholders from the
 * settings, and TransformToErrorReport loads both documents and applies one to the other. The
 * placeholders must be replaced before loading, because the sheets match elements by namespace:
 * with a wrong namespace the transform still runs, but the templates find nothing to show.
 */
#include "gateway/postvane/reports.h"

#include "gateway/envoyan/xmldom.h"
#include "platform/win32/text_format.h"

namespace {

// Draws one table for each gvt:Error at any depth; without one, the body stays empty. The Type row
// appears only when that element exists, while the other rows are always written, even if blank.
// Spaces are given as &#160; because XML does not define the name &nbsp;.
constexpr const char16_t* kGovtalkSheet =
    uR"XSL(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:gvt="$GVT$" exclude-result-prefixes="gvt">
<xsl:output method="html" encoding="utf-16" indent="yes" omit-xml-declaration="yes"/>
<xsl:template match="/">
<html>
<head>
<title>Envoyan report</title>
<style type="text/css">
.for_table { border: 2px solid #D4D9C3; background: #D4D9C3; }
.for_header { background: #D4D9C3; }
.for_row { background: #FAFFE6; }
.for_error { background: #E6E673; }
</style>
</head>
<body>
<xsl:for-each select="//gvt:Error">
<table border="1" class="for_table" width="100%">
<tr class="for_header"><td colspan="2">&#160;Protokol o chybě</td></tr>
<tr class="for_row"><td>&#160;Chyba byla vyvolána</td><td>&#160;<xsl:value-of select="gvt:RaisedBy"/></td></tr>
<tr class="for_row"><td>&#160;Číslo chyby</td><td>&#160;<xsl:value-of select="gvt:Number"/></td></tr>
<xsl:if test="gvt:Type"><tr class="for_row"><td>&#160;Typ</td><td>&#160;<xsl:value-of select="gvt:Type"/></td></tr></xsl:if>
<tr class="for_error"><td colspan="2">&#160;<font color="red"><xsl:value-of select="gvt:Text"/></font></td></tr>
</table>
</xsl:for-each>
</body>
</html>
</xsl:template>
</xsl:stylesheet>
)XSL";

// Works by template matching: elements without a template are walked through by the built-in
// rules, and the empty text() template stops those rules from copying stray text into the page. An
// rldp:Error gives a simple table, an rldp:Protocol a summary with one row per record. The error
// element inside Protocol is matched without a namespace, but its records are accepted with or
// without one, the namespaced ones first. A record without col1 shows "---"; errMsg "X" with
// errNum 5 prints "X (chyba č.5)". A result other than OK, WARNING or EOF falls to the otherwise
// branch.
constexpr const char16_t* kServiceSheet =
    uR"XSL(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:rldp="$RLDP$" exclude-result-prefixes="rldp">
<xsl:output method="html" encoding="utf-8" indent="yes" omit-xml-declaration="yes"/>
<xsl:template match="/">
<html>
<head>
<title>$TITLE$ report</title>
<style type="text/css">
.for_table { border: 2px solid #D4D9C3; }
.for_header { background: #D4D9C3; }
.for_row { background: #FAFFE6; }
.for_error { background: #E6E673; }
.first_col { width: 20%; }
</style>
</head>
<body><xsl:apply-templates/></body>
</html>
</xsl:template>
<xsl:template match="text()"/>
<xsl:template match="rldp:Application"><xsl:apply-templates/></xsl:template>
<xsl:template match="rldp:Error">
<table border="1" cellpadding="3" class="for_table" width="100%">
<tr class="for_header"><td colspan="2">Protokol o chybě</td></tr>
<tr class="for_row"><td class="first_col">Chyba byla vyvolána</td><td><xsl:value-of select="rldp:RaisedBy"/></td></tr>
<xsl:if test="rldp:Number"><tr class="for_row"><td class="first_col">Číslo chyby</td><td><xsl:value-of select="rldp:Number"/></td></tr></xsl:if>
<xsl:if test="rldp:Type"><tr class="for_row"><td class="first_col">Typ</td><td><xsl:value-of select="rldp:Type"/></td></tr></xsl:if>
<xsl:if test="rldp:Text"><tr class="for_error"><td colspan="2"><xsl:value-of select="rldp:Text"/></td></tr></xsl:if>
</table>
<br/><br/>
</xsl:template>
<xsl:template match="rldp:Protocol">
<table border="1" cellpadding="3" class="for_table" width="100%">
<tr class="for_header"><td colspan="2">Protokol o zpracování e-Podání pro <xsl:value-of select="error/@type"/></td></tr>
<tr class="for_row"><td class="first_col">Celkový výsledek zpracování</td><td>
<xsl:choose>
<xsl:when test="error/@result = 'OK'">Vše je v pořádku zpracováno&#160;(<xsl:value-of select="error/@result"/>).</xsl:when>
<xsl:when test="error/@result = 'WARNING'">Došlo alespoň k jedné chybě při zpracování&#160;(<xsl:value-of select="error/@result"/>).</xsl:when>
<xsl:when test="error/@result = 'EOF'">Nejsou data ke zpracování&#160;(<xsl:value-of select="error/@result"/>).</xsl:when>
<xsl:otherwise>Nezjištěn.</xsl:otherwise>
</xsl:choose>
</td></tr>
<xsl:if test="error/@count"><tr class="for_row"><td class="first_col">Počet zpracovaných záznamů</td><td><xsl:value-of select="error/@count"/></td></tr></xsl:if>
<xsl:if test="error/@countWar"><tr class="for_row"><td class="first_col">Počet záznamů s logickou chybou</td><td><xsl:value-of select="error/@countWar"/></td></tr></xsl:if>
<xsl:if test="error/@errNumber"><tr class="for_row"><td class="first_col">Číslo chyby</td><td><xsl:value-of select="error/@errNumber"/></td></tr></xsl:if>
<xsl:if test="error/@errMsg"><tr class="for_error"><td class="first_col">Popis chyby</td><td><xsl:value-of select="error/@errMsg"/></td></tr></xsl:if>
<tr><td colspan="2">
<table border="0" cellpadding="3" width="100%">
<tr><th align="left"><xsl:value-of select="error/head/@col1"/></th><th align="left"><xsl:value-of select="error/head/@result"/></th><th align="left"><xsl:value-of select="error/head/@errMsg"/></th></tr>
<xsl:for-each select="error/rldp:rec"><xsl:call-template name="record"/></xsl:for-each>
<xsl:for-each select="error/rec"><xsl:call-template name="record"/></xsl:for-each>
</table>
</td></tr>
<xsl:if test="error/@freeText"><tr class="for_error"><td colspan="2"><b><xsl:value-of select="error/@freeText"/></b></td></tr></xsl:if>
</table>
</xsl:template>
<xsl:template name="record">
<tr class="for_row">
<td><xsl:choose><xsl:when test="@col1"><xsl:value-of select="@col1"/></xsl:when><xsl:otherwise>---</xsl:otherwise></xsl:choose></td>
<td><xsl:value-of select="@result"/></td>
<td><xsl:value-of select="@errMsg"/><xsl:if test="@errNum"> (chyba č.<xsl:value-of select="@errNum"/>)</xsl:if></td>
</tr>
</xsl:template>
</xsl:stylesheet>
)XSL";

std::u16string Replace(std::u16string text, const std::u16string& from, const std::u16string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop: "a" to "aa" in "ab" gives "aab" and continues at 2. The searched text must not
    // be empty, since an empty one is found at every position.
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::u16string ReportStyleSheet(const std::u16string& name, const GatewaySettings& settings) {
    if (name == u"ERR_GOVTALK") return Replace(kGovtalkSheet, u"$GVT$", settings.envelopeNamespace);
    // Both classes share one sheet and differ only in the title. An unknown name falls through to
    // an empty string.
    if (name == u"ERR_RELDP" || name == u"ERR_PRIHL")
        return Replace(Replace(kServiceSheet, u"$RLDP$", settings.reldpErrorNamespace), u"$TITLE$",
                       name == u"ERR_RELDP" ? u"RELDP" : u"PRIHL");
    return {};
}

std::u16string TransformToErrorReport(const std::u16string& errorXml,
                                      const std::u16string& styleSheet,
                                      const GatewaySettings& settings) {
    try {
        // No prefixes are bound because nothing is selected through this document; the sheet
        // declares its own for its expressions.
        IXMLDOMDocument2Ptr error = NewGatewayDocument(u"");
        // LoadGatewayXml reports malformed text by returning false, which is turned into an
        // exception here so that it takes the same way out as a failed transform.
        if (!LoadGatewayXml(error, errorXml)) throw ReportFailure("Load XML Failed");
        IXMLDOMDocument2Ptr sheet = NewGatewayDocument(u"");
        LoadGatewayXml(sheet, ReportStyleSheet(styleSheet, settings));
        _bstr_t html;
        if (FAILED(error->transformNode(sheet, html.GetAddress())))
            throw ReportFailure("the transform failed");
        // The characters belong to html, so they are copied into the result before it goes out of
        // scope. A null BSTR stands for an empty report.
        const WCHAR* chars = html;
        return chars ? std::u16string(chars, html.length()) : std::u16string();
    } catch (...) {
        // Writes a trace and rethrows the same exception, so the caller still sees its original
        // type, ReportFailure or DomFailure.
        OutputDebugStringW(u"transformToErrorReport - nezdarila se XSLT transformace");
        throw;
    }
}
