// What the main window keeps between runs, in the per-user registry key "Settings" under
// the product key: the theme, how the window was left (maximised, or its place and size),
// the view flags, the context panels, the sign-on-save and send-dialog preferences and
// the proxy address. A value that is missing, of another type or of another size reads
// as its default; every registry failure is swallowed.
#pragma once

#include <QRect>
#include <QString>

#include <optional>

// The view flags' bits.
inline constexpr unsigned kViewBackgroundSpell = 8;
inline constexpr unsigned kViewLargeIcons = 0x400;
inline constexpr unsigned kViewUnprintableChars = 0x4000;
inline constexpr unsigned kViewProxyInUse = 0x8000000;

// Window styles as stored: how the window was left.
inline constexpr int kWindowNormal = 0;
inline constexpr int kWindowMinimised = 1;
inline constexpr int kWindowMaximised = 2;

// A window's place as stored: any four 32-bit numbers.
struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

struct WindowSettings {
    int theme = 0; // kept as stored, even outside 0-3
    int windowStyle = kWindowMaximised;
    // Read only when the style is normal: left, top, width and height as stored.
    std::optional<WindowRect> windowPos;
    unsigned viewFlags = kViewLargeIcons;
    unsigned contextBits = 3; // 1 "Form property" panel, 2 "Form pennet" panel
    int contextWidth = 164;   // the docked width of the "Form pennet" panel
    bool saveSigned = false;
    QString proxyUrl;
    int sendDataType = 1;
};

// The settings key under HKEY_CURRENT_USER.
QString SettingsKey();

// Reads the settings; the proxy flag of the view flags and the proxy address also go to
// the run's network settings, and the send-dialog preference is 1 whatever was stored.
WindowSettings LoadWindowSettings();
// Writes the settings: the proxy flag and address taken from the run's network settings
// first, the window's place only while it is normal. Nothing when the key cannot be
// opened.
void SaveWindowSettings(const WindowSettings& settings, int windowState,
                        const WindowRect& normalRect);

// "WindowPos" as stored: four little-endian 32-bit integers.
QByteArray WindowPosBytes(const WindowRect& rect);
// The place of 16 stored bytes; none for any other size.
std::optional<WindowRect> WindowPosFromBytes(const QByteArray& bytes);

// Where a window stored at `rect` goes: kept usable and on the desktop (see
// ClampWindowRect), and never left entirely beyond the desktop's left or top edge.
QRect PlaceWindowRect(const WindowRect& rect);

// The process-wide preferences that the window loads and saves: sign data on saving,
// and the kind of send dialog.
bool& SaveSignedPreference();
int& SendDataTypePreference();
