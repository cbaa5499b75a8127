// Bad input gives a laid-out document, never a crash or a hang.
#include "core/layout/tests/pagesfixture.h"

#include <chrono>

namespace {

// One case of the parameterised test. Both callables run inside the test body, so the megabyte
// forms are built only when their case runs, not while the suite is being registered.
struct BadInput {
    const char* name;
    std::function<std::string()> form;
    // Applied to the loaded document before it is laid out again (page setup commands
    // can give any size).
    std::function<void(DOC*)> afterLoad;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* out) {
    *out << c.name;
}

// Sizes are in twips, 1440 to the inch, so the default page is 4 inches square with a half-inch
// margin.
std::string Flow(const std::string& flow, int width = 5760, int height = 5760, int margin = 720) {
    FormSpec f;
    f.width = width;
    f.height = height;
    f.margin = margin;
    f.flow = flow;
    return MakeForm(f);
}

// Appends whole pieces until at least the requested bytes are reached, so markup is never cut in
// the middle of a tag. The result can run past the target by up to one byte less than a piece. An
// empty piece with a nonzero target would loop forever.
std::string Repeat(const std::string& piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

// Each level adds 1pt of left padding, so 250 levels indent the text by 250pt, or 5000 of the 5760
// twips of page width. This strains both the nesting depth and the remaining width.
std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<fo:block padding-left='1pt'>";
        close += "</fo:block>";
    }
    return open + "deep" + close;
}

// Overwrites the masters in place after loading, so sizes reach layout without passing through the
// form text. Pages already laid out need another FormatAll to pick them up.
void SetAllMasters(DOC* doc, int width, int height, int margin) {
    for (PAGEMASTER* m = doc->PageMasterList(); m; m = m->next) {
        m->width = width;
        m->height = height;
        m->marginLeft = m->marginRight = m->marginTop = m->marginBottom = margin;
    }
}

class Robustness : public PagesTest, public ::testing::WithParamInterface<BadInput> {};

} // namespace

