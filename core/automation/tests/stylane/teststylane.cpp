// A style library for the automation tests: the four entries of the style dialogs. Its
// "dialogs" record what they were handed and answer the text the test set, in a buffer of
// the library's own heap.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Record {
    std::string log;        // the calls in order, one name per line
    std::string handedText; // the CSS text the dialog found in the buffer
    std::string argument;   // the dialog's text argument
    int bufferSize = 0;     // the size GetMemX was asked for
    void* owner = nullptr;  // the dialog's owner window
    std::string answer;     // the new CSS text; empty: the dialog changes nothing
    bool answerSet = false;
};

Record& State() {
    static Record record;
    return record;
}

int Dialog(const char* name, void* owner, char** buffer, const char* text) {
    Record& state = State();
    state.log += std::string(name) + "\n";
    state.owner = owner;
    state.handedText = buffer != nullptr && *buffer != nullptr ? *buffer : "(no buffer)";
    state.argument = text != nullptr ? text : "(none)";
    if (!state.answerSet || buffer == nullptr) return 0;
    // A longer text takes a new buffer of the library's heap, as a real dialog would.
    std::free(*buffer);
    *buffer = static_cast<char*>(std::malloc(state.answer.size() + 1));
    std::memcpy(*buffer, state.answer.c_str(), state.answer.size() + 1);
    return 1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetMemX(char** buffer, int size) {
    State().log += "GetMemX\n";
    State().bufferSize = size;
    *buffer = static_cast<char*>(std::malloc(size_t(size)));
    return *buffer != nullptr;
}

__attribute__((visibility("default"))) void FreeMemX(char** buffer) {
    State().log += "FreeMemX\n";
    std::free(*buffer);
    *buffer = nullptr;
}

__attribute__((visibility("default"))) int FormatDlg(void* owner, int, char** buffer,
                                                     const char* text) {
    return Dialog("FormatDlg", owner, buffer, text);
}

__attribute__((visibility("default"))) int FormatItemDlg(void* owner, int, char** buffer,
                                                         const char* text) {
    return Dialog("FormatItemDlg", owner, buffer, text);
}

// For the tests: what the dialogs should answer, and what happened.
__attribute__((visibility("default"))) void StylaneSetAnswer(const char* answer) {
    State().answerSet = answer != nullptr;
    State().answer = answer != nullptr ? answer : "";
}

__attribute__((visibility("default"))) void StylaneReset() {
    State() = Record();
}

__attribute__((visibility("default"))) const char* StylaneLog() {
    return State().log.c_str();
}

__attribute__((visibility("default"))) const char* StylaneHandedText() {
    return State().handedText.c_str();
}

__attribute__((visibility("default"))) const char* StylaneArgument() {
    return State().argument.c_str();
}

__attribute__((visibility("default"))) int StylaneBufferSize() {
    return State().bufferSize;
}
}
