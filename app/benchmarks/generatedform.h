// A generated form for the program's benchmarks: text fields, four to a page.
#pragma once

#include <QString>

// Field i is named f<i> and holds 7 * i, so field 3 holds 21. A page break precedes fields 4, 8,
// 12 and so on, but not field 0: 20 fields make 4 breaks and so 5 pages.
inline QString FieldsForm(int fields) {
    QString flow;
    for (int i = 0; i < fields; ++i)
        flow += QStringLiteral("<fo:block%1>Field %2: <fo:inline formVrn='f%2' border='0.5pt "
                               "solid black'>%3</fo:inline></fo:block>")
                    .arg(i % 4 == 0 && i > 0 ? QStringLiteral(" break-before='page'") : QString())
                    .arg(i)
                    .arg(i * 7);
    // Zero fields still give a complete document, with an empty flow.
    return QStringLiteral(
               "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format' "
               "xmlns:fm='http://www.velmaris.org/2004/forms' root='fields'>"
               "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
               "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
               "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
               "<fo:flow flow-name='xsl-region-body'>%1</fo:flow></fo:page-sequence></fo:root>")
        .arg(flow);
}
