#include "dialogparts.h"

#include "imagelists.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok, Qt::Orientation orientation) {
    auto* buttons = new QDialogButtonBox(orientation);
    auto* okButton = Named<QPushButton>("OK", QStringLiteral("sOK"));
    okButton->setDefault(true);
    auto* cancel = Named<QPushButton>("Cancel", QStringLiteral("sCancel"));
    buttons->addButton(okButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (ok) *ok = okButton;
    return buttons;
}

void EnableEdit(QLineEdit* edit, QLabel* label, bool enabled, QPalette::ColorRole disabledColour) {
    edit->setEnabled(enabled);
    label->setEnabled(enabled);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base,
                     enabled ? QPalette().color(QPalette::Base) : QPalette().color(disabledColour));
    edit->setPalette(palette);
}

namespace {

// A picture of the image list, drawn as the list draws it.
QPixmap ImageListPicture(const TKTBImageList& list, int index) {
    if (!list.Handle() || index >= list.Count()) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = list.Width();
    info.bmiHeader.biHeight = -list.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    QPixmap picture;
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(dc, bitmap);
        list.Draw(dc, 0, 0, index, true);
        GdiFlush();
        picture = QPixmap::fromImage(QImage(static_cast<const uchar*>(bits), list.Width(),
                                            list.Height(), QImage::Format_ARGB32_Premultiplied)
                                         .copy());
        SelectObject(dc, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    return picture;
}

} // namespace

void ShowImageListIcon(QLabel* image, TKTBImageList* list, int index) {
    if (!list) return;
    image->setProperty("imageIndex", index);
    image->setPixmap(ImageListPicture(*list, index));
}
