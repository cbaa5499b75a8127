/*
 * Builds the error record, cutting a longer text to 99 characters.
 */
#include "gateway/envoyan/records.h"

CMyException::CMyException(const std::u16string& text, LONG code)
    : text_(text.substr(0, 99)), code_(code) {}
