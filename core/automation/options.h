// The core's 34 options as hosts set and read them, at four levels: the application
// (every option present, the defaults below), the documents collection and a history
// (each with a set of its own and a set for the next document), and a document. A level
// answers an option it holds, else the next level up answers.
//
// Options 13 (the signing certificate's subject) and 24 (the proxy) hold texts: the set
// stores the index of an interned string, -1 for none, and the level holding the set
// keeps that string alive. Every other option is a 32-bit integer (a colour for the
// colour options); a boolean is stored as 0 or 1.
#pragma once

#include "core/foundation/propset.h"
#include "core/foundation/strtable.h"
#include "platform/com.h"

#include <initializer_list>

inline constexpr LONG kOptionCount = 34;
inline constexpr LONG kOptionCertificateSubject = 13;
inline constexpr LONG kOptionProxy = 24;

inline bool IsOptionId(LONG id) {
    return id >= 0 && id < kOptionCount;
}
inline bool IsTextOption(LONG id) {
    return id == kOptionCertificateSubject || id == kOptionProxy;
}

// The application's default of one option (system colours as they are now; -1, no
// text, for the text options).
int32_t DefaultOption(LONG id);

// Checks a value for an option: E_INVALIDARG for an id outside 0 to 33;
// DISP_E_TYPEMISMATCH when a text option gets anything but text or an integer option
// anything but an integer or a boolean; DISP_E_OVERFLOW for a 64-bit number outside 32
// bits. On success *number is the integer to store (ignored for text options) and
// *empty tells that the value was VT_EMPTY (taking the option away). By-reference
// VARIANTs are read through.
HRESULT CheckOptionValue(LONG id, const VARIANT& value, int32_t* number, bool* empty);

// One level's option set together with the texts it holds.
class OptionLevel {
public:
    OptionLevel() = default;
    OptionLevel(const OptionLevel& other) { CopyFrom(other.set_); }
    OptionLevel& operator=(const OptionLevel& other);

    const OPTIONSET& Set() const { return set_; }
    // Written directly only with integer options (the form parameters do).
    OPTIONSET& Set() { return set_; }
    bool Has(LONG id) const { return set_.IsSet(id); }

    // Stores a checked value (see CheckOptionValue); VT_EMPTY takes the option away
    // (its presence bit only). Nothing changes on failure.
    HRESULT Put(LONG id, const VARIANT& value);
    // Puts the application's default of the option (present).
    void PutDefault(LONG id);
    // Every option present with its default.
    void FillDefaults();
    // Takes the options `other` holds, with references of its own to their texts.
    void CopyFrom(const OPTIONSET& other);
    // No option present; the texts are let go.
    void Clear();

private:
    void HoldText(LONG id, HEAPHANDLE text); // takes a new reference

    OPTIONSET set_;
    STRHANDLE texts_[2]; // of options 13 and 24
};

// Answers one option as hosts see it: from the first of the sets, nearest level first,
// that holds it (the application's set, last, holds every option). Text options answer
// a VT_BSTR (empty for no text), the others a VT_I4. E_POINTER for a null out pointer,
// E_INVALIDARG for an id outside 0 to 33 (the out VARIANT is then empty); S_FALSE when
// no set holds the option.
HRESULT GetEffectiveOption(LONG id, VARIANT* value,
                           std::initializer_list<const OPTIONSET*> nearestFirst);
