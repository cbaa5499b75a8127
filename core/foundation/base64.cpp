#include "foundation/base64.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr uint8_t kForeign = 254;
constexpr uint8_t kPadValue = 255;

// Character -> 6-bit value; 254 for bytes outside the alphabet, 255 for the padding.
// Built at compile time, so decoding never has a first-use side effect.
constexpr std::array<uint8_t, 256> BuildReverseTable() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table)
        v = kForeign;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = i;
    table[static_cast<uint8_t>(kPad)] = kPadValue;
    return table;
}
constexpr std::array<uint8_t, 256> kReverse = BuildReverseTable();

// The next multiple of 4,096 above n.
uint32_t RoundedCapacity(uint32_t n) {
    return (n / 4096 + 1) * 4096;
}

} // namespace

Base64Coder::~Base64Coder() {
    delete[] data_;
    delete[] text_;
}

void Base64Coder::ReserveText(uint32_t n) {
    if (!text_ || n >= textCapacity_) {
        delete[] text_;
        textCapacity_ = RoundedCapacity(n);
        text_ = new char[textCapacity_];
    }
    std::memset(text_, 0, textCapacity_);
    textLength_ = 0;
}

void Base64Coder::ReserveData(uint32_t n) {
    if (!data_ || n >= dataCapacity_) {
        delete[] data_;
        dataCapacity_ = RoundedCapacity(n);
        data_ = new uint8_t[dataCapacity_];
    }
    std::memset(data_, 0, dataCapacity_);
    dataLength_ = 0;
}

bool Base64Coder::IsWhitespace(uint8_t byte) const {
    return (byte >= 7 && byte <= 13) || byte == 32;
}

void Base64Coder::FilterText(const char* text, uint32_t n) {
    ReserveText(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsWhitespace(static_cast<uint8_t>(text[i]))) text_[textLength_++] = text[i];
    }
}

void Base64Coder::SetData(const uint8_t* bytes, uint32_t n) {
    ReserveData(n);
    if (n) std::memcpy(data_, bytes, n);
    dataLength_ = n;
}

void Base64Coder::SplitBits(uint8_t* out, const uint8_t* bytes) {
    out[0] = bytes[0] >> 2;
    out[1] = static_cast<uint8_t>(((bytes[0] & 0x03) << 4) | (bytes[1] >> 4));
    out[2] = static_cast<uint8_t>(((bytes[1] & 0x0F) << 2) | (bytes[2] >> 6));
    out[3] = bytes[2] & 0x3F;
}

void Base64Coder::JoinBits(uint8_t* out, const uint8_t* values) {
    out[0] = static_cast<uint8_t>((values[0] << 2) | (values[1] >> 4));
    out[1] = static_cast<uint8_t>((values[1] << 4) | (values[2] >> 2));
    out[2] = static_cast<uint8_t>((values[2] << 6) | values[3]);
}

void Base64Coder::EncodeBlock(const uint8_t* group, uint32_t n, char* out) {
    uint8_t bytes[3] = {0, 0, 0};
    std::memcpy(bytes, group, n);
    uint8_t values[4];
    SplitBits(values, bytes);
    for (int i = 0; i < 4; ++i)
        out[i] = kAlphabet[values[i]];
    if (n < 3) out[3] = kPad;
    if (n < 2) out[2] = kPad;
}

void Base64Coder::DecodeBlock(const uint8_t* values, uint8_t* out) {
    JoinBits(out, values);
}

void Base64Coder::EncodeText(const char* text) {
    if (text)
        Encode(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

void Base64Coder::Encode(const uint8_t* bytes, uint32_t n) {
    SetData(bytes, n);
    ReserveText(n * 2);
    for (uint32_t i = 0; i < n; i += 3) {
        EncodeBlock(data_ + i, n - i >= 3 ? 3 : n - i, text_ + textLength_);
        textLength_ += 4;
    }
}

bool Base64Coder::DecodeText(const char* text) {
    if (!text) return false;
    return Decode(text, static_cast<uint32_t>(std::strlen(text)));
}

bool Base64Coder::Decode(const char* text, uint32_t n) {
    FilterText(text, n);
    ReserveData(n);
    uint32_t len = textLength_;
    auto invalid = [this] {
        std::memset(data_, 0, dataCapacity_);
        dataLength_ = 0;
        return false;
    };
    // A group of 4 characters gives 3 bytes; a last group of 2 or 3 characters (with
    // or without its padding) gives 1 or 2. Padding may only end the text.
    for (uint32_t i = 0; i < len; i += 4) {
        uint32_t count = len - i >= 4 ? 4 : len - i;
        uint8_t values[4] = {0, 0, 0, 0};
        uint32_t significant = 0;
        bool padded = false;
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t v = kReverse[static_cast<uint8_t>(text_[i + k])];
            if (v == kForeign) return invalid();
            if (v == kPadValue) {
                if (k < 2) return invalid();
                padded = true;
                continue;
            }
            if (padded) // a character after padding
                return invalid();
            values[k] = v;
            ++significant;
        }
        if (significant < 2 || (padded && i + 4 < len)) return invalid();
        uint8_t out[3];
        DecodeBlock(values, out);
        uint32_t produced = significant - 1;
        std::memcpy(data_ + dataLength_, out, produced);
        dataLength_ += produced;
    }
    // The buffer was cleared when reserved, so the result is zero-terminated.
    return true;
}
