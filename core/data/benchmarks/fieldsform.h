// The generated form of the data benchmarks: text fields four to a page, without a data
// model (2,000 fields make 500 pages).
#pragma once

#include "core/layout/benchmarks/benchforms.h"

#include <string>

inline std::string FieldsForm(int fields) {
    std::string flow;
    for (int i = 0; i < fields; ++i)
        flow += std::string("<fo:block") + (i % 4 == 0 && i > 0 ? " break-before='page'" : "") +
                ">Field " + std::to_string(i) + ": <fo:inline formVrn='f" + std::to_string(i) +
                "'>" + std::to_string(i * 7) + "</fo:inline></fo:block>";
    std::string text = benchforms::A4Form(flow, false);
    text.replace(text.find("<fo:root "), 9, "<fo:root xmlns:fm='{fm}' root='fields' ");
    return text;
}
