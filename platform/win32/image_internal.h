// What icons, image lists and picture controls share: the icon objects of the layer and the
// drawing of a picture with an alpha channel onto a device context. Not part of the layer's
// public headers.
#pragma once

#include "platform/win32/images.h"
#include "platform/win32/gdi_internal.h"

#include <QImage>

namespace platform::user {

namespace gdi = platform::gdi;

// An icon: its picture (Format_ARGB32, not premultiplied). Shared icons (LoadIconW) are never
// freed; DestroyIcon frees the others.
HICON NewIcon(QImage image, bool shared);
// The picture of a live icon, or null.
const QImage* IconImage(HICON icon);
// The pixels of a bitmap as 32-bit ARGB (opaque), or a null image for a bad handle.
QImage BitmapImage(HBITMAP bitmap);
// Draws the picture into the logical rectangle of the context (scaled to it), blending it
// over what is there. FALSE for a bad context.
BOOL DrawPicture(HDC hdc, int x, int y, int cx, int cy, const QImage& picture);

} // namespace platform::user
