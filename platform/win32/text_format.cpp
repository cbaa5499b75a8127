// FormatMessageW/A over the layer's message table and the WinINet one, the wsprintfW
// formatter, MulDiv and the debug output channel.
#include "platform/win32/text_format.h"
#include "platform/com/hresult.h"
#include "platform/inet/wininet.h"
#include "platform/win32/kernel_file.h"
#include "platform/win32/kernel_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace platform_text;

namespace {

// ---------------------------------------------------------------------------------------
// Message table
// ---------------------------------------------------------------------------------------

struct Message {
    // Unsigned, so an HRESULT such as 0x80004005 fits the braces below without a narrowing error.
    DWORD code;
    const char* text;
};

// Texts are stored without a line break, which SystemMessage appends. They later pass through
// Expand, so a percent sign in a new entry would be read as an escape or insert unless doubled.
constexpr Message kWin32Messages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {19, "The media is write protected."},
    {32, "The process cannot access the file because it is being used by another process."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {158, "The segment is already unlocked."},
    {183, "Cannot create a file when that file already exists."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {487, "Attempt to access invalid address."},
    {1004, "Invalid flags."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1223, "The operation was canceled by the user."},
    {1460, "This operation returned because the timeout period expired."},
};

// Searched before the Win32 table and by the full 32-bit value, so an entry here takes precedence
// over the text of the code inside an HRESULT.
constexpr Message kHresultMessages[] = {
    {0x8000FFFF, "Catastrophic failure"},
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000000A, "The data necessary to complete this operation is not yet available."},
    {0x800401F0, "CoInitialize has not been called."},
    {0x800401F3, "Invalid class string"},
    {0x80040154, "Class not registered"},
    {0x80040110, "Class does not support aggregation (or class object is remote)"},
    {0x80040111, "ClassFactory cannot supply requested class"},
    {0x80040064, "Invalid FORMATETC structure"},
    {0x80040069, "Invalid tymed"},
    {0x80040100, "Trying to revoke a drop target that has not been registered"},
    {0x80040101, "This window has already been registered as a drop target"},
    {0x80020003, "Member not found."},
    {0x80020005, "Type mismatch."},
    {0x80020006, "Unknown name."},
    {0x80020009, "Exception occurred."},
    {0x8002000A, "Out of present range."},
    {0x8002000B, "Invalid index."},
    {0x8002000E, "Invalid number of parameters."},
    {0x8002000F, "Parameter not optional."},
    {0x80020012, "Division by zero."},
};

// Linear search, so the tables need no particular order; with a duplicate code the first entry
// wins.
const char* Find(const Message* table, size_t count, DWORD code) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].code == code) return table[i].text;
    return nullptr;
}

// The system's text of a Win32 code or HRESULT, with its line break; empty when unknown.
std::string SystemMessage(DWORD code) {
    const char* text = Find(kHresultMessages, std::size(kHresultMessages), code);
    // Only a failure HRESULT is reduced to its low word: 0x80070005 becomes 5 and gives "Access is
    // denied." Without the test of the top bit, a plain code such as 0x00070005 would be cut to 5
    // as well.
    if (!text && HRESULT_FACILITY(static_cast<HRESULT>(code)) == FACILITY_WIN32 &&
        (code & 0x80000000))
        code = HRESULT_CODE(code);
    if (!text) text = Find(kWin32Messages, std::size(kWin32Messages), code);
    // A known code gives at least the line break, so Compose can take an empty string to mean that
    // nothing was found.
    return text ? std::string(text) + "\r\n" : std::string();
}

// The counterpart of SystemMessage for the WinINet table, with the same convention: a line break
// is added, and an empty result means the lookup gave no text.
std::string ModuleMessage(DWORD code) {
    char text[1024];
    DWORD n = InternetGetErrorMessageA(code, text, sizeof text);
    return n ? std::string(text, n) + "\r\n" : std::string();
}

// ---------------------------------------------------------------------------------------
// The printf engine shared by wsprintfW and the inserts of FormatMessage
// ---------------------------------------------------------------------------------------

