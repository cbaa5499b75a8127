// The core's version, as the host programs read it (the application's VersionMajor and
// VersionMinor), as forms record it when saved and as the gateway's messages name it.
// Forms that require a newer core are refused by these numbers, so every place that
// shows or compares the version takes it from here.
#pragma once

inline constexpr int kCoreVersionMajor = 1;
inline constexpr int kCoreVersionMinor = 4;

static_assert(kCoreVersionMajor >= 0 && kCoreVersionMajor <= 9 && kCoreVersionMinor >= 0 &&
                  kCoreVersionMinor <= 9,
              "the version text below holds one digit per number");
// "1.4".
inline constexpr char16_t kCoreVersionText[] = {char16_t(u'0' + kCoreVersionMajor), u'.',
                                                char16_t(u'0' + kCoreVersionMinor), 0};
