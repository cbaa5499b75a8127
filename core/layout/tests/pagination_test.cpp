#include "core/layout/tests/pagesfixture.h"

TEST_F(PagesTest, SimpleBlockBreaksIntoLines) {
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    std::cout << DumpAll();
    EXPECT_EQ(Pages(), 1);
}

TEST_F(PagesTest, Scratch) {
    FormSpec f;
    for (int i = 0; i < 12; ++i) f.flow += "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    std::cout << DumpAll();
}
