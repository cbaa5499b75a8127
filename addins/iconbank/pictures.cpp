// The pictures of the toolbar commands. Each is a handful of shapes on a 32 x 32 grid; the
// same drawing gives the 32- and the 16-pixel images.
#include "addins/iconbank/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace iconbank {

namespace {

// Colours are 0xRRGGBB without alpha; DrawPicture adds the opacity from how much of a pixel is
// covered.
constexpr uint32_t Ink = 0x303030, Paper = 0xFFFFFF, PaperShade = 0xD8DEE8, Blue = 0x2F6FD0,
                   DarkBlue = 0x1F3F8F, Yellow = 0xF0C040, Brown = 0xB08020, Red = 0xD03030,
                   Green = 0x30A040, Grey = 0x909090, Sky = 0x80C0F0, Steel = 0x607080;

// The helpers here only fill in a Stroke. A fill has no use for a width, and Covers reads none for
// it, hence the 0.
Stroke Fill(float x0, float y0, float x1, float y1, uint32_t rgb) {
    return {Shape::Fill, x0, y0, x1, y1, rgb, 0};
}
// The border grows inwards from the rectangle: Frame(3, 3, 29, 29) with width 2 leaves open the
// points strictly between 5 and 27.
Stroke Frame(float x0, float y0, float x1, float y1, uint32_t rgb, float w = 2) {
    return {Shape::Frame, x0, y0, x1, y1, rgb, w};
}
// The two corners are the end points here, so x0 may be larger than x1. The other shapes need x0
// <= x1 and y0 <= y1, or they cover nothing.
Stroke Line(float x0, float y0, float x1, float y1, uint32_t rgb, float w = 2.5f) {
    return {Shape::Line, x0, y0, x1, y1, rgb, w};
}
Stroke Disc(float x0, float y0, float x1, float y1, uint32_t rgb) {
    return {Shape::Disc, x0, y0, x1, y1, rgb, 0};
}
// The width is taken off both radii, so a ring in an oblong box has an oblong hole.
Stroke Ring(float x0, float y0, float x1, float y1, uint32_t rgb, float w = 2.5f) {
    return {Shape::Ring, x0, y0, x1, y1, rgb, w};
}

// Reusable parts of several pictures.
void Page(std::vector<Stroke>& s, float x0 = 6, float y0 = 2, float x1 = 26, float y1 = 30) {
    // Strokes are painted in list order and the last one wins, so the paper has to go in before
    // its frame and before the text on it.
    s.push_back(Fill(x0, y0, x1, y1, Paper));
    s.push_back(Frame(x0, y0, x1, y1, Ink));
}
// Lines are 4 units apart and 2 thick: y0 = 8 with n = 5 puts them at 8, 12, 16, 20 and 24. The
// caller must pick n so that they stay on the page.
void TextLines(std::vector<Stroke>& s, float x0, float y0, float x1, int n, uint32_t rgb = Grey) {
    for (int i = 0; i < n; ++i)
        s.push_back(Line(x0, y0 + 4.0f * i, x1, y0 + 4.0f * i, rgb, 2));
}
void Floppy(std::vector<Stroke>& s) {
    s.push_back(Fill(3, 3, 29, 29, Blue));
    s.push_back(Frame(3, 3, 29, 29, DarkBlue));
    s.push_back(Fill(9, 4, 23, 13, Paper));
    s.push_back(Fill(18, 6, 21, 11, DarkBlue));
    s.push_back(Fill(8, 18, 24, 29, PaperShade));
}
// x and y are the centre of the lens. The handle starts at 0.7 r on both axes, which is the rim at
// 45 degrees, and ends at 1.9 r. For (13, 13, 9) it ends near (30, 30), so a larger lens would
// push it off the grid.
void Magnifier(std::vector<Stroke>& s, float x, float y, float r) {
    s.push_back(Disc(x - r, y - r, x + r, y + r, Sky));
    s.push_back(Ring(x - r, y - r, x + r, y + r, Ink, 3));
    s.push_back(Line(x + r * 0.7f, y + r * 0.7f, x + r * 1.9f, y + r * 1.9f, Brown, 4.5f));
}
void Envelope(std::vector<Stroke>& s) {
    s.push_back(Fill(2, 8, 30, 26, Paper));
    s.push_back(Frame(2, 8, 30, 26, Ink));
    s.push_back(Line(3, 9, 16, 19, Ink, 2));
    s.push_back(Line(29, 9, 16, 19, Ink, 2));
}
// The narrow ring serves as a meridian and the line as the equator. Both come after the disc so
// that they show on it.
void Globe(std::vector<Stroke>& s) {
    s.push_back(Disc(3, 3, 29, 29, Sky));
    s.push_back(Ring(3, 3, 29, 29, DarkBlue, 2.5f));
    s.push_back(Ring(10, 3, 22, 29, DarkBlue, 2));
    s.push_back(Line(4, 16, 28, 16, DarkBlue, 2));
}
// Both strokes share the point (19, 28), where their round ends join. The mark sits at the lower
// right, so it goes last, over the main drawing.
void Tick(std::vector<Stroke>& s, uint32_t rgb) {
    s.push_back(Line(14, 22, 19, 28, rgb, 4));
    s.push_back(Line(19, 28, 30, 14, rgb, 4));
}
// The rows start at y = 3, 11 and 19, each 6 high with a gap of 2. They stop at x = 22 to leave
// room for the plus or minus that the callers draw at the right.
void Rows(std::vector<Stroke>& s) {
    for (int i = 0; i < 3; ++i) {
        float y = 3 + 8.0f * i;
        s.push_back(Fill(2, y, 22, y + 6, Paper));
        s.push_back(Frame(2, y, 22, y + 6, Steel, 1.5f));
    }
}
void Arrow(std::vector<Stroke>& s, float x0, float y0, float x1, float y1, uint32_t rgb) {
    s.push_back(Line(x0, y0, x1, y1, rgb, 3.5f));
    // The direction is scaled to length 1, so start and end must differ. Each barb then runs from
    // the tip 6 units back and 5 to one side: for (10, 10) to (28, 10) the barbs end at (22, 15)
    // and (22, 5).
    float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    dx /= len;
    dy /= len;
    s.push_back(Line(x1, y1, x1 - 6 * dx - 5 * dy, y1 - 6 * dy + 5 * dx, rgb, 3.5f));
    s.push_back(Line(x1, y1, x1 - 6 * dx + 5 * dy, y1 - 6 * dy - 5 * dx, rgb, 3.5f));
}
void Pen(std::vector<Stroke>& s) {
    // The short dark line repeats the start of the long one, and being later it shows as the tip.
    s.push_back(Line(4, 28, 20, 6, DarkBlue, 5));
    s.push_back(Line(4, 28, 7, 24, Ink, 2));
}

// Indices must be unique, because each becomes the name of its own icon group. Gaps such as 13 are
// allowed: GetIcon finds no group for them and falls back to the placeholder.
std::vector<Picture> MakePictures() {
    std::vector<Picture> all;
    // Each draw function is a lambda of its own type, hence the auto parameter. It only appends
    // strokes to the new picture's empty list, which is then moved into the result.
    auto add = [&](int index, auto draw) {
        Picture p{index, {}};
        draw(p.strokes);
        all.push_back(std::move(p));
    };
    add(0, [](auto& s) { // open
        s.push_back(Fill(2, 8, 28, 27, Brown));
        s.push_back(Fill(2, 6, 12, 9, Brown));
        s.push_back(Fill(6, 13, 31, 27, Yellow));
        s.push_back(Frame(2, 6, 28, 27, Ink, 1.5f));
    });
    add(1, [](auto& s) { // open URL
        Globe(s);
        Arrow(s, 30, 30, 20, 20, Green);
    });
    add(2, [](auto& s) { Floppy(s); }); // save
    add(3, [](auto& s) {                // save signed
        Floppy(s);
        s.push_back(Disc(17, 17, 31, 31, Red));
        s.push_back(Ring(17, 17, 31, 31, Ink, 1.5f));
    });
    // The order gives the depth: the body hides the lower end of the upper sheet, and the printed
    // sheet lies over the body.
    add(4, [](auto& s) { // print
        s.push_back(Fill(8, 2, 24, 14, Paper));
        s.push_back(Frame(8, 2, 24, 14, Ink));
        s.push_back(Fill(2, 12, 30, 24, Steel));
        s.push_back(Frame(2, 12, 30, 24, Ink));
        s.push_back(Fill(8, 20, 24, 30, Paper));
        s.push_back(Frame(8, 20, 24, 30, Ink));
    });
    add(5, [](auto& s) { // print preview
        Page(s, 3, 2, 21, 28);
        TextLines(s, 6, 7, 18, 4);
        Magnifier(s, 19, 18, 6);
    });
    add(6, [](auto& s) { Envelope(s); }); // send by mail
    add(7, [](auto& s) {                  // export to PDF
        Page(s);
        s.push_back(Fill(2, 12, 30, 22, Red));
        s.push_back(Line(6, 17, 26, 17, Paper, 2));
    });
    add(8, [](auto& s) { // undo
        s.push_back(Ring(6, 8, 28, 28, Blue, 3.5f));
        Arrow(s, 22, 10, 4, 10, Blue);
    });
    // This mirrors undo about x = 16: the ring's 6 to 28 becomes 4 to 26, and the arrow's 22 to 4
    // becomes 10 to 28. Change both together.
    add(9, [](auto& s) { // redo
        s.push_back(Ring(4, 8, 26, 28, Blue, 3.5f));
        Arrow(s, 10, 10, 28, 10, Blue);
    });
    add(10, [](auto& s) { // cut
        s.push_back(Line(10, 2, 20, 20, Steel, 3));
        s.push_back(Line(22, 2, 12, 20, Steel, 3));
        s.push_back(Ring(3, 18, 15, 30, Red, 3));
        s.push_back(Ring(17, 18, 29, 30, Red, 3));
    });
    // The second page paints its own paper, so it hides the text and frame of the first where they
    // overlap.
    add(11, [](auto& s) { // copy
        Page(s, 2, 2, 20, 24);
        TextLines(s, 5, 7, 17, 3);
        Page(s, 12, 8, 30, 30);
        TextLines(s, 15, 13, 27, 4);
    });
    add(12, [](auto& s) { // paste
        s.push_back(Fill(3, 5, 25, 30, Brown));
        s.push_back(Frame(3, 5, 25, 30, Ink, 1.5f));
        s.push_back(Fill(9, 2, 19, 8, Steel));
        Page(s, 14, 12, 30, 30);
        TextLines(s, 17, 17, 27, 3);
    });
    add(14, [](auto& s) { Magnifier(s, 13, 13, 9); }); // find
    add(15, [](auto& s) {                              // replace
        Magnifier(s, 11, 11, 7);
        Arrow(s, 18, 26, 30, 26, Green);
    });
    // The plus is centred on the lens, so its coordinates have to move with the 13, 13 passed to
    // Magnifier.
    add(20, [](auto& s) { // zoom
        Magnifier(s, 13, 13, 9);
        s.push_back(Line(8, 13, 18, 13, Ink, 2.5f));
        s.push_back(Line(13, 8, 13, 18, Ink, 2.5f));
    });
    add(21, [](auto& s) { // go to page
        Page(s, 4, 2, 22, 30);
        TextLines(s, 7, 8, 19, 5);
        Arrow(s, 14, 16, 30, 16, Green);
    });
    add(27, [](auto& s) { // clean form
        Page(s);
        TextLines(s, 9, 8, 23, 5);
        s.push_back(Line(14, 28, 28, 14, 0xF0A0B0, 7));
    });
    add(28, [](auto& s) { // clean element
        s.push_back(Fill(2, 10, 30, 22, Paper));
        s.push_back(Frame(2, 10, 30, 22, Steel));
        s.push_back(Line(5, 16, 16, 16, Grey, 2));
        s.push_back(Line(16, 28, 28, 16, 0xF0A0B0, 7));
    });
    add(29, [](auto& s) { // insert repetition section
        Rows(s);
        s.push_back(Line(19, 25, 31, 25, Green, 4));
        s.push_back(Line(25, 19, 25, 31, Green, 4));
    });
    add(30, [](auto& s) { // remove repetition section
        Rows(s);
        s.push_back(Line(19, 25, 31, 25, Red, 4));
    });
    add(31, [](auto& s) { // save data to
        Floppy(s);
        TextLines(s, 10, 21, 22, 2, Ink);
    });
    add(32, [](auto& s) { // send data by mail
        Envelope(s);
        s.push_back(Fill(18, 18, 30, 30, Green));
        TextLines(s, 20, 22, 28, 2, Paper);
    });
    add(33, [](auto& s) { // save signed: on
        Pen(s);
        Tick(s, Green);
    });
    add(34, [](auto& s) { // save signed: off
        Pen(s);
        s.push_back(Line(16, 18, 28, 30, Grey, 3.5f));
        s.push_back(Line(28, 18, 16, 30, Grey, 3.5f));
    });
    add(35, [](auto& s) { // send data to web
        Globe(s);
        Arrow(s, 4, 28, 16, 16, Green);
    });
    add(36, [](auto& s) { // send SOAP data
        Globe(s);
        s.push_back(Fill(16, 18, 31, 31, Paper));
        s.push_back(Frame(16, 18, 31, 31, Ink, 1.5f));
        s.push_back(Line(19, 22, 22, 25, Blue, 2));
        s.push_back(Line(22, 25, 19, 28, Blue, 2));
        s.push_back(Line(28, 22, 25, 25, Blue, 2));
        s.push_back(Line(25, 25, 28, 28, Blue, 2));
    });
    add(37, [](auto& s) { // re-count
        s.push_back(Fill(5, 2, 27, 30, Steel));
        s.push_back(Frame(5, 2, 27, 30, Ink, 1.5f));
        // The display takes the top of the case, and the keys below it are 4 x 3 units, with
        // columns from x = 8, 14 and 20 and rows from y = 14, 19 and 24.
        s.push_back(Fill(8, 5, 24, 11, 0xC8E8C0));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s.push_back(Fill(8.0f + 6 * c, 14.0f + 5 * r, 12.0f + 6 * c, 17.0f + 5 * r, Paper));
    });
    add(38, [](auto& s) { // check form
        Page(s, 2, 2, 22, 30);
        TextLines(s, 5, 8, 19, 5);
        Tick(s, Green);
    });
    return all;
}

// Tests one point in grid units, not pixels. Edges count as covered.
bool Covers(const Stroke& s, float x, float y) {
    switch (s.shape) {
    case Shape::Fill:
        return x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1;
    case Shape::Frame: {
        bool outer = x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1;
        // The inner test is strict, so the inner edge still belongs to the border. A width of half
        // a side or more leaves no inside, and the frame becomes solid.
        bool inner =
            x > s.x0 + s.width && x < s.x1 - s.width && y > s.y0 + s.width && y < s.y1 - s.width;
        return outer && !inner;
    }
    case Shape::Line: {
        float dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
        // t is the place on the segment nearest to the point, 0 at the start and 1 at the end.
        // Clamping it gives the line round ends, and a line of zero length becomes a dot instead
        // of dividing by zero.
        float t =
            len2 > 0 ? std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / len2, 0.0f, 1.0f) : 0.0f;
        float px = s.x0 + t * dx - x, py = s.y0 + t * dy - y;
        // Comparing squares saves the root: a width of 2 covers points up to a distance of 1.
        return px * px + py * py <= s.width * s.width / 4;
    }
    case Shape::Disc:
    case Shape::Ring: {
        float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        float rx = (s.x1 - s.x0) / 2, ry = (s.y1 - s.y0) / 2;
        // Scaling by the radii turns the ellipse into a unit circle. A radius of zero or less
        // holds no point, so a ring whose width uses up a radius is drawn as a full disc.
        auto inside = [&](float ax, float ay) {
            if (ax <= 0 || ay <= 0) return false;
            float u = (x - cx) / ax, v = (y - cy) / ay;
            return u * u + v * v <= 1;
        };
        if (s.shape == Shape::Disc) return inside(rx, ry);
        return inside(rx, ry) && !inside(rx - s.width, ry - s.width);
    }
    }
    return false;
}

} // namespace

