/*
 * Copies the attributes of one element into a document. Each name is turned into a numeric code,
 * and the code picks the destination: numbered options in the owner's set, status bits and texts
 * on the document, or an import through the owner. Without an owner the options are dropped, while
 * the document still gets its own parts.
 */
#include "core/foundation/formparams.h"

#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/keywords.h"

namespace {

// Attribute codes of the form parameters.
enum : int {
    kLabelFontSize = 329,
    kLabelBorderColor = 336,
    kLabelColor = 337,
    kSelectionColor = 338,
    kPaperColor = 339,
    kReadOnlyPaperColor = 340,
    kSelectionTextColor = 343,
    kFieldBackground = 349,
    kDataSignAlgorithm = 350,
    kOmitDataFileAttributes = 351,
    kSaveDataSigned = 352,
    kLockState = 353,
    kPublisher = 354,
    kDataFileName = 356,
    kDataRelevant = 368,
    kRequiredFieldBackground = 369,
    kNoImmediateRecalc = 370,
    kRootAttribute = 309,
};

// The option that a colour parameter sets; -1 for other codes.
int ColourOption(int code) {
    switch (code) {
    case kLabelBorderColor:
        return 7;
    case kLabelColor:
        return 8;
    case kSelectionColor:
        return 9;
    case kPaperColor:
        return 10;
    case kReadOnlyPaperColor:
        return 11;
    case kSelectionTextColor:
        return 14;
    case kFieldBackground:
        return 20;
    case kRequiredFieldBackground:
        return 33;
    default:
        return -1;
    }
}

} // namespace

bool ReadFormParams(DOC* doc, IXMLDOMElement* params) {
    if (doc == nullptr || params == nullptr) return false;
    const auto attributes = NodeAttributes(params);
    DOCOWNER* owner = doc->Owner();
    // Options go into the document's own set; without an owner there is none to write.
    auto put = [owner](int option, int32_t value) {
        if (owner != nullptr) owner->DocumentOptions().Put(option, value);
    };
    for (const auto& [name, text] : attributes) {
        const int code = FoCodeOf(name);
        // Colour codes are settled here and never reach the switch; the test is >= 0 because 0 is
        // itself an option number.
        if (const int option = ColourOption(code); option >= 0) {
            put(option, static_cast<int32_t>(ParseColor(text)));
            continue;
        }
        switch (code) {
        case kLabelFontSize:
            // Twenty twips make a point and the division drops the rest: "9.5pt" is 190 twips and
            // is stored as 9.
            put(0, ParseLength(text) / 20);
            break;
        case kSaveDataSigned: {
            int index = FindKeyword(KeywordSet::Signing, text);
            // Keyword index 3 shares the stored value 1; another index is stored unchanged.
            put(21, index == 3 ? 1 : index);
            break;
        }
        case kOmitDataFileAttributes:
            put(28, 1);
            break;
        case kDataSignAlgorithm:
            if (text == u"PKCS7") put(29, 1);
            break;
        case kDataRelevant:
            if (text == u"notEmpty") put(32, 1);
            break;
        case kLockState:
            doc->SetStatusBits(kStatusNotEditable, text == u"locked");
            break;
        case kNoImmediateRecalc:
            doc->SetStatusBits(kStatusNoImmediateRecalc, true);
            break;
        case kPublisher:
            doc->SetPublisherText(_bstr_t(text.c_str()));
            break;
        case kDataFileName: {
            IXMLDOMElementPtr root = DocumentElement(doc->dom);
            // The file is imported only while the root element has no text in this attribute;
            // otherwise just its name is kept on the document.
            if (AttributeText(root, FoPropertyName(kRootAttribute)).empty()) {
                if (owner != nullptr) owner->ImportXml(_bstr_t(text.c_str()));
            } else {
                doc->dataFileName = _bstr_t(text.c_str());
            }
            break;
        }
        default:
            break;
        }
    }
    // Tells that attributes were present, not that one of them was recognised.
    return !attributes.empty();
}
