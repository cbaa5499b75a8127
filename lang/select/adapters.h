// The adapters Glossan hands out: spelling, hyphenation and thesaurus over Lexmora, and
// spelling over the ISpell engine library with a user dictionary of Glossan's own.
#pragma once

#include "lang/select/ispellsuggestions.h"
#include "lang/select/langintf.h"
#include "lang/select/lexmora_binding.h"
#include "lang/select/strtable.h"

#include <memory>
#include <string>
#include <vector>

// Spelling over Lexmora.
class DLLEXPORT C_SPELL_VBX : public C_SPELL {
public:
    explicit C_SPELL_VBX(WORD langId);
    ~C_SPELL_VBX() override;

    BOOL IsReady() override { return spellOpen_; }
    int CheckWord(LPCWSTR word) override;
    int CheckWordA(LPCSTR word) override;
    int Suggest(HANDLE heap, LPCWSTR word, LPWSTR** list) override;
    int AddMemoryWordA(LPCSTR word) override;
    int AddUserWord(LPCWSTR word, int keepCase) override;
    int AddUserWordA(LPCSTR word, int keepCase) override;
    int CheckWordExA(LPCSTR word) override;
    int Lemmatize(LPCSTR word, LPSTR out, WORD size) override;
    int GetCapabilities() override { return 7; }
    virtual void Reserved17(void*, void*) {}                    // 17
    virtual LPSTR GenerateWordForm(LPSTR word, LPCSTR pattern); // 18
    virtual int AddMemoryWord(LPCWSTR word);                    // 19

private:
    const LexmoraEntries* engine_ = nullptr;
    std::vector<unsigned char> context_;
    bool spellOpen_ = false;
    bool lemmOpen_ = false;
    UINT codePage_ = 0;
};

class DLLEXPORT C_HYPHEN_VBX : public C_HYPHEN {
public:
    explicit C_HYPHEN_VBX(WORD langId);
    ~C_HYPHEN_VBX() override;
    BOOL IsReady() override { return ready_; }
    short Hyphenate(LPSTR word, int limit, int length) override;

private:
    const LexmoraEntries* engine_ = nullptr;
    std::vector<unsigned char> context_;
    bool ready_ = false;
};

class DLLEXPORT C_THES_VBX : public C_THES {
public:
    explicit C_THES_VBX(WORD langId);
    ~C_THES_VBX() override;
    BOOL IsReady() override { return ready_; }
    int LookUp(LPCSTR word, void* lists) override;
    int GetCount(int list, int position) override;
    LPCSTR GetAskedWord() override;
    int GetStyle(int list, int position) override;
    BOOL HasEntries(int list, int position) override;

private:
    const LexmoraEntries* engine_ = nullptr;
    std::vector<unsigned char> context_;
    bool ready_ = false;
};

// Spelling over the ISpell engine library ("Kx_spell.dll").
class DLLEXPORT C_ISPELL : public C_SPELL {
public:
    explicit C_ISPELL(WORD langId);
    ~C_ISPELL() override;

    BOOL IsReady() override { return open_; }
    int CheckWord(LPCWSTR word) override;
    int CheckWordA(LPCSTR word) override;
    int Suggest(HANDLE heap, LPCWSTR word, LPWSTR** list) override;
    int AddMemoryWordA(LPCSTR word) override;
    int AddUserWord(LPCWSTR word, int keepCase) override;
    int AddUserWordA(LPCSTR word, int keepCase) override;
    int CheckWordExA(LPCSTR word) override { return CheckWordA(word); }
    int Lemmatize(LPCSTR, LPSTR, WORD) override { return 0; }
    int GetCapabilities() override { return 5; }
    virtual int AddMemoryWord(LPCWSTR word); // 17

    // Where the run's words go: the configured file, or a file beside it when the
    // configured one is not a user dictionary of this format.
    const std::string& SavePath() const { return savePath_; }

private:
    bool InTables(const char* word);
    bool HasTableWords();
    STRTABLE* MemoryTable();
    void LoadUserDictionary();
    void SaveUserDictionary();

    bool open_ = false;
    IspellSuggestions result_ = {};
    std::unique_ptr<STRTABLE> userWords_;
    WORD langId_;
    UINT codePage_;
    HMODULE engineLibrary_ = nullptr;
    std::string savePath_;
};

// The user dictionary file of the ISpell adapter: a 52-byte header and the table image.
namespace ispell_user_dictionary {
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kMagic = 622479;
// Whether the bytes are an intact dictionary of this format; the words go into table.
bool Read(const std::string& path, STRTABLE& table, bool& exists);
// Writes a new file beside the old one and renames it over it; false leaves the old
// file as it was.
bool Write(const std::string& path, WORD langId, STRTABLE& table);
} // namespace ispell_user_dictionary