class Arguments {
public:
    // Convert pulls its values through this interface, so one engine serves both a variable
    // argument list and a single FormatMessage insert. Each conversion must ask for the type that
    // was really passed, because a va_list can't check it.
    virtual ~Arguments() = default;
    virtual int32_t Int() = 0;
    virtual int64_t Int64() = 0;
    virtual const void* Pointer() = 0;
};

class VaArguments final : public Arguments {
public:
    // Works on its own copy of the list, released in the destructor; the caller still has to end
    // the list it passed in.
    explicit VaArguments(va_list list) { va_copy(list_, list); }
    ~VaArguments() override { va_end(list_); }
    int32_t Int() override { return va_arg(list_, int32_t); }
    int64_t Int64() override { return va_arg(list_, int64_t); }
    const void* Pointer() override { return va_arg(list_, const void*); }

private:
    va_list list_;
};

// One value taken as the insert's argument.
class OneArgument final : public Arguments {
public:
    // Reading doesn't use the value up: if an insert's format holds several conversions, each of
    // them gets this same value.
    explicit OneArgument(DWORD_PTR value) : value_(value) {}
    int32_t Int() override { return static_cast<int32_t>(value_); }
    int64_t Int64() override { return static_cast<int64_t>(value_); }
    const void* Pointer() override { return reinterpret_cast<const void*>(value_); }

private:
    DWORD_PTR value_;
};

