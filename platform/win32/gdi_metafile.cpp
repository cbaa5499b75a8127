// Windows metafiles over QPicture: the recording keeps logical units as they are drawn, and
// playing maps them through the target context's viewport with the recorded window.
#include "platform/win32/gdi_internal.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/user.h"

#include <QTransform>

using namespace platform::gdi;

HDC CreateMetaFileW(LPCWSTR fileName) {
    if (fileName != nullptr) { // disk metafiles are not offered
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto dc = std::make_unique<DC>();
    dc->surface = Surface::MetaFile;
    dc->recordsMapping = true;
    // Identity mapping: a logical unit is a unit of the picture. Fonts are made at their
    // logical height.
    dc->dpiX = ScreenDpiX();
    dc->dpiY = ScreenDpiY();
    dc->deviceSize = platform::user::ScreenSize();
    dc->st.pen = GetStockObject(BLACK_PEN);
    dc->st.brush = GetStockObject(WHITE_BRUSH);
    dc->st.font = GetStockObject(SYSTEM_FONT);
    dc->picture = std::make_unique<QPicture>();
    dc->painter = std::make_unique<QPainter>();
    if (!dc->painter->begin(dc->picture.get())) return nullptr;
    dc->painterDevice = dc->picture.get();
    return static_cast<HDC>(AddObject(std::move(dc)));
}

HMETAFILE CloseMetaFile(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc || dc->surface != Surface::MetaFile || !dc->recordsMapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dc->painter && dc->painter->isActive()) dc->painter->end();
    dc->painter.reset();
    dc->painterDevice = nullptr;
    auto mf = std::make_unique<MetaFile>();
    mf->picture = *dc->picture;
    mf->mapping = dc->recorded;
    Remove(hdc);
    return static_cast<HMETAFILE>(AddObject(std::move(mf)));
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile) {
    DC* dc = GetDCObject(hdc);
    auto* mf = LookupAs<MetaFile>(metafile, Kind::MetaFile);
    if (!dc || !mf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    QPainter* p = dc->Painter();
    if (!p) return TRUE; // an information context draws nothing
    // The recorded mapping replaces the target's for the playback only.
    const DcState saved = dc->st;
    if (mf->mapping.mapMode) {
        dc->st.mapMode = mf->mapping.mapMode;
        if (mf->mapping.mapMode == MM_TEXT) dc->st.wExt = dc->st.vExt = QSize(1, 1);
    }
    if (mf->mapping.wOrg) dc->st.wOrg = *mf->mapping.wOrg;
    if (mf->mapping.wExt && (dc->st.mapMode == MM_ANISOTROPIC || dc->st.mapMode == MM_ISOTROPIC))
        dc->st.wExt = *mf->mapping.wExt;
    const double sx = dc->ScaleX(), sy = dc->ScaleY();
    QTransform toDevice(sx, 0, 0, sy, dc->st.vOrg.x() - dc->st.wOrg.x() * sx,
                        dc->st.vOrg.y() - dc->st.wOrg.y() * sy);
    p->save();
    p->resetTransform();
    bool clipped = false;
    QRegion clip = dc->EffectiveClip(&clipped);
    if (clipped)
        p->setClipRegion(clip);
    else
        p->setClipping(false);
    // Playing a picture scales it by the device's resolution over the pictures' own (which
    // a picture reports as its logical resolution); the mapping above already reaches
    // device pixels, so that scaling is taken out again.
    const QPicture probe;
    QTransform t = toDevice;
    t.scale(double(probe.logicalDpiX()) / p->device()->logicalDpiX(),
            double(probe.logicalDpiY()) / p->device()->logicalDpiY());
    p->setTransform(t);
    p->drawPicture(0, 0, mf->picture);
    p->restore();
    dc->st = saved;
    dc->fontInstance = nullptr;
    dc->Touched();
    return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (!LookupAs<MetaFile>(metafile, Kind::MetaFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Remove(metafile);
    return TRUE;
}
