// Spelling over the ISpell engine library, with the user word table kept in a file of
// this library's own format and the per-language memory word tables.
#include "lang/select/adapters.h"
#include "lang/select/filehelp.h"
#include "lang/select/language_table.h"

#include "platform/win32/kernel_file.h"
#include "platform/win32/module.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// Checks words first with the engine library and then against two word tables: the user words,
// kept in a file, and the memory words, kept in the language row. The constructor binds the
// engine, opens the main dictionary and loads the user words; added words stay in memory until the
// destructor saves the user table. The tables hold words in the language's code page, while the
// engine takes UTF-16, so each operation converts for the side that needs it. Engine calls run
// under the adapter's Hold, and a second lock guards the memory table pointers in the rows.
constexpr int kWordNotRepresentable = 2;

// The engine's entries, replaced by each construction.
struct IspellEntries {
    int (*init)(const char* path);
    void (*cleanup)();
    int (*checkWord)(LPCWSTR word, int length);
    void (*suggests)(HANDLE heap, LPCWSTR word, int length, IspellSuggestions* result);
};
IspellEntries gIspell = {};

std::mutex gMemoryTablesLock;

int Length(LPCWSTR word) {
    int n = 0;
    while (word[n])
        ++n;
    return n;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t GetU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// A file opened for the e operations; closed when it goes.
class OpenFile {
public:
    OpenFile(const std::string& path, DWORD access, DWORD disposition) {
        // Zeroing leaves memoryMode and stream empty, which makes the e operations choose the
        // file. The share mode 0 below asks for exclusive use while the file is open.
        record_ = {};
        record_.file = CreateFileA(path.c_str(), access, 0, nullptr, disposition,
                                   FILE_FLAG_RANDOM_ACCESS, nullptr);
    }
    ~OpenFile() {
        if (ok()) CloseHandle(record_.file);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool ok() const { return record_.file && record_.file != INVALID_HANDLE_VALUE; }
    READWRITE* record() { return &record_; }
    DWORD size() { return GetFileSize(record_.file, nullptr); }

private:
    READWRITE record_;
};

} // namespace

namespace ispell_user_dictionary {

bool Read(const std::string& path, STRTABLE& table, bool& exists) {
    exists = false;
    OpenFile file(path, GENERIC_READ, OPEN_EXISTING);
    if (!file.ok()) {
        std::error_code error;
        // An error while looking counts as existing, so LoadUserDictionary does not take a path it
        // could not examine for a free one.
        exists = std::filesystem::exists(path, error) || error;
        return false;
    }
    exists = true;
    try {
        DWORD size = file.size();
        uint8_t header[kHeaderSize];
        // Besides refusing files too short for a table, this keeps size - kHeaderSize below from
        // wrapping round.
        if (size < kHeaderSize + 16 + 512) return false;
        eRead(file.record(), header, int(kHeaderSize));
        if (GetU32(header) != kHeaderSize || GetU32(header + 4) != kMagic) return false;
        std::vector<uint8_t> image(size - kHeaderSize);
        eRead(file.record(), image.data(), int(image.size()));
        return table.LoadImage(image);
    } catch (const FileErrorRaised&) {
        return false;
    }
}

bool Write(const std::string& path, WORD langId, STRTABLE& table) {
    // The words go to a temporary file in the same folder, which then replaces the old one by a
    // rename, so a failed write leaves the previous dictionary intact. The process id keeps two
    // processes from writing the same temporary file.
    std::string temporary = path + ".saving-" + std::to_string(getpid());
    bool written = false;
    {
        // The inner block closes the file before it is renamed or removed below.
        OpenFile file(temporary, GENERIC_WRITE, CREATE_ALWAYS);
        if (!file.ok()) return false;
        try {
            uint8_t header[kHeaderSize] = {};
            PutU32(header, kHeaderSize);
            PutU32(header + 4, kMagic);
            PutU32(header + 8, langId);
            // The text and its closing zero take 24 bytes, offsets 12 to 35, so kHeaderSize must
            // be at least 36.
            std::strcpy(reinterpret_cast<char*>(header + 12), "Vrntext user dictionary");
            eWrite(file.record(), header, int(kHeaderSize));
            std::vector<uint8_t> image = table.Image();
            eWrite(file.record(), image.data(), int(image.size()));
            written = true;
        } catch (const FileErrorRaised&) {
        }
    }
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace ispell_user_dictionary

C_ISPELL::C_ISPELL(WORD langId) : langId_(langId) {
    codePage_ = FindLanguage(langId)->codePage;
    engineLibrary_ = LoadBesideOrShared(u"Kx_spell.dll");
    if (engineLibrary_) {
        gIspell.init =
            reinterpret_cast<decltype(gIspell.init)>(GetProcAddress(engineLibrary_, "_Init@4"));
        gIspell.cleanup = reinterpret_cast<decltype(gIspell.cleanup)>(
            GetProcAddress(engineLibrary_, "_Cleanup@0"));
        gIspell.checkWord = reinterpret_cast<decltype(gIspell.checkWord)>(
            GetProcAddress(engineLibrary_, "_CheckWord@8"));
        gIspell.suggests = reinterpret_cast<decltype(gIspell.suggests)>(
            GetProcAddress(engineLibrary_, "_Suggests@16"));
    }
    // engineLibrary_ is tested first because gIspell is shared and may still hold entries from an
    // earlier adapter when this load fails.
    bool bound =
        engineLibrary_ && gIspell.init && gIspell.cleanup && gIspell.checkWord && gIspell.suggests;
    std::string main = MainDictionaryPath(langId);
    savePath_ = UserDictionaryPath(langId);
    userWords_ = std::make_unique<STRTABLE>();
    Hold hold(this);
    if (bound && !main.empty()) open_ = gIspell.init(main.c_str()) != 0;
    LoadUserDictionary();
}

C_ISPELL::~C_ISPELL() {
    Hold hold(this);
    // The engine holds one dictionary for the whole process, so this closes whichever is open. An
    // old adapter must therefore go before the next is constructed, as getSpellIntf does.
    if (open_ && gIspell.cleanup) gIspell.cleanup();
    // open_ is still true here and is cleared only at the end: words are saved only if the main
    // dictionary had opened.
    if (userWords_ && open_ && !savePath_.empty() && userWords_->HasRecords()) SaveUserDictionary();
    if (engineLibrary_) {
        // The address points into the library about to be unloaded, so it is cleared first.
        gIspell.cleanup = nullptr;
        FreeLibrary(engineLibrary_);
    }
    userWords_.reset();
    open_ = false;
}

// A file that is not an intact user dictionary of this format is never overwritten: the
// words go to the first file beside it (".own", ".own2", ...) that is missing or one of
// ours.
void C_ISPELL::LoadUserDictionary() {
    if (savePath_.empty()) return;
    std::string candidate = savePath_;
    for (int attempt = 1; attempt <= 9; ++attempt) {
        bool exists = false;
        if (ispell_user_dictionary::Read(candidate, *userWords_, exists)) {
            savePath_ = candidate;
            return;
        }
        if (!exists) {
            savePath_ = candidate;
            return;
        }
        // The suffix is added to the unchanged savePath_, so suffixes do not pile up. The nine
        // attempts try the path itself, then ".own", then ".own2" to ".own8".
        candidate = savePath_ + ".own" + (attempt == 1 ? "" : std::to_string(attempt));
    }
    savePath_.clear(); // nowhere safe to write
}

void C_ISPELL::SaveUserDictionary() {
    ispell_user_dictionary::Write(savePath_, langId_, *userWords_);
}

STRTABLE* C_ISPELL::MemoryTable() {
    std::lock_guard<std::mutex> hold(gMemoryTablesLock);
    LANGENTRY* row = FindLanguage(langId_);
    // The table is made on first use and belongs to the row, so memory words outlive this adapter
    // and are there again when the language is next chosen. DllMain frees it.
    if (!row->memoryWords) row->memoryWords = new STRTABLE();
    return row->memoryWords;
}

bool C_ISPELL::HasTableWords() {
    if (userWords_ && !userWords_->Empty()) return true;
    std::lock_guard<std::mutex> hold(gMemoryTablesLock);
    STRTABLE* memory = FindLanguage(langId_)->memoryWords;
    return memory && !memory->Empty();
}

bool C_ISPELL::InTables(const char* word) {
    if (userWords_ && userWords_->Find(word) >= 0) return true;
    STRTABLE* memory = nullptr;
    {
        std::lock_guard<std::mutex> hold(gMemoryTablesLock);
        memory = FindLanguage(langId_)->memoryWords;
    }
    return memory && memory->Find(word) >= 0;
}

int C_ISPELL::CheckWord(LPCWSTR word) {
    if (!open_ || !word) return 0;
    Hold hold(this);
    if (gIspell.checkWord(word, Length(word)) > 0) return 1;
    // With both tables empty the conversion to the code page is skipped, which keeps checking a
    // long text cheap.
    if (!HasTableWords()) return 0;
    return InTables(ToCodePage(word, codePage_).c_str()) ? 1 : 0;
}

int C_ISPELL::CheckWordA(LPCSTR word) {
    if (!open_ || !word) return 0;
    std::u16string wide = FromCodePage(word, codePage_);
    Hold hold(this);
    if (gIspell.checkWord(wide.c_str(), int(wide.size())) > 0) return 1;
    // The tables hold code page bytes, so the word is looked up as it came; only the engine needed
    // the wide copy.
    return InTables(word) ? 1 : 0;
}

int C_ISPELL::Suggest(HANDLE heap, LPCWSTR word, LPWSTR** list) {
    if (!open_ || !word) return 0;
    Hold hold(this);
    result_.count = 0;
    result_.list = nullptr;
    gIspell.suggests(heap, word, Length(word), &result_);
    // The caller's list pointer is written only when there are suggestions; with a count of 0 it
    // keeps its old value. The strings lie in the heap the caller passed.
    if (result_.count && list) *list = result_.list;
    return result_.count;
}

int C_ISPELL::AddMemoryWordA(LPCSTR word) {
    if (!word) return 0;
    Hold hold(this);
    MemoryTable()->Add(word);
    return 0;
}

int C_ISPELL::AddMemoryWord(LPCWSTR word) {
    if (!word) return 0;
    bool lost = false;
    std::string bytes = ToCodePage(word, codePage_, &lost);
    // A word that would lose characters in the code page is refused with 2, since the table would
    // otherwise hold a different word. Success and a null word both answer 0.
    if (lost) return kWordNotRepresentable;
    Hold hold(this);
    MemoryTable()->Add(bytes.c_str());
    return 0;
}

int C_ISPELL::AddUserWord(LPCWSTR word, int) {
    if (!word) return 0;
    bool lost = false;
    std::string bytes = ToCodePage(word, codePage_, &lost);
    if (lost) return kWordNotRepresentable;
    Hold hold(this);
    if (!userWords_) userWords_ = std::make_unique<STRTABLE>();
    // The word counts at once for InTables but reaches the file only when the adapter is
    // destroyed.
    userWords_->Add(bytes.c_str());
    return 0;
}

int C_ISPELL::AddUserWordA(LPCSTR word, int) {
    if (!word) return 0;
    Hold hold(this);
    if (!userWords_) userWords_ = std::make_unique<STRTABLE>();
    userWords_->Add(word);
    return 0;
}
