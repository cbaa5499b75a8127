// The editor of attachment fields: any key but the departures opens the open-file dialog,
// and the chosen file is stored in the field, its path as the field's text and its bytes,
// Base64-encoded, in formVrnbindata.
#pragma once

#include "core/interaction/fieldeditor.h"

#include <string>
#include <string_view>

class FFBINHANDLER : public FFHANDLER {
public:
    FFBINHANDLER(DOC* doc, IXMLDOMNode* node) : FFHANDLER(doc, node, false) {}

    int OnKey(int code, LPARAM argument) override;
    // The open-file dialog and the chosen file taken in; true also when cancelled.
    int CreateControl() override;
    bool UsesCaret() override { return false; }

    // Stores the file at the path in the field as one undo step; false (with a message to
    // the user, nothing written) when it is missing, no regular file, unreadable or larger
    // than kMaxAttachmentBytes.
    bool AttachFile(const std::u16string& path);
};

// Larger files are refused: the form keeps its attachments in memory and in its text.
constexpr uintmax_t kMaxAttachmentBytes = 16u * 1024u * 1024u;

// A "|"-separated list as a list of zero-terminated texts ended by an empty one (the form
// of the file dialog's filter).
std::u16string SplitParamList(std::u16string_view text);
