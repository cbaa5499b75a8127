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

// Twelve bits -> their two characters, so that a group of 3 bytes takes two look-ups.
constexpr std::array<uint16_t, 4096> BuildPairTable() {
    std::array<uint16_t, 4096> table{};
    for (int i = 0; i < 4096; ++i) {
        auto first = static_cast<uint8_t>(kAlphabet[i >> 6]);
        auto second = static_cast<uint8_t>(kAlphabet[i & 63]);
        table[i] = static_cast<uint16_t>(first | (second << 8)); // first character first in memory
    }
    return table;
}
constexpr std::array<uint16_t, 4096> kPairs = BuildPairTable();

// Character at place k (0..3) of a group -> its bits already in place in the three
// output bytes (little-endian word); kBad marks every byte that is not in the alphabet
// (padding and white space included), which sends the group to the careful path.
constexpr uint32_t kBad = 0x01000000;
constexpr std::array<std::array<uint32_t, 256>, 4> BuildPlacedTables() {
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (int c = 0; c < 256; ++c) {
        uint32_t v = kReverse[c];
        if (v >= 64) {
            for (auto& table : tables)
                table[c] = kBad;
            continue;
        }
        tables[0][c] = v << 2;
        tables[1][c] = (v >> 4) | ((v & 0x0F) << 12);
        tables[2][c] = ((v >> 2) << 8) | ((v & 0x03) << 22);
        tables[3][c] = v << 16;
    }
    return tables;
}
constexpr std::array<std::array<uint32_t, 256>, 4> kPlaced = BuildPlacedTables();

// The next multiple of 4,096 above n.
uint32_t RoundedCapacity(uint32_t n) {
    return (n / 4096 + 1) * 4096;
}

bool IsBlank(uint8_t byte) {
    return (byte >= 7 && byte <= 13) || byte == 32;
}

void StoreGroup(char* out, const uint8_t* bytes) {
    uint32_t bits = (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
    uint16_t high = kPairs[bits >> 12];
    uint16_t low = kPairs[bits & 0xFFF];
    std::memcpy(out, &high, 2);
    std::memcpy(out + 2, &low, 2);
}

} // namespace

Base64Coder::~Base64Coder() {
    delete[] data_;
    delete[] text_;
}

// A reserved buffer is not cleared: every conversion writes the zero after its result.
void Base64Coder::ReserveText(uint32_t n) {
    if (!text_ || n >= textCapacity_) {
        delete[] text_;
        textCapacity_ = RoundedCapacity(n);
        text_ = new char[textCapacity_];
    }
    text_[0] = 0;
    textLength_ = 0;
}

void Base64Coder::ReserveData(uint32_t n) {
    if (!data_ || n >= dataCapacity_) {
        delete[] data_;
        dataCapacity_ = RoundedCapacity(n);
        data_ = new uint8_t[dataCapacity_];
    }
    data_[0] = 0;
    dataLength_ = 0;
}

bool Base64Coder::IsWhitespace(uint8_t byte) const {
    return IsBlank(byte);
}

void Base64Coder::FilterText(const char* text, uint32_t n) {
    ReserveText(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsWhitespace(static_cast<uint8_t>(text[i]))) text_[textLength_++] = text[i];
    }
    text_[textLength_] = 0;
}

void Base64Coder::SetData(const uint8_t* bytes, uint32_t n) {
    ReserveData(n);
    if (n) std::memcpy(data_, bytes, n);
    dataLength_ = n;
    data_[n] = 0;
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

// Encodes straight from the caller's bytes; the groups go through the pair table
// rather than the step operations, which stay for coders that use them one by one.
void Base64Coder::Encode(const uint8_t* bytes, uint32_t n) {
    ReserveText(n * 2);
    char* out = text_;
    uint32_t full = n - n % 3;
    for (uint32_t i = 0; i < full; i += 3, out += 4)
        StoreGroup(out, bytes + i);
    if (n > full) {
        uint8_t last[3] = {0, 0, 0};
        std::memcpy(last, bytes + full, n - full);
        StoreGroup(out, last);
        out[3] = kPad;
        if (n - full == 1) out[2] = kPad;
        out += 4;
    }
    *out = 0;
    textLength_ = static_cast<uint32_t>(out - text_);
}

bool Base64Coder::DecodeText(const char* text) {
    if (!text) return false;
    return Decode(text, static_cast<uint32_t>(std::strlen(text)));
}

// Decodes straight from the caller's text. Groups of four alphabet characters take the
// fast path; a group with white space, padding or a foreign byte in it is read
// character by character under the full rules: white space is skipped, padding may
// only fill the last one or two places of the last group, and anything else outside
// the alphabet makes the text invalid.
bool Base64Coder::Decode(const char* text, uint32_t n) {
    ReserveData(n);
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = at + n;
    uint8_t* out = data_;
    auto invalid = [this] {
        data_[0] = 0;
        dataLength_ = 0;
        return false;
    };
    for (;;) {
        // Writes four bytes per group (the fourth is overwritten by the next group); the
        // buffer holds more than n bytes, so the spare byte always fits.
        while (end - at >= 4) {
            uint32_t bits =
                kPlaced[0][at[0]] | kPlaced[1][at[1]] | kPlaced[2][at[2]] | kPlaced[3][at[3]];
            if (bits & kBad) break;
            std::memcpy(out, &bits, 4);
            at += 4;
            out += 3;
        }
        uint8_t values[4] = {0, 0, 0, 0};
        uint32_t count = 0, significant = 0;
        bool padded = false;
        while (at < end && count < 4) {
            uint8_t c = *at++;
            uint8_t v = kReverse[c];
            if (v == kForeign) {
                if (IsBlank(c)) continue;
                return invalid();
            }
            if (v == kPadValue) {
                if (count < 2) return invalid();
                padded = true;
                ++count;
                continue;
            }
            if (padded) return invalid(); // a character after padding
            values[count++] = v;
            ++significant;
        }
        if (count == 0) break;
        if (significant < 2) return invalid();
        uint8_t bytes[3];
        JoinBits(bytes, values);
        std::memcpy(out, bytes, significant - 1);
        out += significant - 1;
        if (count < 4) break;
        if (padded) {
            // Padding ends the text: only white space may follow.
            for (; at < end; ++at)
                if (!IsBlank(*at)) return invalid();
            break;
        }
    }
    dataLength_ = static_cast<uint32_t>(out - data_);
    *out = 0;
    return true;
}
