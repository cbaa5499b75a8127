// Saving a laid-out form and opening it again changes no form (see roundtrip.h): the text
// runs' display forms never reach the file.
#include "core/document/tests/roundtrip.h"
#include "core/layout/tests/pagesfixture.h"

#include <cstdlib>

namespace {

class SaveRoundTripWithLayout : public ::testing::TestWithParam<RoundTripForm> {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "roundtrip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        owner_.application.Put(27, 1); // the whole form is laid out at load
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    DocumentHost owner_;
    FixedMeasurer fixed_;
    std::filesystem::path folder_;
};

TEST_P(SaveRoundTripWithLayout, TheSavedFileReadsAsTheFormAndSavesAgainToTheSameBytes) {
    CheckSaveAndReload(
        folder_, GetParam(),
        [&](const std::filesystem::path& file) {
            DOC* doc = owner_.Make();
            LayoutOf(doc).measurer = &fixed_;
            const std::string path = file.string();
            EXPECT_TRUE(
                doc->LoadDocument(_variant_t(std::u16string(path.begin(), path.end()).c_str())));
            EXPECT_NE(doc->FirstPage(), nullptr);
            return doc;
        },
        [](DOC* doc) { DocumentHost::Destroy(doc); });
}

INSTANTIATE_TEST_SUITE_P(Forms, SaveRoundTripWithLayout, ::testing::ValuesIn(AllRoundTripForms()),
                         [](const auto& info) { return info.param.name; });

} // namespace
