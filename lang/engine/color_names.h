// The names of the colour pickers' rows, looked up through the engine's string set: the
// 16 table colours, the automatic colour, the line picker's "automatic" row and the
// follow-the-text colour.
#pragma once

#include <string>

namespace lexmora {

class EngineStrings;

constexpr int kColorNameCount = 19;
extern const char* const kColorNameKeys[kColorNameCount];

class ColorNames {
public:
    explicit ColorNames(EngineStrings& strings);
    // The name of row 0-18; null for others.
    const char* Name(int index) const;

private:
    std::string names_[kColorNameCount];
};

} // namespace lexmora
