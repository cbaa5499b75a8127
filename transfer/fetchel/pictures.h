// The pictures of Fetchel's dialogs, drawn for this library: the logo's two strips of ten
// frames (bitmaps 500 and 501, magenta transparent) and the icons of the progress dialogs.
#pragma once

namespace fetchel {

constexpr int kFrameWidth = 196;
constexpr int kFrameHeight = 40;
constexpr int kFramesPerStrip = 10;

constexpr int kStoreIcon = 103; // the Moorbox store: a filing box
constexpr int kWebIcon = 104;   // the web: a globe
constexpr int kPageIcon = 106;  // the page's files: a folder

} // namespace fetchel