// Formats one conversion starting after '%'; answers the position after it. wideText
// says what %s means (wide in the W functions, 8-bit in the A ones).
size_t Convert(const char16_t* format, size_t i, Arguments& args, std::u16string& out,
               bool wideText) {
    // Flags may come in any order and repeat. A leading 0 is taken here and not as part of the
    // width, so "%08x" means zero padding with width 8.
    bool left = false, zero = false, alternate = false;
    for (;; ++i) {
        if (format[i] == u'-')
            left = true;
        else if (format[i] == u'0')
            zero = true;
        else if (format[i] == u'#')
            alternate = true;
        else
            break;
    }
    int width = 0;
    while (format[i] >= u'0' && format[i] <= u'9')
        width = width * 10 + (format[i++] - u'0');
    // -1 means that no precision was given, which differs from 0: a bare "." sets 0, and "%.s"
    // then prints nothing of a non-null string.
    int precision = -1;
    if (format[i] == u'.') {
        precision = 0;
        ++i;
        while (format[i] >= u'0' && format[i] <= u'9')
            precision = precision * 10 + (format[i++] - u'0');
    }
    // Short and Long arguments are both fetched with Int(): a short is promoted to int when passed
    // through "...", and long is 32 bits here. Only I64 reads a 64-bit value.
    enum { None, Short, Long, Wide64 } size = None;
    if (format[i] == u'h')
        size = Short, ++i;
    else if (format[i] == u'l')
        size = Long, ++i;
    else if (format[i] == u'I' && format[i + 1] == u'6' && format[i + 2] == u'4')
        size = Wide64, i += 3;
    char16_t type = format[i];
    // The format ended inside a conversion. Returning the terminator's own position lets the loop
    // in Printf stop there; no argument is taken and nothing is written.
    if (!type) return i;
    ++i;
    std::u16string body;
    // Builds body from a magnitude and a separate sign. It captures precision by reference, so a
    // case that changes precision must do so before the call.
    auto number = [&](uint64_t magnitude, bool negative, int base, bool upper) {
        std::string digits;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // The loop runs at least once, so zero gives the digit "0".
        do {
            digits.insert(digits.begin(), set[magnitude % base]);
            magnitude /= base;
        } while (magnitude);
        // Precision counts digits without the sign: -42 with "%.5d" gives "-00042".
        if (precision >= 0 && static_cast<int>(digits.size()) < precision)
            digits.insert(0, precision - digits.size(), '0');
        std::string prefix = negative ? "-" : "";
        if (alternate && base == 16) prefix += upper ? "0X" : "0x";
        // Zeros go between prefix and digits. For 255 with "%#08x" the digits are "ff" and the
        // prefix "0x", so 8 - 2 - 2 = 4 zeros make "0x0000ff". A left-aligned number or one with a
        // precision is padded with blanks further down instead.
        if (zero && !left && precision < 0 &&
            static_cast<int>(prefix.size() + digits.size()) < width)
            digits.insert(0, width - prefix.size() - digits.size(), '0');
        body = Wide(prefix + digits);
    };
    switch (type) {
    case u'd':
    case u'i': {
        int64_t v = size == Wide64 ? args.Int64() : args.Int();
        // Keeps the low 16 bits with their sign: 65535 with "%hd" prints -1.
        if (size == Short) v = static_cast<int16_t>(v);
        // The negation is done on the unsigned value, because the most negative 64-bit number has
        // no positive counterpart in int64_t.
        number(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0, 10, false);
        break;
    }
    case u'u':
    case u'x':
    case u'X': {
        // The cast to uint32_t comes before the widening to 64 bits; otherwise -1 with "%x" would
        // print sixteen f's instead of eight.
        uint64_t v = size == Wide64 ? static_cast<uint64_t>(args.Int64())
                                    : static_cast<uint32_t>(args.Int());
        if (size == Short) v = static_cast<uint16_t>(v);
        number(v, false, type == u'u' ? 10 : 16, type == u'X');
        break;
    }
    case u'p':
        // Pointers are filled up to 16 upper-case digits, whatever precision the format named.
        precision = 16;
        number(reinterpret_cast<uintptr_t>(args.Pointer()), false, 16, true);
        break;
    case u'c':
    case u'C': {
        bool wide = type == u'c' ? size != Short && wideText : size == Long;
        int32_t v = args.Int();
        body = wide ? std::u16string(1, static_cast<char16_t>(v))
                    : Wide(std::string(1, static_cast<char>(v)));
        break;
    }
    case u's':
    case u'S': {
        // Without a size prefix, %s has the width of the calling function's text and %S the other
        // one; l forces wide and h forces 8-bit.
        bool wide = size == Long || (size == None && (type == u's') == wideText);
        const void* p = args.Pointer();
        if (!p) {
            body = u"(null)";
        } else if (wide) {
            const char16_t* s = static_cast<const char16_t*>(p);
            size_t n = 0;
            // The precision is tested before the unit is read, so a string without a terminator
            // can be printed as long as the precision stays within its length.
            while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n])
                ++n;
            body.assign(s, n);
        } else {
            const char* s = static_cast<const char*>(p);
            size_t n = 0;
            // Here the precision counts bytes of the 8-bit string, before its conversion to
            // UTF-16.
            while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n])
                ++n;
            body = Wide(std::string(s, n));
        }
        break;
    }
    // No argument is fetched here, so the conversions that follow a rejected letter read from the
    // same place in the list; width and flags are dropped.
    default:
        // Floating point and unknown letters: the letter itself, as Windows writes it.
        out += type;
        return i;
    }
    // Numbers padded with zeros have reached the width already and get nothing here. The width is
    // a minimum: longer text isn't cut.
    if (static_cast<int>(body.size()) < width) {
        std::u16string pad(width - body.size(), u' ');
        body = left ? body + pad : pad + body;
    }
    out += body;
    return i;
}

