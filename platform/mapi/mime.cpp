/*
 * Turns a message held in memory into one multipart/mixed text. BuildMime writes the headers, then
 * the body and the attachments as Base64 parts between boundary lines. The helpers settle how a
 * text may stand in a header: unchanged, quoted, as encoded words or percent-escaped. No state is
 * kept between calls, and the caller supplies the date and the boundary.
 */
#include "platform/mapi/mime.h"

#include <QByteArray>

namespace platform_mapi {

namespace {

// Control characters other than tab fail too, so a text with a line break gets encoded and cannot
// begin a header line of its own.
bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80 || (c < 0x20 && c != '\t')) return false;
    return true;
}

// A header text as itself when plain ASCII, else as one encoded word per piece of at
// most 45 bytes (whole UTF-8 characters), so that no line grows too long.
std::string EncodedText(const std::string& text) {
    if (IsAscii(text)) return text;
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        // 45 bytes make 60 Base64 characters; with the 12 around them a word has 72, within the
        // limit of 75 for encoded words.
        size_t end = std::min(text.size(), start + 45);
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to its first
        // byte: a two-byte character at 44 and 45 goes whole into the next piece.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        QByteArray piece = QByteArray(text.data() + start, static_cast<qsizetype>(end - start));
        // The blank after the line break marks a continued header; readers drop it between encoded
        // words.
        if (!result.empty()) result += "\r\n ";
        result += "=?UTF-8?B?" + piece.toBase64().toStdString() + "?=";
        start = end;
    }
    return result;
}

// A display name as a quoted string (ASCII) or encoded words.
std::string DisplayName(const std::string& name) {
    if (!IsAscii(name)) return EncodedText(name);
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The address is written as it stands, so it must have been checked before.
std::string MailboxText(const Mailbox& mailbox) {
    if (mailbox.name.empty()) return "<" + mailbox.address + ">";
    return DisplayName(mailbox.name) + " <" + mailbox.address + ">";
}

std::string MailboxList(const std::vector<Mailbox>& list) {
    std::string text;
    for (const Mailbox& mailbox : list)
        text += (text.empty() ? "" : ",\r\n ") + MailboxText(mailbox);
    return text;
}

// A file name parameter: plain when it is safe ASCII, else in the extended form.
std::string FileNameParameter(const std::string& key, const std::string& name) {
    // A quote or backslash would upset the quoted form, so such names are percent-escaped as well;
    // "é.txt" becomes UTF-8''%C3%A9.txt.
    bool plain = IsAscii(name) && name.find_first_of("\"\\") == std::string::npos;
    if (plain) return key + "=\"" + name + "\"";
    std::string encoded = key + "*=UTF-8''";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            encoded += static_cast<char>(c);
        else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

} // namespace

std::string Base64Lines(const std::string& bytes) {
    std::string all =
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
    std::string lines;
    // A line of 76 characters carries 57 bytes; empty input gives no line.
    for (size_t at = 0; at < all.size(); at += 76)
        lines += all.substr(at, 76) + "\r\n";
    return lines;
}

// No Bcc line is written, so blind recipients do not show in the text. Base64 has no "-", so no
// line of a part's content can be mistaken for a boundary.
std::string BuildMime(const Mail& mail, const std::string& date, const std::string& boundary) {
    std::string m;
    if (!mail.from.address.empty()) m += "From: " + MailboxText(mail.from) + "\r\n";
    if (!mail.to.empty()) m += "To: " + MailboxList(mail.to) + "\r\n";
    if (!mail.cc.empty()) m += "Cc: " + MailboxList(mail.cc) + "\r\n";
    m += "Subject: " + EncodedText(mail.subject) + "\r\n";
    m += "Date: " + date + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(mail.body);
    for (const Attachment& attachment : mail.attachments) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream; " +
             FileNameParameter("name", attachment.fileName) + "\r\n";
        m += "Content-Disposition: attachment; " +
             FileNameParameter("filename", attachment.fileName) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += Base64Lines(attachment.bytes);
    }
    // The two dashes after the boundary end the last part and the whole message.
    m += "--" + boundary + "--\r\n";
    return m;
}

} // namespace platform_mapi
