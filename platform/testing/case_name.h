// Parameterised test cases are shown by their name, never as a dump of their bytes: a
// case type with a `name` member declares its printer with PRINT_CASE_BY_NAME(Type) in
// its own namespace, where the test framework looks for it.
#pragma once

#include <ostream>

#define PRINT_CASE_BY_NAME(Type)                                                                   \
    inline void PrintTo(const Type& value, std::ostream* out) {                                    \
        *out << value.name;                                                                        \
    }
