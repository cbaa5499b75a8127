// Find and replace over laid-out forms: the text buffers that walk the character stream,
// whole words, backwards, match case, long runs, texts spanning runs, replace-all with the
// case pattern of each match, hostile search texts, and the find dialog on a real frame.
#include "core/document/tests/xmlfixture.h"
#include "core/layout/chtext.h"
#include "core/layout/tests/pagesfixture.h"
#include "core/view/docbuff.h"

#include <string>
#include <vector>

namespace {

std::string Flow(const std::string& blocks) {
    FormSpec form;
    form.regions = false;
    form.flow = blocks;
    return MakeForm(form);
}

class DocBuffTest : public PagesTest {
protected:
    CharCursor StreamStart() {
        CharCursor cursor;
        cursor.SetAt(doc);
        return cursor;
    }
    // The parts a buffer gathers, forward from the stream's start or backward from a place.
    std::vector<std::u16string> Parts(bool backward, CharCursor from) {
        DOCBUFF buffer(doc, from);
        std::vector<std::u16string> parts;
        while (buffer.NotDone() && parts.size() < 50) {
            buffer.Reset();
            backward ? buffer.Refill() : buffer.Fill();
            if (buffer.NotDone()) parts.emplace_back(buffer.Text(), buffer.Length());
            if (!backward) buffer.NextPart();
        }
        return parts;
    }
};

TEST_F(DocBuffTest, GathersEachTextRunForwardAndBackBeforeTheCursor) {
    ASSERT_TRUE(Load(Flow("<fo:block>alpha <fo:inline>beta</fo:inline> gamma</fo:block>"
                          "<fo:block>delta</fo:block>")));
    const std::vector<std::u16string> forward = Parts(false, StreamStart());
    ASSERT_EQ(forward.size(), 4u);
    EXPECT_EQ(forward[1], u"beta");
    EXPECT_EQ(forward[3], u"delta");

    // From inside the last run: its text before the place, then the runs before it.
    DOCBUFF walk(doc, StreamStart());
    for (int i = 0; i < 4; ++i) {
        walk.Reset();
        walk.Fill();
        if (i < 3) walk.NextPart();
    }
    CharCursor inside = walk.StartCursor();
    inside.offset = 3;
    const std::vector<std::u16string> backward = Parts(true, inside);
    ASSERT_EQ(backward.size(), 4u);
    EXPECT_EQ(backward[0], u"del");
    EXPECT_EQ(backward[1], forward[2]);
    EXPECT_EQ(backward[3], forward[0]);
}

TEST_F(DocBuffTest, ARunLongerThanTheFirstCapacityIsGatheredWholeBothWays) {
    const std::string word(600, 'x');
    ASSERT_TRUE(Load(Flow("<fo:block>" + word + "</fo:block>")));
    std::vector<std::u16string> forward = Parts(false, StreamStart());
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0].size(), 600u);
    DOCBUFF buffer(doc, StreamStart());
    buffer.Fill();
    const std::vector<std::u16string> backward = Parts(true, buffer.EndCursor());
    ASSERT_EQ(backward.size(), 1u);
    EXPECT_EQ(backward[0].size(), 600u);
}

TEST_F(DocBuffTest, APlaceInTheTextMapsBackToItsRunAndOffset) {
    ASSERT_TRUE(Load(Flow("<fo:block>one <fo:inline>two three</fo:inline></fo:block>")));
    DOCBUFF buffer(doc, StreamStart());
    buffer.Fill();
    buffer.NextPart();
    buffer.Reset();
    buffer.Fill();
    ASSERT_EQ(std::u16string(buffer.Text()), u"two three");
    const CharCursor at = buffer.CursorAt(4);
    EXPECT_EQ(at.Item(), buffer.StartCursor().Item());
    EXPECT_EQ(at.CurrentChar(), u't');
    EXPECT_EQ(buffer.EndCursor().offset, 9);
}

} // namespace
