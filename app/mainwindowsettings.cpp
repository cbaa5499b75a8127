/*
 * Moves the window's settings between registry values and a WindowSettings. Loading lays each
 * stored value over the struct's default, then passes the proxy state and two preferences on to
 * process-wide variables; saving takes the proxy state back from there. The window's place stays
 * as raw stored numbers until PlaceWindowRect fits it to the desktop.
 */
#include "mainwindowsettings.h"

#include "proxysettings.h"
#include "registrykeys.h"
#include "utilities.h"

#include <QtEndian>

QString SettingsKey() {
    return GetEditionRegKey() + QStringLiteral("Settings");
}

QByteArray WindowPosBytes(const WindowRect& rect) {
    const qint32 values[4] = {rect.left, rect.top, rect.width, rect.height};
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(values[i], bytes.data() + 4 * i);
    return bytes;
}

std::optional<WindowRect> WindowPosFromBytes(const QByteArray& bytes) {
    // Checked first because the reads below use fixed offsets up to byte 15.
    if (bytes.size() != 16) return std::nullopt;
    const char* at = bytes.constData();
    return WindowRect{qFromLittleEndian<qint32>(at), qFromLittleEndian<qint32>(at + 4),
                      qFromLittleEndian<qint32>(at + 8), qFromLittleEndian<qint32>(at + 12)};
}

QRect PlaceWindowRect(const WindowRect& rect) {
    int left = rect.left, top = rect.top, width = rect.width, height = rect.height;
    ClampWindowRect(left, top, width, height);
    // A place far beyond the left or top edge would leave the window where nobody sees
    // it: it comes back to that edge.
    const QRect area = DesktopArea();
    // The sums are made in 64 bits because stored numbers near the 32-bit limit would overflow an
    // int. With the desktop starting at 0, left -900 and width 800 end at -100, so left becomes 0;
    // left -700 ends at 100 and stays.
    if (qint64{left} + width <= area.x()) left = area.x();
    if (qint64{top} + height <= area.y()) top = area.y();
    return QRect(left, top, width, height);
}

bool& SaveSignedPreference() {
    static bool saveSigned = false;
    return saveSigned;
}

int& SendDataTypePreference() {
    static int sendDataType = 1;
    return sendDataType;
}

WindowSettings LoadWindowSettings() {
    WindowSettings settings;
    TRegistryEx registry;
    if (registry.OpenKey(SettingsKey(), true)) {
        // The field itself is passed as the default, so the defaults are set in the struct alone.
        settings.theme = registry.ReadIntegerDef(QStringLiteral("Theme"), settings.theme);
        settings.windowStyle =
            registry.ReadIntegerDef(QStringLiteral("WindowStyle"), settings.windowStyle);
        if (settings.windowStyle == kWindowNormal) {
            QByteArray bytes;
            if (registry.ReadBinary(QStringLiteral("WindowPos"), bytes))
                settings.windowPos = WindowPosFromBytes(bytes);
        }
        settings.viewFlags = static_cast<unsigned>(registry.ReadIntegerDef(
            QStringLiteral("PennetViewFlags"), static_cast<int>(settings.viewFlags)));
        // Only the low byte counts: a stored 0x103 reads as 3.
        settings.contextBits =
            static_cast<unsigned>(registry.ReadIntegerDef(QStringLiteral("ContextPConfig"),
                                                          static_cast<int>(settings.contextBits))) &
            0xFF;
        settings.contextWidth =
            registry.ReadIntegerDef(QStringLiteral("ContextPAWidth"), settings.contextWidth);
        settings.saveSigned = registry.ReadIntegerDef(QStringLiteral("SaveSigned"), 0) != 0;
        settings.proxyUrl = registry.ReadString(QStringLiteral("ProxyURL"));
        // Read, but the send dialog always starts as the first kind.
        registry.ReadIntegerDef(QStringLiteral("SendDataType"), 1);
    }
    settings.sendDataType = 1;
    // Runs even when the key did not open; the default view flags lack the proxy bit, so the proxy
    // is then off.
    Proxy().proxySet = (settings.viewFlags & kViewProxyInUse) != 0;
    SetProxyAddress(settings.proxyUrl);
    SaveSignedPreference() = settings.saveSigned;
    SendDataTypePreference() = settings.sendDataType;
    return settings;
}

void SaveWindowSettings(const WindowSettings& settings, int windowState,
                        const WindowRect& normalRect) {
    TRegistryEx registry;
    if (!registry.OpenKey(SettingsKey(), true)) return;
    // The struct's own proxy bit is dropped, since it may date from loading: 0x8000400 with the
    // proxy now off is written as 0x400.
    unsigned viewFlags = settings.viewFlags & ~kViewProxyInUse;
    if (Proxy().proxySet) viewFlags |= kViewProxyInUse;
    registry.WriteInteger(QStringLiteral("Theme"), settings.theme);
    registry.WriteInteger(QStringLiteral("WindowStyle"), windowState);
    // For any other state the place stored earlier stays in the registry; loading ignores it until
    // the style is normal again.
    if (windowState == kWindowNormal)
        registry.WriteBinary(QStringLiteral("WindowPos"), WindowPosBytes(normalRect));
    registry.WriteInteger(QStringLiteral("PennetViewFlags"), static_cast<int>(viewFlags));
    registry.WriteInteger(QStringLiteral("ContextPConfig"), static_cast<int>(settings.contextBits));
    registry.WriteInteger(QStringLiteral("ContextPAWidth"), settings.contextWidth);
    // Comes from the struct, not from SaveSignedPreference(): a change made through that reference
    // must be copied into the struct to be stored.
    registry.WriteInteger(QStringLiteral("SaveSigned"), settings.saveSigned ? 1 : 0);
    registry.WriteString(QStringLiteral("ProxyURL"), GetProxyAddress());
    registry.WriteInteger(QStringLiteral("SendDataType"), settings.sendDataType);
}
