// The decorated names callers bind Glossan's helpers and factories by.
#include "lang/select/filehelp.h"
#include "lang/select/dialog_exports.h"
#include "lang/select/glossan.h"
#include "lang/select/language_choice.h"
#include "platform/win32/exports.h"

// Publishes the library's functions under the names its callers look up, pairing each decorated
// name with the address of a function defined elsewhere in the library. Names beginning with "?"
// encode the C++ parameter types, while "_name@N" gives the bytes of arguments as 32-bit Windows
// counts them: four parameters of 4 bytes make chooseLanguageExEx end in @16. The casts to void*
// discard the function types, so the compiler does not notice when a signature and its name drift
// apart. A change to a parameter list therefore has to be checked against the string here by hand.
PLATFORM_EXPORT_ALIASES(
    {"?eRead@@YGXPAUREADWRITE@@PAXH@Z", 0, reinterpret_cast<void*>(&eRead)},
    {"?eWrite@@YGXPAUREADWRITE@@PBXH@Z", 0, reinterpret_cast<void*>(&eWrite)},
    {"?eSeek@@YGXPAUREADWRITE@@JF@Z", 0, reinterpret_cast<void*>(&eSeek)},
    {"?xRead@@YG?AW4FILEERROR@@PAUREADWRITE@@PADH@Z", 0, reinterpret_cast<void*>(&xRead)},
    {"?xWrite@@YG?AW4FILEERROR@@PAUREADWRITE@@PBDH@Z", 0, reinterpret_cast<void*>(&xWrite)},
    {"?xSeek@@YG?AW4FILEERROR@@PAUREADWRITE@@JF@Z", 0, reinterpret_cast<void*>(&xSeek)},
    {"?splitName@@YGXPBDPAD11@Z", 0, reinterpret_cast<void*>(&splitName)},
    {"?cutLongDir@@YGXPADH@Z", 0, reinterpret_cast<void*>(&cutLongDir)},
    {"?getFileName@@YGPADPBD@Z", 0, reinterpret_cast<void*>(&getFileName)},
    {"?openWithSearch@@YGPAXPADPBDKK@Z", 0, reinterpret_cast<void*>(&openWithSearch)},
    {"_getSpellIntf@4", 0, reinterpret_cast<void*>(&getSpellIntf)},
    {"_getHyphIntf@4", 0, reinterpret_cast<void*>(&getHyphIntf)},
    {"_getThesIntf@4", 0, reinterpret_cast<void*>(&getThesIntf)},
    {"_chooseLanguage@8", 0, reinterpret_cast<void*>(&chooseLanguage)},
    {"_chooseLanguageEx@12", 0, reinterpret_cast<void*>(&chooseLanguageEx)},
    {"_chooseLanguageExEx@16", 0, reinterpret_cast<void*>(&chooseLanguageExEx)},
    {"_getLangName@4", 0, reinterpret_cast<void*>(&getLangName)},
    {"_getLangCP@4", 0, reinterpret_cast<void*>(&getLangCP)},
    {"_getLangInfo@12", 0, reinterpret_cast<void*>(&getLangInfo)},
    {"_GetDialogHelp@12", 0, reinterpret_cast<void*>(&GetDialogHelp)},
    {"_getItemColors@16", 0, reinterpret_cast<void*>(&getItemColors)},
    {"_drawTextInControl@20", 0, reinterpret_cast<void*>(&drawTextInControl)});
