// Type checks of single values against the internal schema and the translation of the
// XML layer's validation reasons into the core's texts.
#include "core/data/typecheck.h"
#include "core/data/tests/datamodelfixture.h"
#include "core/foundation/uitext.h"
#include "core/foundation/utilities.h"

#include <string>

namespace {

// Expected texts are fetched by key from the same string set the code uses, so rewording a text
// does not break the tests.
std::string UI(const char* key) {
    return Utf8Of(GetUIString(key));
}

// The reason the XML layer gives for a value of the schema's element `v`.
std::u16string LayerReason(const std::string& simpleType, const std::string& value, LONG* code) {
    // Works by building a schema with the single element `v`, putting it into a cache and
    // validating a small document against that cache.
    IXMLDOMSchemaCollectionPtr cache;
    EXPECT_TRUE(SUCCEEDED(cache.CreateInstance(u"Msxml2.XMLSchemaCache.4.0")));
    IXMLDOMDocument2Ptr schema =
        LoadDoc("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:t' "
                "xmlns='urn:t'><xs:element name='v'>" +
                simpleType + "</xs:element></xs:schema>");
    EXPECT_TRUE(
        SUCCEEDED(cache->add(_bstr_t(u"urn:t"), _variant_t(static_cast<IUnknown*>(schema)))));
    // The default namespace must match the schema's target, or `v` would not be found there. The
    // value is pasted in unescaped, so it must not contain markup characters.
    IXMLDOMDocument2Ptr data = LoadDoc("<v xmlns='urn:t'>" + value + "</v>");
    // The cache has to be attached before validate, which checks against the schemas the document
    // holds at that moment.
    data->putref_schemas(_variant_t(static_cast<IUnknown*>(cache)));
    IXMLDOMParseErrorPtr error;
    data->validate(&error);
    _bstr_t reason;
    *code = 0;
    // With no error object the code stays 0 and the reason empty, so a valid value is recognised
    // by its code.
    if (error) {
        error->get_errorCode(code);
        error->get_reason(reason.GetAddress());
    }
    return BstrText(reason);
}

struct ReasonCase {
    const char* name;
    const char* simpleType;
    const char* value;
    const char* key; // the string set's key of the expected text
};
// Lets gtest print a case by its name; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const ReasonCase& c) {
    return out << c.name;
}

// The two decimal cases have no pattern facet, yet expect the text under "pattern": a value that
// cannot be read as its type shares that text. The other cases just miss their facet, such as four
// characters against a maxLength of 3, or 9 against a minimum of 10.
const ReasonCase kReasons[] = {
    {"NotADecimal", "<xs:simpleType><xs:restriction base='xs:decimal'/></xs:simpleType>", "12a",
     "pattern"},
    {"EmptyDecimal", "<xs:simpleType><xs:restriction base='xs:decimal'/></xs:simpleType>", "",
     "pattern"},
    {"TooLong",
     "<xs:simpleType><xs:restriction base='xs:string'><xs:maxLength value='3'/>"
     "</xs:restriction></xs:simpleType>",
     "abcd", "maxLength"},
    {"TooSmall",
     "<xs:simpleType><xs:restriction base='xs:integer'><xs:minInclusive value='10'/>"
     "</xs:restriction></xs:simpleType>",
     "9", "minInclusive"},
    {"WrongForm",
     "<xs:simpleType><xs:restriction base='xs:string'><xs:pattern value='[0-9]{3}'/>"
     "</xs:restriction></xs:simpleType>",
     "12x", "pattern"},
    {"NotOffered",
     "<xs:simpleType><xs:restriction base='xs:string'><xs:enumeration value='a'/>"
     "</xs:restriction></xs:simpleType>",
     "b", "enumeration"},
};

class LayerReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(LayerReasonTest, TranslatesIntoTheStringSetsText) {
    const ReasonCase& c = GetParam();
    LONG code = 0;
    const std::u16string reason = LayerReason(c.simpleType, c.value, &code);
    // Only this code leads to a translation by facet, so any other would make the comparison below
    // meaningless.
    ASSERT_EQ(code, kValueTypeErrorCode) << Utf8Of(reason);
    // If the string set had no text under the key, an empty translation would match it and the
    // test would pass without proving anything.
    ASSERT_FALSE(UI(c.key).empty());
    EXPECT_EQ(Utf8Of(TranslateValidationError(code, reason)), UI(c.key)) << Utf8Of(reason);
}

