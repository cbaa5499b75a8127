// Message boxes answered with OK and recorded (text, owner, type) while the log lives.
#pragma once

#include "platform/win32.h"

#include <string>
#include <vector>

class MessageBoxLog {
public:
    MessageBoxLog() {
        // The hook is a captureless lambda and reaches the log through this pointer, so it is set
        // before the hook goes in.
        current_ = this;
        previous_ = PlatformSetMessageBoxHook([](HWND owner, LPCWSTR text, LPCWSTR, UINT type) {
            current_->texts.emplace_back(text);
            current_->owners.push_back(owner);
            current_->types.push_back(type);
            return IDOK;
        });
    }
    ~MessageBoxLog() {
        // The hook uses current_ unchecked, so it is taken out before the pointer is cleared.
        PlatformSetMessageBoxHook(previous_);
        current_ = nullptr;
    }
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;

    // Each box appends to all three vectors, so one index describes one box.
    std::vector<std::u16string> texts;
    std::vector<HWND> owners;
    std::vector<UINT> types;

private:
    static inline MessageBoxLog* current_ = nullptr;
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};
