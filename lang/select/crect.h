// The rectangle class Glossan shares with the dialog framework's drawing: the system
// rectangle with member operations. PtInRect excludes every side.
#pragma once

#include "platform/win32/types.h"

class DLLEXPORT CRect : public RECT {
public:
    CRect(); // leaves the coordinates unset
    CRect(LONG l, LONG t, LONG r, LONG b);
    CRect(const RECT& rect);
    CRect(const CRect& rect) = default;

    LONG Width() const;
    LONG Height() const;
    BOOL PtInRect(POINT point) const;
    void SetRect(LONG l, LONG t, LONG r, LONG b);
    void SetRectEmpty();
    void InflateRect(LONG l, LONG t, LONG r, LONG b);
    CRect& operator=(const RECT& rect);
    CRect& operator=(const CRect& rect);
    CRect operator-(POINT point) const;
    POINT TopLeft() const;
    void OffsetRect(LONG dx, LONG dy);
    void operator+=(POINT point);
    POINT CenterPoint() const;
};