// The list is built on the first call and kept, so references to it stay valid while the library
// is loaded.
const std::vector<Picture>& CommandPictures() {
    static const std::vector<Picture> pictures = MakePictures();
    return pictures;
}

// The index -1 is never turned into a name, as the group is registered as "_NULL". The second fill
// must follow the ring: it blanks the lower left quarter, which leaves the hook of the question
// mark.
const Picture& PlaceholderPicture() {
    // A dashed square with a question mark.
    static const Picture placeholder{-1,
                                     {Fill(3, 3, 29, 29, Paper), Frame(3, 3, 29, 29, Grey, 2.5f),
                                      Ring(10, 6, 22, 18, Red, 3.5f), Fill(8, 12, 16, 18, Paper),
                                      Line(16, 18, 16, 22, Red, 3.5f), Disc(14, 24, 18, 28, Red)}};
    return placeholder;
}

// Each pixel is tested at 4 x 4 points; the share that is covered gives the alpha, and the covered
// points give the colour. The size must be positive.
std::vector<uint32_t> DrawPicture(const Picture& picture, int size) {
    constexpr int Samples = 4;
    std::vector<uint32_t> out(static_cast<size_t>(size) * size);
    // Grid units per pixel: 1 at 32 pixels, 2 at 16.
    float unit = 32.0f / static_cast<float>(size);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            int covered = 0;
            unsigned r = 0, g = 0, b = 0;
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx) {
                    // The half step puts samples in the middle of their cells: at 16 pixels, pixel
                    // 0 is sampled at 0.25, 0.75, 1.25 and 1.75 units.
                    float x = (px + (sx + 0.5f) / Samples) * unit;
                    float y = (py + (sy + 0.5f) / Samples) * unit;
                    // The last shape that covers the point is on top.
                    for (auto it = picture.strokes.rbegin(); it != picture.strokes.rend(); ++it)
                        if (Covers(*it, x, y)) {
                            // Only covered points are summed, so edge pixels keep the shape's
                            // colour rather than darkening towards black.
                            ++covered;
                            r += (it->rgb >> 16) & 0xFF;
                            g += (it->rgb >> 8) & 0xFF;
                            b += it->rgb & 0xFF;
                            break;
                        }
                }
            // An untouched pixel stays 0, fully transparent. The divisions below also rely on
            // covered not being 0.
            if (!covered) continue;
            // 16 points give 255, 9 give 143 and 8 give 127, so ReduceColours, which cuts at 128,
            // keeps a pixel only when more than half of it is covered.
            uint32_t a = static_cast<uint32_t>(covered * 255 / (Samples * Samples));
            out[static_cast<size_t>(py) * size + px] =
                a << 24 | (r / covered) << 16 | (g / covered) << 8 | (b / covered);
        }
    return out;
}

