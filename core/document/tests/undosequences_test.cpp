// Random sequences of the editing commands on the sample forms and on generated forms,
// with and without layout: undo to the start gives back the form, redo to the end the
// edited form. A failing seed prints the shortest sequence that still fails.
// TARVEX_UNDO_SEEDS and TARVEX_UNDO_STEPS lengthen the run (more seeds, longer sequences).
#include "core/document/tests/undo_oracle.h"
#include "core/document/tests/undofixture.h"

#include <cstdlib>

namespace {

struct SequenceCase {
    std::string form; // a sample's file name, or "generatedN"
    bool layout;
    uint64_t seed;
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.form << (c.layout ? " laid out" : " on the DOM alone") << ", seed " << c.seed;
}

size_t FromEnvironment(const char* name, size_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atol(value) > 0 ? size_t(std::atol(value)) : fallback;
}

std::vector<SequenceCase> Cases() {
    const size_t seeds = FromEnvironment("TARVEX_UNDO_SEEDS", 3);
    std::vector<SequenceCase> cases;
    for (const char* form :
         {"address-notice.fo", "default-namespace.fo", "market-stall-application.fo", "generated1",
          "generated2", "generated3", "generated4"})
        for (bool layout : {false, true})
            for (uint64_t seed = 1; seed <= seeds; ++seed)
                cases.push_back({form, layout, seed});
    return cases;
}

std::u16string FormOf(const std::string& name) {
    if (name.rfind("generated", 0) == 0) return GeneratedForm(std::stoull(name.substr(9)));
    return ReadSampleForm(name);
}

std::string CaseName(const ::testing::TestParamInfo<SequenceCase>& info) {
    std::string name = info.param.form;
    if (name.size() > 3 && name.substr(name.size() - 3) == ".fo") name.resize(name.size() - 3);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + (info.param.layout ? "_laidOut" : "_domOnly") + "_seed" +
           std::to_string(info.param.seed);
}

class UndoSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

} // namespace

TEST_P(UndoSequenceTest, UndoGivesBackTheFormAndRedoTheEditedOne) {
    const SequenceCase& c = GetParam();
    const std::u16string form = FormOf(c.form);
    const std::vector<EditStep> steps =
        RandomSteps(c.seed, FromEnvironment("TARVEX_UNDO_STEPS", 30));
    const UndoVerdict verdict = CheckUndoRedo(form, c.layout, steps);
    if (verdict.ok) return;
    const std::vector<EditStep> shortest = ShortestFailing(form, c.layout, steps);
    ADD_FAILURE() << ::testing::PrintToString(c) << ": " << verdict.failure
                  << "\nshortest failing sequence: " << SequenceText(shortest)
                  << "\nits failure: " << CheckUndoRedo(form, c.layout, shortest).failure;
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoSequenceTest, ::testing::ValuesIn(Cases()), CaseName);
