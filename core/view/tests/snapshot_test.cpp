// The pictures of the developer tool view_snapshot, taken on the offscreen platform: a
// sample form in its frame at 100 percent, as a whole page, and in form filling with a
// selection across two paragraphs. Each shows the form's text in the view, and the
// selection changes what the filling shows.
#include "core/view/tools/formsnapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pixels of the rectangle dark enough to be text or rules (the paper, the desk around it
// and the field shading are all light; a blank page's shadow makes about 3,500).
int DarkPixels(const QImage& image, const QRect& rect) {
    int dark = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96) ++dark;
    return dark;
}

struct ModeCase {
    const char* name;
    SnapshotMode mode;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class FormSnapshots : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FormSnapshots, ShowTheFormsTextInTheView) {
    const std::string form = std::string(SAMPLE_FORMS_DIR) + "/market-stall-application.fo";
    ASSERT_EQ(SnapshotModeNamed(GetParam().name), GetParam().mode);
    const FormSnapshot shot = TakeFormSnapshot(form, GetParam().mode, QSize(900, 700));
    ASSERT_EQ(shot.error, "");
    ASSERT_FALSE(shot.image.isNull());
    ASSERT_FALSE(shot.viewRect.isEmpty());
    // The view fills the host but for the scroll bars.
    EXPECT_GT(shot.viewRect.width(), 800);
    EXPECT_GT(shot.viewRect.height(), 600);
    EXPECT_GT(DarkPixels(shot.image, shot.viewRect), 10000);
    if (GetParam().mode == SnapshotMode::Filling) {
        ASSERT_FALSE(shot.caretImage.isNull());
        EXPECT_GT(DarkPixels(shot.caretImage, shot.viewRect), 10000);
        EXPECT_NE(shot.image.copy(shot.viewRect), shot.caretImage.copy(shot.viewRect));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FormSnapshots,
                         ::testing::Values(ModeCase{"page100", SnapshotMode::Page100},
                                           ModeCase{"wholepage", SnapshotMode::WholePage},
                                           ModeCase{"filling", SnapshotMode::Filling}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FormSnapshot, UnknownModesAndMissingFormsAreRefused) {
    EXPECT_FALSE(SnapshotModeNamed("zoom"));
    EXPECT_NE(TakeFormSnapshot("/nonexistent/form.fo", SnapshotMode::Page100).error, "");
}

} // namespace
