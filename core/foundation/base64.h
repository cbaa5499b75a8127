// Base64 coder (RFC 4648 alphabet, "=" padding) for pictures, attached files, form
// functions and signatures. One local coder per conversion; it owns both buffers.
#pragma once

#include <cstddef>
#include <cstdint>

class Base64Coder {
public:
    Base64Coder() = default;
    Base64Coder(const Base64Coder&) = delete;
    Base64Coder& operator=(const Base64Coder&) = delete;
    virtual ~Base64Coder();

    // Encodes a zero-terminated byte string (nothing for null).
    virtual void EncodeText(const char* text);
    // Encodes straight from the caller's bytes into the Base64 buffer (the binary buffer
    // is left as it was).
    virtual void Encode(const uint8_t* bytes, uint32_t n);
    // Decodes a zero-terminated Base64 text (false for null). Line breaks and other
    // white space are skipped; any other byte outside the alphabet, a misplaced "=" or a
    // dangling single character makes the text invalid: the result is false and the
    // binary buffer is left empty. Decodes straight from the caller's text (the Base64
    // buffer is left as it was).
    virtual bool DecodeText(const char* text);
    virtual bool Decode(const char* text, uint32_t n);
    // The binary buffer (zero-terminated, exactly DataLength() bytes before the zero).
    virtual const uint8_t* Data() const { return data_; }
    // The Base64 buffer (zero-terminated).
    virtual const char* Text() const { return text_; }
    // Make room for n bytes (the next multiple of 4,096 above n when the buffer is
    // smaller) and empty the buffer; its old bytes are not cleared.
    virtual void ReserveText(uint32_t n);
    virtual void ReserveData(uint32_t n);
    // Copies the text without white space into the Base64 buffer.
    virtual void FilterText(const char* text, uint32_t n);
    virtual void SetData(const uint8_t* bytes, uint32_t n);
    // The single steps, for coders that convert group by group; Encode and Decode run
    // their own table-driven loops instead of a call per group.
    // One group of up to 3 bytes (count n) to 4 characters.
    virtual void EncodeBlock(const uint8_t* group, uint32_t n, char* out);
    // 4 six-bit values to 3 bytes.
    virtual void DecodeBlock(const uint8_t* values, uint8_t* out);
    virtual void SplitBits(uint8_t* out, const uint8_t* bytes);
    virtual void JoinBits(uint8_t* out, const uint8_t* values);
    // True for the bytes 7 to 13 and the blank.
    virtual bool IsWhitespace(uint8_t byte) const;

    uint32_t DataLength() const { return dataLength_; }
    uint32_t TextLength() const { return textLength_; }
    uint32_t DataCapacity() const { return dataCapacity_; }
    uint32_t TextCapacity() const { return textCapacity_; }

private:
    uint8_t* data_ = nullptr;
    char* text_ = nullptr;
    uint32_t dataCapacity_ = 0;
    uint32_t textCapacity_ = 0;
    uint32_t dataLength_ = 0;
    uint32_t textLength_ = 0;
};
