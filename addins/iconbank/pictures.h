// The command pictures of the toolbars, described as shapes on a 32 x 32 grid and drawn
// into the icon images when the library is loaded.
#pragma once

#include <cstdint>
#include <vector>

namespace iconbank {

enum class Shape : uint8_t { Fill, Frame, Line, Disc, Ring };

// One shape: a rectangle (or the ellipse inside it, or a line from corner to corner) in grid
// units, with its colour 0xRRGGBB and, for lines and frames, its width.
struct Stroke {
    Shape shape;
    float x0, y0, x1, y1;
    uint32_t rgb;
    float width;
};

struct Picture {
    int index; // the image index of the command
    std::vector<Stroke> strokes;
};

// Every command picture, by image index.
const std::vector<Picture>& CommandPictures();
// The placeholder shown for numbers without a picture.
const Picture& PlaceholderPicture();

// Draws a picture at size x size pixels, 0xAARRGGBB, antialiased.
std::vector<uint32_t> DrawPicture(const Picture& picture, int size);
// Reduces an image to the colours of a fixed palette (bits 4 or 8) with on/off transparency.
std::vector<uint32_t> ReduceColours(const std::vector<uint32_t>& argb, int bits);

} // namespace iconbank
