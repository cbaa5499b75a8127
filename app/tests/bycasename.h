// Parameterised tables of the program's tests name their cases by their `name` member.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct ByCaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};
