#include "core/forms/formfunctions.h"

#include "core/document/doc.h"

#include <array>

namespace {

std::u16string Truth(bool value) {
    return value ? u"true" : u"false";
}

void StrCat(FORMCALL& call) {
    std::u16string joined = call.Required(0);
    for (size_t i = 1; i < call.Count(); ++i)
        joined += call.Optional(i);
    call.SetValue(std::move(joined));
}

void LastParam(FORMCALL& call) {
    call.Required(0);
    call.SetValue(call.Required(call.Count() - 1));
}

// If(condition, then, else): a missing branch gives the empty text.
void If(FORMCALL& call) {
    const bool condition = IsTrueText(call.Required(0));
    call.SetValue(std::u16string(call.Optional(condition ? 1 : 2)));
}

void IsEmpty(FORMCALL& call) {
    call.SetValue(Truth(call.Required(0).empty()));
}

void StrCmp(FORMCALL& call) {
    if (call.Count() < 2) return;
    call.SetValue(Truth(call.Required(0) == call.Required(1)));
}

void Not(FORMCALL& call) {
    if (call.Count() == 0) return;
    call.SetValue(Truth(!IsTrueText(call.Required(0))));
}

void And(FORMCALL& call) {
    if (call.Count() == 0) return;
    bool all = true;
    for (size_t i = 0; all && i < call.Count(); ++i)
        all = IsTrueText(call.Required(i));
    call.SetValue(Truth(all));
}

void Or(FORMCALL& call) {
    if (call.Count() == 0) return;
    bool some = false;
    for (size_t i = 0; !some && i < call.Count(); ++i)
        some = IsTrueText(call.Required(i));
    call.SetValue(Truth(some));
}

// Arguments are ignored.
void IsChanged(FORMCALL& call) {
    call.SetValue(Truth(call.Document() != nullptr && call.Document()->HasChanges()));
}

void Stop(FORMCALL& call) {
    if (IsTrueText(call.Optional(0))) throw FormExpressionStop{};
}

struct FormFunctionEntry {
    int code;
    FormFunction run;
};

// Every form function that runs, by its vocabulary code; a code missing here yields the
// function's name.
constexpr FormFunctionEntry kFormFunctions[] = {
    {397, StrCat}, {428, If},   {429, IsEmpty}, {430, LastParam}, {435, IsChanged},
    {440, StrCmp}, {441, Stop}, {442, Not},     {446, And},       {447, Or},
};

constexpr auto kByCode = [] {
    std::array<FormFunction, kLastFormFunction - kFirstFormFunction + 1> table{};
    for (const FormFunctionEntry& entry : kFormFunctions)
        table[size_t(entry.code - kFirstFormFunction)] = entry.run;
    return table;
}();

} // namespace

const std::u16string& FORMCALL::Required(size_t index) const {
    if (index >= arguments_.size()) throw FormFunctionFailure{"invalid key"};
    return arguments_[index].text;
}

std::u16string_view FORMCALL::Optional(size_t index) const {
    return index < arguments_.size() ? std::u16string_view(arguments_[index].text)
                                     : std::u16string_view();
}

FormFunction FindFormFunction(int code) {
    if (code < kFirstFormFunction || code > kLastFormFunction) return nullptr;
    return kByCode[size_t(code - kFirstFormFunction)];
}
