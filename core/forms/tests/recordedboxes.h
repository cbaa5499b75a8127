// Message boxes recorded (ShownBoxes) instead of shown, for the life of the object.
#pragma once

#include "core/document/tests/loadfixture.h"

class RecordedBoxes {
public:
    RecordedBoxes() {
        ShownBoxes().clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
    }
    ~RecordedBoxes() { PlatformSetMessageBoxHook(previous_); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

private:
    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};
