// The MIME form of a mail message (RFC 5322 with MIME): CRLF line ends, encoded words for
// headers with non-ASCII text, a UTF-8 text part and Base64 attachments.
#pragma once

#include <string>
#include <vector>

namespace platform_mapi {

struct Mailbox {
    std::string name; // may be empty
    std::string address;
};

struct Attachment {
    std::string fileName;
    std::string bytes;
};

struct Mail {
    Mailbox from; // address empty: no From header
    std::vector<Mailbox> to, cc;
    std::string subject, body;
    std::vector<Attachment> attachments;
};

// The message with the given date header text (RFC 5322 form) and part boundary.
std::string BuildMime(const Mail& mail, const std::string& date, const std::string& boundary);

// Base64 in lines of 76 characters, each ended by CRLF.
std::string Base64Lines(const std::string& bytes);

} // namespace platform_mapi
