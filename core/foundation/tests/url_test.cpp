/*
 * Checks the URL helpers with tables of inputs and expected results: combining, simplifying,
 * escaping, unescaping and swapping slashes. CombineUrl and EscapeUrl return a new string that the
 * caller frees, which Take does here. The others edit the caller's buffer in place, so those tests
 * hand them a writable copy.
 */
#include "foundation/url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Takes over a string released with free and returns a copy. Null becomes "<null>", so a missing
// result fails a comparison instead of crashing it.
std::string Take(char* text) {
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? std::string(text) : std::string("<null>");
}

// The path is shortened inside its buffer while the string keeps its old size; returning c_str()
// makes a new string that ends at the terminator.
std::string Simplified(std::string path) {
    SimplifyUrlPath(path.data());
    return path.c_str();
}

} // namespace

TEST(Url, CombinesAgainstTheRelatedUrl) {
    struct Case {
        const char* name;
        const char* related;
        int parts;
        const char* result;
    } cases[] = {
        {"b.png", "http://host.example/dir/page.fo", 31, "http://host.example/dir/b.png"},
        {"../img/b.png", "http://h/dir/sub/page.fo", 31, "http://h/dir/img/b.png"},
        {"/x", "ftp://Host.Example:21/a/b", 31, "ftp://host.example:21/x"},
        {"a.fo", "http://Host:80/d/p.fo", 31, "http://host/d/a.fo"},
        {"a.fo", "ftp://Host:80/d/p.fo", 31, "ftp://host:80/d/a.fo"},
        {"#part", "http://h/d/p.fo", 31, "http://h/d/p.fo#part"},
        {"b.png", "http://h/d/p.fo#sec", 31, "http://h/d/b.png"},
        {"file:/c/x.fo", "http://h/d/p.fo", 31, "file:/c/x.fo"},
        {"//Other.Example./y", "http://h/d/p.fo", 31, "http://other.example/y"},
        {"gopher://g:70+/1", "", 31, "gopher://g/1"},
        {"http://User@Mixed:8080+/p", nullptr, 31, "http://User@mixed:8080/p"},
        {"x.fo?a=b/c", "http://h/d/p.fo?q=1/2", 31, "http://h/d/x.fo?a=b/c"},
        {"rel.fo", "base.fo", 31, "rel.fo"},
        {"", "", 31, "/"},
        {nullptr, "http://h/d/p.fo", 31, "http://h/d/p.fo"},
        {"b.png", "http://h/d/p.fo", URL_PART_ACCESS, "http"},
        {"b.png", "http://h/d/p.fo", URL_PART_HOST | URL_PART_PUNCTUATION, "//h"},
        {"/a/b", "http://h/d/p.fo", URL_PART_PATH, "a/b"},
        {"mailto:a#b", "", 31, "mailto:a#b"},
    };
    // The table fixes some uneven rules. The host is lowered but the user name before it keeps its
    // case, and a final dot of the host goes. Port 80 is dropped for http and kept for ftp, where
    // 21 is kept too. A fragment alone keeps the related file name, while a new file name drops
    // the old fragment.
    for (const auto& c : cases)
        EXPECT_EQ(Take(CombineUrl(c.name, c.related, c.parts)), c.result)
            << c.name << " against " << (c.related ? c.related : "null");
}

TEST(Url, SimplifiesDotSegments) {
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"/dir/sub/../img/b.png", "/dir/img/b.png"},
        {"/a/./b/.", "/a/b"},
        {"/a/..", "/"},
        {"/a/b/../../c", "/c"},
        {"a/../b", "a/../b"},               // no "/" before the segment
        {"/../../x", "/../../x"},           // the segment before is ".." itself
        {"http://h/../x", "http://h/../x"}, // never past the host
        {"/a/b/c/../../d/./e", "/a/d/e"},
    };
    // In "/a/b/c/../../d/./e" the first ".." removes c and the second removes b, which leaves
    // "/a/d/e".
    for (const auto& c : cases)
        EXPECT_EQ(Simplified(c.path), c.result) << c.path;
}

TEST(Url, EscapesByMode) {
    struct Case {
        const char* text;
        int mode;
        const char* result;
    } cases[] = {
        {"a b/c", URL_ESCAPE_PATH, "a%20b/c"},
        {"a b", URL_ESCAPE_PARAMS, "a+b"},
        {"a+b/c", URL_ESCAPE_ALL, "a%2Bb%2Fc"},
        {"x=1&y=?@_-.*:", URL_ESCAPE_ALL, "x=1&y=?@_-.*:"},
        {"\xc3\xa9\x01", URL_ESCAPE_PATH, "%C3%A9%01"},
        {"", URL_ESCAPE_PATH, ""},
    };
    // A space becomes "%20" in a path but "+" among parameters, and a slash is escaped in the
    // URL_ESCAPE_ALL case alone. Bytes are escaped one at a time, so a two-byte UTF-8 character
    // gives two sequences.
    for (const auto& c : cases)
        EXPECT_EQ(Take(EscapeUrl(c.text, c.mode)), c.result) << c.text;
    EXPECT_EQ(EscapeUrl(nullptr, URL_ESCAPE_PATH), nullptr);
}

TEST(Url, UnescapesCompleteSequencesOnly) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"a%41b", "aAb"}, {"%7e%7E", "~~"}, {"50%", "50%"}, {"%4g", "%4g"}, {"%%41", "%A"}};
    // In "%%41" the first percent sign is not followed by two hex digits and stays; the scan then
    // reads "%41" as "A". The returned length is that of the shortened text.
    for (const auto& c : cases) {
        std::string text = c.text;
        size_t n = UnescapeUrl(text.data());
        EXPECT_STREQ(text.c_str(), c.result) << c.text;
        EXPECT_EQ(n, std::string(c.result).size());
    }
}

TEST(Url, SwapsSlashes) {
    std::string text = "c:\\forms\\a.fo";
    SwapSlashes(text.data(), true);
    EXPECT_EQ(text, "c:/forms/a.fo");
    SwapSlashes(text.data(), false);
    EXPECT_EQ(text, "c:\\forms\\a.fo");
}
