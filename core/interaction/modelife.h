// A handler that calls out (the host's events, editing, relayout) may find its mode ended
// by the call: a mode holds a life token, and the handler watches it across such calls.
#pragma once

#include <memory>

class ModeLife {
public:
    using Watch = std::weak_ptr<const bool>;
    Watch Watcher() const { return token_; }
    static bool Ended(const Watch& watch) { return watch.expired(); }

private:
    std::shared_ptr<const bool> token_ = std::make_shared<const bool>(true);
};
