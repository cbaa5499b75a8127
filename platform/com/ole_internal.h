// Internal to the OLE family: clipboard formats as MIME types, and data objects over Qt
// MIME data, shared by the clipboard and drag and drop.
#pragma once

#include "platform/com/oledata.h"

#include <QMimeData>
#include <QPointer>

#include <functional>
#include <map>

namespace platform_ole {

// The MIME type of a format: text/plain for the text formats, one fixed type per
// registered name; empty for any other.
QString MimeTypeOf(CLIPFORMAT format);
// The format of a MIME type a layer of this system put there (registering its name in
// this process when needed); 0 for any other type.
CLIPFORMAT FormatOfMime(const QString& mime);

class SharedBlock;

// MIME data that keeps the global memory blocks a data object handed over, so that
// putting a payload on the clipboard copies nothing: Qt readers get the bytes when they
// ask, the layer's own data objects lend the block itself.
class BlockMimeData final : public QMimeData {
public:
    ~BlockMimeData() override;
    // Takes the block over, also when it throws std::bad_alloc (the block is freed then).
    // It is freed once neither this object nor a medium it lent holds it.
    void SetBlock(const QString& type, HGLOBAL block);
    // The block of a type, or null.
    HGLOBAL Block(const QString& type) const;
    // Lends the block of a type as global memory whose pUnkForRelease keeps it alive, so
    // the receiver reads it without a copy and ReleaseStgMedium gives it back: the block
    // stays valid while the medium is held, also after this object is gone. The receiver
    // reads it and does not change it. False when there is no block of that type.
    bool Lend(const QString& type, STGMEDIUM* medium) const;

    bool hasFormat(const QString& type) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& type, QMetaType metaType) const override;

private:
    std::map<QString, SharedBlock*> blocks_; // one reference each
};

// Takes every format the object offers as global memory into mime. Text goes in once,
// from CF_UNICODETEXT when offered, else from CF_TEXT.
HRESULT FillMimeData(IDataObject* data, BlockMimeData* mime);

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
