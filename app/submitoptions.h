// The document options that steer one send or save of the form's data: signing, the
// signing certificate, PKCS#7 and cutting namespaces. They are written just before the
// send or save and go back to their defaults (an empty VARIANT) right after it, so that
// nothing of one submission leaks into later saves and sends of the document.
#pragma once

#include "platform/win32.h"

class TFormSubmit;
class TXMLPanel;

inline constexpr LONG kOptionSignData = 12;
inline constexpr LONG kOptionSignCertificate = 13;
inline constexpr LONG kOptionProxy = 24;
inline constexpr LONG kOptionPkcs7 = 29;
inline constexpr LONG kOptionCutNamespaces = 31;

// Option 12 whether the data goes signed (`signOnSave`, the person's preference, when the
// form leaves it open), 29 PKCS#7 (1 or 0), 31 cutting namespaces (1 or 0).
void ApplySubmitOptions(TXMLPanel* panel, const TFormSubmit& submit, bool signOnSave);
// Options 12, 13, 29 and 31 back to their defaults, whatever kind of form it is.
void ResetSubmitOptions(TXMLPanel* panel);

// Applies the options for the submission while it lives and resets them when it ends,
// also when the send or save ends with an exception.
class SubmitOptionsScope {
public:
    SubmitOptionsScope(TXMLPanel* panel, const TFormSubmit& submit, bool signOnSave);
    ~SubmitOptionsScope();
    SubmitOptionsScope(const SubmitOptionsScope&) = delete;
    SubmitOptionsScope& operator=(const SubmitOptionsScope&) = delete;

private:
    TXMLPanel* panel_;
};
