// Saving without layout and opening again changes no form (see roundtrip.h).
#include "core/document/tests/roundtrip.h"
#include "core/document/tests/savefixture.h"

namespace {

class SaveRoundTripTest : public SaveTest, public ::testing::WithParamInterface<RoundTripForm> {};

TEST_P(SaveRoundTripTest, TheSavedFileReadsAsTheFormAndSavesAgainToTheSameBytes) {
    CheckSaveAndReload(
        folder_, GetParam(),
        [&](const std::filesystem::path& file) -> DOC* {
            Renew();
            Load(_variant_t(Wide(file.string()).c_str()));
            return doc_;
        },
        [](DOC*) {}); // the fixture frees its document
}

INSTANTIATE_TEST_SUITE_P(Forms, SaveRoundTripTest, ::testing::ValuesIn(AllRoundTripForms()),
                         [](const auto& info) { return info.param.name; });

} // namespace