// The input is the output of DrawPicture, with colours not multiplied by alpha. Any bits below 8
// selects the sixteen colours.
std::vector<uint32_t> ReduceColours(const std::vector<uint32_t>& argb, int bits) {
    // 4 bits: the sixteen standard colours; 8 bits: a 6 x 6 x 6 colour cube.
    static const std::array<uint32_t, 16> standard = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<uint32_t> out(argb.size());
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t p = argb[i];
        // The skipped pixel keeps the 0 that out was filled with.
        if ((p >> 24) < 128) continue; // transparent
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        uint32_t rgb = 0;
        if (bits >= 8) {
            // Rounds a channel to the nearest of 0, 51, 102, 153, 204 and 255. For 128, (640 +
            // 127) / 255 is 3 in whole numbers, which gives 153.
            auto level = [](int c) { return static_cast<uint32_t>((c * 5 + 127) / 255 * 51); };
            rgb = level(r) << 16 | level(g) << 8 | level(b);
        } else {
            // -1 means no colour has been tried yet, since a squared distance is never negative.
            long best = -1;
            for (uint32_t c : standard) {
                long dr = r - static_cast<int>((c >> 16) & 0xFF),
                     dg = g - static_cast<int>((c >> 8) & 0xFF),
                     db = b - static_cast<int>(c & 0xFF);
                long d = dr * dr + dg * dg + db * db;
                // On a tie the earlier colour stays. Grey 0x909090 is 768 away from 0x808080 and
                // 6912 from 0xC0C0C0, so it becomes 0x808080.
                if (best < 0 || d < best) {
                    best = d;
                    rgb = c;
                }
            }
        }
        // Whatever passed the cut is made fully opaque, as the reduced images know no partial
        // alpha.
        out[i] = 0xFF000000u | rgb;
    }
    return out;
}

} // namespace iconbank
