/*
 * Does rectangle arithmetic directly on the four coordinates inherited from the system RECT, so an
 * object can be passed wherever a RECT is expected. Assigning, emptying and inflating go through
 * SetRect, while moving goes through the system's OffsetRect. Nothing here puts swapped sides in
 * order, so width and height can come out negative.
 */
#include "lang/select/crect.h"

#include "platform/win32/user.h"

CRect::CRect() = default;

CRect::CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}

CRect::CRect(const RECT& rect) : RECT(rect) {}

LONG CRect::Width() const {
    return right - left;
}

LONG CRect::Height() const {
    return bottom - top;
}

// In 0,0,10,10 the point 0,5 is outside and 1,5 inside.
BOOL CRect::PtInRect(POINT point) const {
    return left < point.x && point.x < right && top < point.y && point.y < bottom;
}

void CRect::SetRect(LONG l, LONG t, LONG r, LONG b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void CRect::SetRectEmpty() {
    SetRect(0, 0, 0, 0);
}

void CRect::InflateRect(LONG l, LONG t, LONG r, LONG b) {
    SetRect(left - l, top - t, right + r, bottom + b);
}

CRect& CRect::operator=(const RECT& rect) {
    SetRect(rect.left, rect.top, rect.right, rect.bottom);
    return *this;
}

CRect& CRect::operator=(const CRect& rect) {
    SetRect(rect.left, rect.top, rect.right, rect.bottom);
    return *this;
}

CRect CRect::operator-(POINT point) const {
    CRect moved(*this);
    moved.OffsetRect(-point.x, -point.y);
    return moved;
}

POINT CRect::TopLeft() const {
    return POINT{left, top};
}

void CRect::OffsetRect(LONG dx, LONG dy) {
    ::OffsetRect(this, dx, dy);
}

void CRect::operator+=(POINT point) {
    OffsetRect(point.x, point.y);
}

// Halves are cut: sides 0 and 5 give 2.
POINT CRect::CenterPoint() const {
    return POINT{left + (right - left) / 2, top + (bottom - top) / 2};
}
