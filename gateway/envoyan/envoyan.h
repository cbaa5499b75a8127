// Envoyan, the gateway envelope client. Callers load the library by file name and bind
// the entries by name.
#pragma once

#include "gateway/envoyan/records.h"
#include "platform/win32/types.h"

extern "C" {
// Chooses the language of the library's messages ("cz" until called); a code equal to
// the current one, case ignored, keeps the open string set. A code longer than 11
// characters is refused.
DLLEXPORT void WINAPI SetLanguage(const char* code);

// Runs one whole exchange with the gateway (submit or resume, poll, take the answer,
// delete); the result codes are those of GatewayResult, or 0 for a null record.
DLLEXPORT LONG WINAPI Send_GovTalk(const GatewayRequest* request, GatewayResults* results);
// A data request listing earlier submissions between start and end; *result gets the
// Body or the first Error of the answer as XML text, null otherwise.
DLLEXPORT void WINAPI Retro_Debug(const GatewayRequest* request, const WCHAR* start,
                                  const WCHAR* end, BSTR* result);

// Detached PKCS#7 signature of data[0..length] (the data and its terminator) with the
// certificate the user chooses through the core. 0, or a negative code.
DLLEXPORT int WINAPI DigitalSign(HWND owner, const BYTE* data, DWORD length, BYTE** signature,
                                 DWORD* signatureLength, const char* hashOid);
// PKCS#7 enveloped message of data[0..length] for the certificate whose subject holds
// the recipient text. 0, or a negative code.
DLLEXPORT int WINAPI Encrypt(const WCHAR* recipient, const BYTE* data, DWORD length, BYTE** message,
                             DWORD* messageLength, const char* algorithmOid);
DLLEXPORT char* WINAPI BinaryToBase64String(const BYTE* data, DWORD length);
DLLEXPORT void WINAPI FreePointer(void* pointer);
DLLEXPORT void WINAPI Get_Version(int* major, int* minor);
DLLEXPORT int WINAPI IsAtLeastVersion(int major, int minor);

// Replaces the one-second step of the exchange's waits (null: sleep), so that tests of
// long waits run quickly.
DLLEXPORT void WINAPI EnvoyanSetSecondWait(void (*wait)());
}

using PFN_Send_GovTalk = LONG(WINAPI*)(const GatewayRequest*, GatewayResults*);
using PFN_SetLanguage = void(WINAPI*)(const char*);
using PFN_DigitalSign = int(WINAPI*)(HWND, const BYTE*, DWORD, BYTE**, DWORD*, const char*);
using PFN_Encrypt = int(WINAPI*)(const WCHAR*, const BYTE*, DWORD, BYTE**, DWORD*, const char*);
using PFN_BinaryToBase64String = char*(WINAPI*)(const BYTE*, DWORD);
using PFN_FreePointer = void(WINAPI*)(void*);
