// The paper sizes of the device mode's paper codes (DMPAPER_*), shared by printer contexts, the
// spooler's device modes and the print and page-setup dialogs.
#include "platform/win32/paper_internal.h"

#include <cmath>

namespace platform::gdi {

namespace {

// Sizes stay in twips (1440 to the inch) because the table holds them as whole numbers; PaperSizes
// converts them to millimetres once. Several codes share one sheet, so the order of the rows
// decides which code a search by size answers.
struct Entry {
    short code;
    int width, height; // twips, as the code names the sheet
};

// The sheets, in twips. Each dimension is an inch size when it is a whole number of thousandths
// of an inch, else a metric size rounded to the tenth of a millimetre.
constexpr Entry kSheets[] = {
    {1, 12240, 15840},   {2, 12240, 15840},   {3, 15840, 24480},   {4, 24480, 15840},
    {5, 12240, 20160},   {6, 7920, 12240},    {7, 10440, 15120},   {8, 16837, 23811},
    {9, 11905, 16837},   {10, 11905, 16837},  {11, 8390, 11905},   {12, 14173, 20069},
    {13, 10318, 14570},  {14, 12240, 18720},  {15, 12188, 15590},  {16, 14400, 20160},
    {17, 15840, 24480},  {18, 12240, 15840},  {19, 5508, 12707},   {20, 5940, 13680},
    {21, 6480, 14940},   {22, 6840, 15840},   {23, 7200, 16560},   {27, 6236, 12472},
    {28, 9184, 12982},   {29, 18368, 25965},  {30, 12982, 18368},  {31, 6462, 9184},
    {32, 6462, 12982},   {33, 14173, 20012},  {34, 9977, 14173},   {35, 9977, 7086},
    {36, 6236, 13039},   {37, 5580, 10800},   {38, 5220, 9360},    {39, 21348, 15840},
    {40, 12240, 17280},  {41, 12240, 18720},  {42, 14173, 20012},  {43, 5669, 8390},
    {44, 12960, 15840},  {45, 14400, 15840},  {46, 21600, 15840},  {47, 12472, 12472},
    {50, 14040, 17280},  {51, 14040, 21600},  {52, 16833, 25920},  {53, 13348, 18273},
    {54, 12600, 15840},  {55, 11905, 16837},  {56, 14040, 17280},  {57, 12869, 20182},
    {58, 17291, 27609},  {59, 12240, 18273},  {60, 11905, 18708},  {61, 8390, 11905},
    {62, 10318, 14570},  {63, 18255, 25228},  {64, 9864, 13322},   {65, 11395, 15647},
    {66, 23811, 33675},  {67, 16837, 23811},  {68, 18255, 25228},  {69, 11338, 8390},
    {70, 5952, 8390},    {75, 15840, 12240},  {76, 23811, 16837},  {77, 16837, 11905},
    {78, 11905, 8390},   {79, 20636, 14570},  {80, 14570, 10318},  {81, 8390, 5669},
    {82, 8390, 11338},   {83, 8390, 5952},    {88, 7256, 10318},   {89, 10318, 7256},
    {90, 17280, 15840},  {93, 8277, 12188},   {94, 5499, 8560},    {95, 5499, 8560},
    {96, 5782, 9354},    {97, 5782, 9977},    {98, 7086, 9977},    {99, 6236, 11792},
    {100, 6236, 12472},  {101, 6803, 13039},  {102, 9070, 13039},  {103, 6803, 17518},
    {104, 12982, 18368}, {105, 18368, 25965}, {109, 9354, 5782},   {110, 9977, 5782},
    {111, 9977, 7086},   {112, 11792, 6236},  {113, 12472, 6236},  {114, 13039, 6803},
    {115, 13039, 9070},  {116, 17518, 6803},  {117, 18368, 12982}, {118, 25965, 18368}};

double ToMillimetres(int twips) {
    if ((twips * 1000) % 1440 == 0) return twips / 1440.0 * 25.4;
    return std::round(twips * 254.0 / 1440.0) / 10.0;
}

} // namespace

// Built on the first call and never changed afterwards, so pointers into it, such as those
// FindPaper hands out, stay valid for the rest of the run.
const std::vector<PaperSize>& PaperSizes() {
    static const std::vector<PaperSize> sizes = [] {
        std::vector<PaperSize> out;
        for (const Entry& e : kSheets)
            out.push_back({e.code, ToMillimetres(e.width), ToMillimetres(e.height)});
        return out;
    }();
    return sizes;
}

// A search rather than an index, because the codes have gaps (23 is followed by 27).
const PaperSize* FindPaper(short code) {
    for (const PaperSize& p : PaperSizes())
        if (p.code == code) return &p;
    return nullptr;
}

// The tolerance absorbs rounding by callers: 11906 x 16838 is one twip off on each side and
// answers 9, which stands before 10 and 55 with the same sheet. The sides are not swapped, so
// 15840 x 12240 answers 75, not 1.
short PaperCodeForTwips(int width, int height) {
    for (const Entry& e : kSheets)
        if (std::abs(e.width - width) < 10 && std::abs(e.height - height) < 10) return e.code;
    return 0;
}

// Compares with the converted sizes, so 210 x 297 answers 9. A side that is off by exactly 0.5 mm
// no longer matches.
short PaperCodeForSize(double widthMm, double heightMm) {
    for (const PaperSize& p : PaperSizes())
        if (std::abs(p.widthMm - widthMm) < 0.5 && std::abs(p.heightMm - heightMm) < 0.5)
            return p.code;
    return 0;
}

} // namespace platform::gdi

short PlatformPaperCodeFromTwips(int width, int height) {
    return platform::gdi::PaperCodeForTwips(width, height);
}