// Expands a terminated format string. Convert returns a position past its letter, or that of the
// terminator, so each pass either moves on or ends the loop.
std::u16string Printf(const char16_t* format, Arguments& args, bool wideText) {
    std::u16string out;
    for (size_t i = 0; format[i];) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        // Looking one unit ahead stays inside the string, since a percent sign at the very end is
        // followed by the terminator.
        if (format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        i = Convert(format, i + 1, args, out, wideText);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// FormatMessage
// ---------------------------------------------------------------------------------------

bool Expand(const std::u16string& message, DWORD flags, va_list* arguments, bool wideText,
            std::u16string* out) {
    bool ignore = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
    for (size_t i = 0; i < message.size();) {
        char16_t c = message[i];
        // A lone percent sign at the end of the message is kept as a literal.
        if (c != u'%' || i + 1 >= message.size()) {
            *out += c;
            ++i;
            continue;
        }
        char16_t next = message[i + 1];
        if (next >= u'1' && next <= u'9') {
            size_t start = i;
            int index = next - u'0';
            i += 2;
            // At most two digits belong to the index: "%123" is insert 12 followed by the
            // character 3.
            if (i < message.size() && message[i] >= u'0' && message[i] <= u'9')
                index = index * 10 + (message[i++] - u'0');
            // An insert without a format is a string. With one, the text between the exclamation
            // marks is used: "%1!5d!" gives the spec "5d", which Printf sees as "%5d". If the
            // closing mark is missing, the first one stays in the message as ordinary text.
            std::u16string spec = u"s";
            if (i < message.size() && message[i] == u'!') {
                size_t close = message.find(u'!', i + 1);
                if (close != std::u16string::npos) {
                    spec = message.substr(i + 1, close - i - 1);
                    i = close + 1;
                }
            }
            // Tested before arguments is looked at, so a null list is accepted with this flag.
            // Only numbered inserts are kept as written; escapes such as %n are still replaced
            // below.
            if (ignore) {
                *out += message.substr(start, i - start);
                continue;
            }
            if (!arguments) return false;
            DWORD_PTR value;
            // In this mode the pointer is really the address of a DWORD_PTR array, and insert 1 is
            // its element 0.
            if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
                value = reinterpret_cast<const DWORD_PTR*>(arguments)[index - 1];
            } else {
                // Each insert walks a fresh copy from the first argument, since a va_list can't go
                // back. That lets a message use its inserts in any order and more than once, as in
                // "%2 %1 %2". Every argument is stepped over as a pointer-sized value.
                va_list walk;
                va_copy(walk, *arguments);
                for (int k = 1; k < index; ++k)
                    (void)va_arg(walk, DWORD_PTR);
                value = va_arg(walk, DWORD_PTR);
                va_end(walk);
            }
            OneArgument one(value);
            std::u16string conversion = u"%" + spec;
            *out += Printf(conversion.c_str(), one, wideText);
            continue;
        }
        // Steps over the percent sign and its letter, so the cases below only add their
        // replacement.
        i += 2;
        switch (next) {
        case u'0':
            return true; // ends the message without a line break
        case u'n':
            *out += u"\r\n";
            break;
        case u'r':
            *out += u'\r';
            break;
        case u't':
            *out += u'\t';
            break;
        default:
            *out += next; // %% %. %! and a blank stand for themselves
            break;
        }
    }
    return true;
}

// The message text before it is written out; false with the last error set.
bool Compose(DWORD flags, LPCVOID source, DWORD messageId, va_list* arguments, bool wideText,
             std::u16string* text) {
    std::u16string message;
    // A message given as a string takes precedence over both tables, and messageId is then not
    // used.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // The source must be terminated, as no length is passed; its character type follows the
        // function called, 16-bit for W and 8-bit for A.
        message = wideText ? std::u16string(static_cast<const char16_t*>(source))
                           : Wide(static_cast<const char*>(source));
    } else {
        std::string found;
        if (flags & FORMAT_MESSAGE_FROM_HMODULE) found = ModuleMessage(messageId);
        // With both table flags set, the system table is only the fallback for a code that the
        // module table doesn't know.
        if (found.empty() && (flags & FORMAT_MESSAGE_FROM_SYSTEM)) found = SystemMessage(messageId);
        if (found.empty()) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return false;
        }
        message = Wide(found);
    }
    if (!Expand(message, flags, arguments, wideText, text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Writes count units of text (with a terminator) as FormatMessage does.
template <class Char>
DWORD Deliver(const std::basic_string<Char>& text, DWORD flags, Char* buffer, DWORD size) {
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!buffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // One unit more than the text for the terminator, and at least the size asked for: 5
        // characters with size 3 allocate 6 units, with size 100 they allocate 100.
        size_t units = std::max<size_t>(text.size() + 1, size);
        Char* block =
            static_cast<Char*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, units * sizeof(Char)));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // Only the text is copied; the terminator comes from the zeroed block.
        std::memcpy(block, text.data(), text.size() * sizeof(Char));
        *reinterpret_cast<Char**>(buffer) = block;
        return static_cast<DWORD>(text.size());
    }
    // Checked before anything is written, so a buffer that is too small stays untouched: a text of
    // 5 units needs a size of 6.
    if (!buffer || size < text.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

} // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
    std::u16string text;
    if (!Compose(flags, source, messageId, arguments, true, &text)) return 0;
    return Deliver(text, flags, buffer, size);
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     va_list* arguments) {
    std::u16string text;
    if (!Compose(flags, source, messageId, arguments, false, &text)) return 0;
    // Converted to UTF-8 before delivery, so the size check and the result count bytes, which can
    // be more than the UTF-16 units of the text.
    return Deliver(Utf8(text.c_str(), text.size()), flags, buffer, size);
}

