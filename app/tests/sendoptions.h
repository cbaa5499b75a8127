// The options a send or save steers, as a test reads them from the document: options 12,
// 13, 29 and 31 in that order, "empty" for an option at its default.
#pragma once

#include "core/automation/application.h"
#include "platform/com/comutil.h"

#include <gtest/gtest.h>

#include <string>

inline std::string SendOptionText(_XMLVrnDocument* document, LONG id) {
    _variant_t value;
    EXPECT_EQ(document->get_Option(id, &value), S_OK);
    if (value.vt == VT_EMPTY) return "empty";
    if (value.vt == VT_BOOL) return value.boolVal ? "true" : "false";
    return std::to_string(LONG(value));
}

inline std::string SendOptionsText(_XMLVrnDocument* document) {
    return SendOptionText(document, 12) + " " + SendOptionText(document, 13) + " " +
           SendOptionText(document, 29) + " " + SendOptionText(document, 31);
}
