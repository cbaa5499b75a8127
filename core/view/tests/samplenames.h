// Readable names for tests run once per sample form.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// "market-stall-application.fo" becomes "market_stall_application_fo".
struct SampleFormName {
    std::string operator()(const ::testing::TestParamInfo<const char*>& info) const {
        std::string name = info.param;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};