TEST_P(Robustness, LaysOutWithoutCrashOrHang) {
    const BadInput& c = GetParam();
    const auto start = std::chrono::steady_clock::now();
    // ASSERT leaves the test on failure, since everything below relies on a loaded document.
    ASSERT_TRUE(Load(c.form()));
    // Cases that pass nullptr hold an empty function, which tests false; they are checked on the
    // layout made by loading.
    if (c.afterLoad) {
        c.afterLoad(doc);
        ASSERT_TRUE(doc->FormatAll());
    }
    // Nothing may stay on the format stack once layout has ended, even when the input was bad.
    EXPECT_EQ(doc->formatStack, nullptr);
    ASSERT_GE(Pages(), 1);
    // PageCount saturates at 65535 while Pages does not: 70000 pages would be reported as 65535.
    EXPECT_EQ(doc->PageCount(), Pages() > 0xFFFF ? 0xFFFF : Pages());
    for (DOCPAGE* p = doc->FirstPage(); p; p = p->NextPage()) {
        // Page width must be brought within the limits even when the master says 0, -5000 or
        // 1000000000.
        EXPECT_GE(p->width, kMinPageTwips);
        EXPECT_LE(p->width, kMaxPageTwips);
        EXPECT_GE(p->height, 1);
        RECT body{};
        p->ContentRect(doc, body);
        // Equality is allowed because margins may use up the whole page, but the rectangle must
        // not turn inside out. Plain subtraction with margins of 100000 on a 5760 page would give
        // left 100000 and right -94240.
        EXPECT_LE(body.left, body.right);
        EXPECT_LE(body.top, body.bottom);
    }
    for (const auto& line : Lines()) {
        EXPECT_LE(line.top, line.baseline);
        EXPECT_LE(line.baseline, line.bottom);
    }
    // Compared only after the work returns, so it catches slow layout; the time includes building
    // the form, loading, any second layout and the checks above.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The last argument turns each case name into the test name suffix, so names must be unique and
// use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Robustness,
    ::testing::Values(
        BadInput{"PageSizeZero", [] { return Flow("<fo:block>x</fo:block>"); },
                 [](DOC* d) { SetAllMasters(d, 0, 0, 0); }},
        BadInput{"PageSizeNegative", [] { return Flow("<fo:block>" + Words(50) + "</fo:block>"); },
                 [](DOC* d) { SetAllMasters(d, -5000, -5000, 10); }},
        BadInput{"PageSizeHuge", [] { return Flow("<fo:block>" + Words(50) + "</fo:block>"); },
                 [](DOC* d) { SetAllMasters(d, 1000000000, 1000000000, 720); }},
        BadInput{"MarginsLargerThanThePage",
                 [] { return Flow("<fo:block>" + Words(50) + "</fo:block>"); },
                 [](DOC* d) { SetAllMasters(d, 5760, 5760, 100000); }},
        BadInput{"FormMarginsLargerThanThePage",
                 [] { return Flow("<fo:block>" + Words(20) + "</fo:block>", 2000, 2000, 5000); },
                 nullptr},
        BadInput{"NegativeIndents",
                 [] {
                     return Flow("<fo:block start-indent='-10in' text-indent='-10in'>" + Words(50) +
                                 "</fo:block>");
                 },
                 nullptr},
        BadInput{"PaddingWiderThanTheBlock",
                 [] {
                     // Padding and border take 8 inches on each side, 16 in total, on a page 4
                     // inches wide.
                     return Flow("<fo:block padding='5in' border='3in solid black'>" + Words(50) +
                                 "</fo:block>");
                 },
                 nullptr},
        BadInput{"MarginsWiderThanTheBlock",
                 [] {
                     return Flow("<fo:block margin-left='5in' margin-right='5in'>" + Words(50) +
                                 "</fo:block>");
                 },
                 nullptr},
        BadInput{"MegabyteWord",
                 [] {
                     // A single run of 1048576 letters without a space, so there is no ordinary
                     // place to break the line.
                     return Flow("<fo:block>" + std::string(1 << 20, 'a') + "</fo:block>", 11906,
                                 16835);
                 },
                 nullptr},
        BadInput{"MegabyteOfSpaces",
                 [] {
                     // The entity is 6 bytes long, so this makes 174763 no-break spaces, not a
                     // million.
                     return Flow("<fo:block>a" + Repeat("&#160;", 1 << 20) + "b</fo:block>", 11906,
                                 16835);
                 },
                 nullptr},
        BadInput{"MegabyteOfBreakableSpaces",
                 [] {
                     // Collapsing is turned off because otherwise the run would shrink to one
                     // space and test nothing.
                     return Flow("<fo:block white-space-collapse='false'>a" +
                                     std::string(1 << 20, ' ') + "b</fo:block>",
                                 11906, 16835);
                 },
                 nullptr},
        BadInput{"FontSizeZero",
                 [] { return Flow("<fo:block font-size='0pt'>" + Words(30) + "</fo:block>"); },
                 nullptr},
        BadInput{"FontSizeHuge",
                 [] { return Flow("<fo:block font-size='5000pt'>" + Words(30) + "</fo:block>"); },
                 nullptr},
        BadInput{"LineHeightZero",
                 [] { return Flow("<fo:block line-height='0pt'>" + Words(300) + "</fo:block>"); },
                 nullptr},
        BadInput{
            "LineHeightHuge",
            [] { return Flow("<fo:block line-height='100000pt'>" + Words(30) + "</fo:block>"); },
            nullptr},
        BadInput{"LineHeightHugePercent",
                 [] { return Flow("<fo:block line-height='60000%'>" + Words(30) + "</fo:block>"); },
                 nullptr},
        BadInput{"DeepNesting", [] { return Flow(Nested(250)); }, nullptr},
        BadInput{"ImageWithoutSize",
                 [] {
                     // Covers a graphic with no dimensions, one with only a height and one with
                     // only a width.
                     return Flow(
                         "<fo:block><fo:external-graphic src='missing.png'/><fo:external-graphic "
                         "src='missing.png' height='1in'/><fo:external-graphic src='missing.png' "
                         "width='1in'/></fo:block>");
                 },
                 nullptr},
        BadInput{"TallImageOnEveryPage",
                 [] {
                     // The piece is 82 bytes, so 16000 bytes give 196 blocks, each holding an
                     // image far taller than the 4-inch page.
                     return Flow(Repeat("<fo:block><fo:external-graphic src='x.png' width='1in' "
                                        "height='100in'/></fo:block>",
                                        200 * 80));
                 },
                 nullptr},
        BadInput{
            "PageBreakBeforeEveryBlock",
            [] { return Flow(Repeat("<fo:block break-before='page'>x</fo:block>", 200 * 41)); },
            nullptr},
        BadInput{"EmptyFlow", [] { return Flow(""); }, nullptr}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });
