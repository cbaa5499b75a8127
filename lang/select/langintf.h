// The language-tool adapters as the core sees them: polymorphic classes whose operations
// the core calls through their tables. The core tells an adapter's kind by casting the
// C_LANGINTF it receives to C_SPELL or C_HYPHEN, so these bases are defined entirely here
// (their type information is emitted by every library that includes this header and
// compared by name across libraries). Words in "A" operations are 8-bit in the
// language's code page; the others are UTF-16.
#pragma once

#include "lang/select/section_hold.h"
#include "platform/win32/kernel.h"
#include "platform/win32/types.h"

class DLLEXPORT C_LANGINTF {
public:
    virtual ~C_LANGINTF() = default;
    virtual BOOL IsReady() { return FALSE; }
};

// Spelling: the base answers "unknown" to everything except CheckWordA, which accepts
// every word.
class DLLEXPORT C_SPELL : public C_LANGINTF {
public:
    C_SPELL() { InitializeCriticalSection(&lock_); }
    ~C_SPELL() override { DeleteCriticalSection(&lock_); }
    C_SPELL(const C_SPELL&) = delete;
    C_SPELL& operator=(const C_SPELL&) = delete;

    virtual int CheckWord(LPCWSTR) { return 0; }                 // 2
    virtual int CheckWordA(LPCSTR) { return 1; }                 // 3
    virtual int Suggest(HANDLE, LPCWSTR, LPWSTR**) { return 0; } // 4
    virtual int Reserved5(void*, void*, void*) { return 0; }     // 5
    virtual void AddReplacement(LPCWSTR, LPCWSTR, int, void*) {} // 6
    virtual void Reserved7(void*, void*, void*, void*) {}        // 7
    virtual void SearchBufferHook(void*, void*) {}               // 8
    virtual int SearchTextHook(void*, void*) { return 0; }       // 9
    virtual int Reserved10(void*) { return 0; }                  // 10
    virtual int AddMemoryWordA(LPCSTR) { return 0; }             // 11
    virtual int AddUserWord(LPCWSTR, int) { return 0; }          // 12
    virtual int AddUserWordA(LPCSTR, int) { return 0; }          // 13
    virtual int CheckWordExA(LPCSTR) { return 0; }               // 14
    virtual int Lemmatize(LPCSTR, LPSTR, WORD) { return 0; }     // 15
    virtual int GetCapabilities() { return 0; }                  // 16

protected:
    // Serialises the engine calls: the core calls its adapters from its own threads.
    class Hold : public SectionHold {
    public:
        explicit Hold(C_SPELL* adapter) : SectionHold(&adapter->lock_) {}
    };
    CRITICAL_SECTION lock_;
};

// Hyphenation: Hyphenate(word, limit, length) answers the number of leading characters
// to keep before a break at or before the limit (0 for none).
class DLLEXPORT C_HYPHEN : public C_LANGINTF {
public:
    C_HYPHEN() { InitializeCriticalSection(&lock_); }
    ~C_HYPHEN() override { DeleteCriticalSection(&lock_); }
    C_HYPHEN(const C_HYPHEN&) = delete;
    C_HYPHEN& operator=(const C_HYPHEN&) = delete;

    virtual short Reserved2(void*, void*, void*) { return 0; } // 2
    virtual short Hyphenate(LPSTR, int, int) { return 0; }     // 3

protected:
    CRITICAL_SECTION lock_;
};

// Thesaurus: LookUp fills two lists (meanings with synonyms, related words) read by
// position.
class DLLEXPORT C_THES : public C_LANGINTF {
public:
    C_THES() { InitializeCriticalSection(&lock_); }
    ~C_THES() override { DeleteCriticalSection(&lock_); }
    C_THES(const C_THES&) = delete;
    C_THES& operator=(const C_THES&) = delete;

    virtual int LookUp(LPCSTR, void*) { return 0; }     // 2
    virtual int GetCount(int, int) { return 0; }        // 3
    virtual LPCSTR GetAskedWord() { return nullptr; }   // 4
    virtual int GetStyle(int, int) { return 0; }        // 5
    virtual BOOL HasEntries(int, int) { return FALSE; } // 6

protected:
    CRITICAL_SECTION lock_;
};