INSTANTIATE_TEST_SUITE_P(Reasons, LayerReasonTest, ::testing::ValuesIn(kReasons),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TranslateValidationErrorTest, KeepsOtherReasonsAndFallsBackToTheText) {
    // Code 0 means no error, so the reason is ignored.
    EXPECT_EQ(Utf8Of(TranslateValidationError(0, u"anything")), "");
    // A code other than kValueTypeErrorCode passes the reason through unchanged, line end
    // included. The cast is needed because the constant does not fit a positive LONG.
    EXPECT_EQ(Utf8Of(TranslateValidationError(LONG(0xC00CE00D), u"Content is wrong.\r\n")),
              "Content is wrong.\r\n");
    // Without a text under the key: the key (facet) or the first line itself.
    EXPECT_EQ(Utf8Of(TranslateValidationError(kValueTypeErrorCode,
                                              u"noSuchFacet constraint failed.\r\nmore")),
              "noSuchFacet");
    // Only the part before the first line break is used; as it names no facet, it becomes the
    // result itself.
    EXPECT_EQ(Utf8Of(TranslateValidationError(kValueTypeErrorCode, u"Some other line\r\nmore")),
              "Some other line");
    // Without a line break there is no first line to cut out, and the result is empty.
    EXPECT_EQ(Utf8Of(TranslateValidationError(kValueTypeErrorCode, u"No line break")), "");
    // A failed parse names a datatype and not a facet, and is mapped to the text for "pattern".
    EXPECT_EQ(Utf8Of(TranslateValidationError(
                  kValueTypeErrorCode, u"Error parsing 'x' as date datatype.\r\nThe element")),
              UI("pattern"));
}

// A document with a model of its own made by hand: the type-check schema and the cache.
class TypeCheckTest : public DataModelTest {
protected:
    // Loading may or may not leave a model, so only missing parts are created. The schema document
    // and the cache must both exist before BuildTypeCheckSchema, which therefore comes last.
    void SetUp() override {
        DataModelTest::SetUp();
        ASSERT_TRUE(LoadModel(FormText("<fo:block>x</fo:block>")));
        if (doc->dataModel == nullptr) doc->dataModel = new FMMODEL(doc);
        FMMODEL* model = doc->dataModel;
        if (!model->typeCheckSchemaDom) model->typeCheckSchemaDom = NewSeparateDom();
        if (!model->schemaCache) {
            ASSERT_TRUE(SUCCEEDED(model->schemaCache.CreateInstance(u"Msxml2.XMLSchemaCache.4.0")));
        }
        doc->BuildTypeCheckSchema();
    }
    // An empty result means that the value fits its type; otherwise it is the text of the error.
    std::string Check(const char* value, const char* type) {
        return Utf8Of(doc->CheckValueType(Utf16Of(value), Utf16Of(type)));
    }
};

TEST_F(TypeCheckTest, ChecksValuesUnderTheirTypes) {
    EXPECT_EQ(Check("12.5", "xs:decimal"), "");
    EXPECT_EQ(Check("12,5", "xs:decimal"), UI("pattern"));
    EXPECT_EQ(Check("", "xs:decimal"), UI("pattern"));
    // An empty type name means no check, so any text passes.
    EXPECT_EQ(Check("abc", ""), "");
    EXPECT_EQ(Check("1.5", "xs:integer"), UI("pattern"));
    // The calendar is checked, not just the form: 2024 is a leap year, so 29 February passes and
    // the 30th does not.
    EXPECT_EQ(Check("2024-02-30", "xs:date"), UI("pattern"));
    EXPECT_EQ(Check("2024-02-29", "xs:date"), "");
    // Each check uses its own type, never the one before.
    EXPECT_EQ(Check("abc", "xs:string"), "");
    EXPECT_EQ(Check("abc", "xs:decimal"), UI("pattern"));
    EXPECT_EQ(Check("abc", "xs:string"), "");
}

// Valid checks stand before and after the bad type names, because a failed one must not leave its
// declaration in the shared schema and spoil the next check.
TEST_F(TypeCheckTest, UnknownTypesAreErrorsAndLeaveNoTypeBehind) {
    EXPECT_EQ(Check("1", "xs:decimal"), "");
    EXPECT_NE(Check("1", "xs:noSuchType"), "");
    EXPECT_NE(Check("1", "undeclared:decimal"), "");
    // The quote and bracket would end an attribute and open a second element if the name were
    // pasted into markup; the expected outcome is an error, as for any unknown type.
    EXPECT_NE(Check("1", "'><xs:element name='x"), "");
    EXPECT_EQ(Check("abc", "xs:string"), "");
    EXPECT_EQ(Check("abc", "xs:decimal"), UI("pattern"));
}

} // namespace
