/*
 * Finds the function behind a vocabulary code and holds the small text and logic functions that
 * work on their arguments alone or ask the document one question. FindFormFunction answers a plain
 * function pointer; called with a FORMCALL, that function reads its evaluated arguments through
 * Required or Optional and leaves its result with SetValue. Returning early without SetValue
 * therefore yields the function's name and no error. Truth values travel as the texts "true" and
 * "false", so the result of one logic function can be the argument of another.
 */
#include "core/forms/formfunctions.h"
#include "core/forms/formfunctionset.h"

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
    // With no arguments this raises "invalid key" before Count() - 1 can wrap around to the
    // largest size_t.
    call.Required(0);
    call.SetValue(call.Required(call.Count() - 1));
}

// If(condition, then, else): a missing branch gives the empty text.
void If(FORMCALL& call) {
    // Only the exact text "true" picks the second argument; "TRUE", "1" or an empty text picks the
    // third.
    const bool condition = IsTrueText(call.Required(0));
    call.SetValue(std::u16string(call.Optional(condition ? 1 : 2)));
}

void IsEmpty(FORMCALL& call) {
    // An argument that was not given raises "invalid key" and does not count as empty; a single
    // space gives "false".
    call.SetValue(Truth(call.Required(0).empty()));
}

void StrCmp(FORMCALL& call) {
    if (call.Count() < 2) return;
    // The comparison is exact, including case, and arguments after the second are ignored.
    call.SetValue(Truth(call.Required(0) == call.Required(1)));
}

void Not(FORMCALL& call) {
    if (call.Count() == 0) return;
    call.SetValue(Truth(!IsTrueText(call.Required(0))));
}

void And(FORMCALL& call) {
    if (call.Count() == 0) return;
    bool all = true;
    // Stops at the first argument that is not "true": for "true", "1", "true" the third is not
    // looked at and the value is "false".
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
    // Without an argument, or with one other than "true", evaluation goes on and the call's value
    // stays the function's name.
    if (IsTrueText(call.Optional(0))) throw FormExpressionStop{};
}

// DataTransform in form expressions: nothing (data-model expressions run it as Transform).
void DoNothing(FORMCALL&) {}

struct FormFunctionEntry {
    int code;
    FormFunction run;
};

// Every form function, by its vocabulary code; two codes of one row share a function.
constexpr FormFunctionEntry kFormFunctions[] = {
    {395, formfn::CallInterface},
    {396, formfn::Transform},
    {397, StrCat},
    {398, formfn::CallDll},
    {399, formfn::SaveData},
    {400, formfn::Save},
    {401, formfn::SaveSigned},
    {402, formfn::CleanForm},
    {403, formfn::Recalc},
    {404, formfn::GetOpenFileNameDialog},
    {405, formfn::MessageBoxFunction},
    {406, formfn::GetAttribute},
    {407, formfn::SetAttribute},
    {408, formfn::QueryTextDialog},
    {409, formfn::CurrentUserName},
    {410, formfn::CurrentFileName},
    {411, formfn::ReplaceElementContent},
    {412, formfn::LoadXMLFragment},
    {413, formfn::CurrentDate},
    {414, formfn::CurrentTime},
    {415, formfn::FormID},
    {416, formfn::FormCreationDate},
    {417, formfn::SectionNo},
    {418, formfn::RowNo},
    {419, formfn::CellNo},
    {420, formfn::XpathExpr},
    {421, formfn::GetSignProperty},
    {422, formfn::GetSignProperty},
    {423, formfn::GetListItemData},
    {424, formfn::GetListItemData},
    {425, formfn::GetFormDataXML},
    {426, formfn::GetFormXML},
    {427, formfn::Print},
    {428, If},
    {429, IsEmpty},
    {430, LastParam},
    {431, formfn::RefreshElements},
    {432, formfn::SaveAs},
    {433, formfn::SaveAsSigned},
    {434, formfn::GetTmpFileName},
    {435, IsChanged},
    {436, formfn::GetSaveFileNameDialog},
    {437, formfn::GetNumSigns},
    {438, formfn::GetNumSigns},
    {439, formfn::Round},
    {440, StrCmp},
    {441, Stop},
    {442, Not},
    {443, formfn::CleanFields},
    {444, formfn::CloseApp},
    {445, formfn::CmdLineParam},
    {446, And},
    {447, Or},
    {448, formfn::SaveBase64data},
    {449, formfn::InsertSection},
    {450, formfn::RemoveSection},
    {451, formfn::CheckData},
    {452, formfn::LoadFormData},
    {453, formfn::GetEnvVariable},
    {454, formfn::SendAppEvent},
    {455, formfn::ActivateField},
    {456, DoNothing},
};
// Checks the number of rows only: 456 - 395 + 1 = 62. A code listed twice would pass and leave
// another code's slot null, so keep the codes unique.
static_assert(std::size(kFormFunctions) == kLastFormFunction - kFirstFormFunction + 1);

// Filled at compile time by code, so the order of the rows above does not matter.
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

// The view points into the call's arguments, so copy it if it must outlive them. A missing
// argument and an empty one look the same here; Has tells them apart.
std::u16string_view FORMCALL::Optional(size_t index) const {
    return index < arguments_.size() ? std::u16string_view(arguments_[index].text)
                                     : std::u16string_view();
}

FormFunction FindFormFunction(int code) {
    // Must come before the subtraction, which for a smaller code would turn negative and become a
    // huge index. Inside the range, 397 gives index 2, StrCat.
    if (code < kFirstFormFunction || code > kLastFormFunction) return nullptr;
    return kByCode[size_t(code - kFirstFormFunction)];
}
