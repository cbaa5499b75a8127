// Global atoms: a process-wide table of reference-counted strings (up to 255 characters,
// compared without regard to case) named by 16-bit numbers from 0xC000, and integer atoms
// (MAKEINTATOM) below that. Posted messages carry texts across threads this way.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/lasterror.h"

#define MAXINTATOM 0xC000
#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

ATOM GlobalAddAtomW(LPCWSTR name);
ATOM GlobalFindAtomW(LPCWSTR name);
// Drops one reference; the atom is gone with its last one. Answers 0 on success.
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size);
