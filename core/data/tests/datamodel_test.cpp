// Building the data model of a form: bindings, their dependency order and their states.
#include "core/data/tests/datamodelfixture.h"

namespace {

TEST(ConstExprKindTest, TellsConstantsFromExpressions) {
    EXPECT_EQ(ConstExprKind(u""), kExprEmpty);
    EXPECT_EQ(ConstExprKind(u"true()"), kExprTrue);
    EXPECT_EQ(ConstExprKind(u"false()"), kExprFalse);
    EXPECT_EQ(ConstExprKind(u"true"), kExprOther);
    EXPECT_EQ(ConstExprKind(u"../a > 1"), kExprOther);
}

} // namespace
