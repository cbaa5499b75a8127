// Internal to the OLE family: clipboard formats as MIME types, and data objects over Qt
// MIME data, shared by the clipboard and drag and drop.
#pragma once

#include "platform/com/oledata.h"

#include <QMimeData>
#include <QPointer>

#include <functional>

namespace platform_ole {

// The MIME type of a format: text/plain for the text formats, one fixed type per
// registered name; empty for any other.
QString MimeTypeOf(CLIPFORMAT format);
// The format of a MIME type a layer of this system put there (registering its name in
// this process when needed); 0 for any other type.
CLIPFORMAT FormatOfMime(const QString& mime);

// Copies every format the object offers as global memory into mime. Text goes in once,
// from CF_UNICODETEXT when offered, else from CF_TEXT.
HRESULT FillMimeData(IDataObject* data, QMimeData* mime);

// A data object that reads the MIME data the source answers at each call (the clipboard's
// current data, a drag's data while it lasts); a source that answers null has nothing.
IDataObject* NewMimeDataObject(std::function<const QMimeData*()> source);

} // namespace platform_ole

class QEvent;
class QWidget;

namespace platform_ole {

// A Qt drag event that reached the widget of window: when the window or an ancestor is a
// registered drop target, the target handles it and the answer is true; otherwise false
// (the window's own handling, WM_DROPFILES, applies).
bool DragEventToTarget(HWND window, QWidget* widget, QEvent* event);

} // namespace platform_ole