// The buffer's size isn't passed, so the caller must provide room for the whole output, up to
// 1,024 characters with the terminator. The text is formatted in full first and cut afterwards.
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list arguments) {
    if (!buffer || !format) return 0;
    VaArguments args(arguments);
    std::u16string text = Printf(format, args, true);
    constexpr size_t kLimit = 1024; // characters, the terminator included
    if (text.size() > kLimit - 1) text.resize(kLimit - 1);
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int n = wvsprintfW(buffer, format, arguments);
    va_end(arguments);
    return n;
}

// A result of -1 is ambiguous, since it is also the proper quotient of, say, -1 × 1 / 1.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // Widening one factor first makes the multiplication 64-bit, and the product of two 32-bit
    // numbers fits there.
    int64_t product = static_cast<int64_t>(number) * numerator;
    // Division truncates toward zero and the remainder takes the product's sign. For 10 × 1 / 4
    // that is 2 remainder 2; twice 2 reaches 4, so the result becomes 3. For -7 × 1 / 2 it is -3
    // remainder -1, which becomes -4.
    int64_t quotient = product / denominator;
    int64_t remainder = product % denominator;
    // Round halves away from zero.
    if (2 * (remainder < 0 ? -remainder : remainder) >=
        (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    // Tested after rounding, as rounding can push the quotient out of range. INT32_MIN × -1 / 1
    // gives 2147483648 and is refused here.
    if (quotient > INT32_MAX || quotient < INT32_MIN) return -1;
    return static_cast<int>(quotient);
}

// ---------------------------------------------------------------------------------------
// Debug output
// ---------------------------------------------------------------------------------------

namespace {

// The lock and the sink are function-local statics, created on first use, so debug output also
// works from the initialisers of other static objects.
std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}
PlatformDebugSink& Sink() {
    static PlatformDebugSink sink;
    return sink;
}

// Reads the setting at each call, so a change takes effect with the next text. The file is opened
// for appending and closed again each time; if it can't be opened, the text is dropped silently.
void DefaultSink(const std::u16string& text) {
    const char* target = std::getenv("PENNET_DEBUG_OUTPUT");
    if (!target || !*target) return;
    std::string bytes = Utf8(text.c_str(), text.size());
    if (std::strcmp(target, "-") == 0) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        return;
    }
    if (FILE* file = std::fopen(target, "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

// The swap is done under the lock, but another thread may have copied the previous sink just
// before. What that sink refers to must therefore stay valid until calls already under way have
// ended.
PlatformDebugSink SetPlatformDebugSink(PlatformDebugSink sink) {
    std::lock_guard guard(SinkLock());
    PlatformDebugSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void OutputDebugStringW(LPCWSTR text) {
    if (!text) return;
    PlatformDebugSink sink;
    {
        // The sink is copied under the lock and called after its release. A sink may therefore
        // write debug output or replace the sink itself without a deadlock, but it must cope with
        // calls from several threads at once.
        std::lock_guard guard(SinkLock());
        sink = Sink();
    }
    std::u16string copy(text);
    if (sink)
        sink(copy);
    else
        DefaultSink(copy);
}

// Goes through the wide function, so both variants reach the same sink.
void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    std::u16string wide = Wide(text);
    OutputDebugStringW(wide.c_str());
}
