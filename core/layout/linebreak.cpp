/*
 * Lays out one line at a time. DOC::LayOutLine makes a LINE at the current item and installs a
 * LineContext of its own; LINE::Fill then calls SEGMENT::Fill, which makes runs and has RUN::Fill
 * put text or an object into each until the interval is full, a linefeed comes or the items end.
 * The runs share the pen position, the tallest run and the text buffers through the LineContext,
 * and the item, the cursor and y through the FormatState. Result codes travel back up the same
 * path, and a line whose code is not one of those LayOutLine keeps is taken out again and the
 * saved state restored.
 */
#include "core/layout/linebreak.h"

#include "core/document/doc.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/doclayout.h"
#include "core/layout/fielditems.h"
#include "core/layout/imageitems.h"
#include "core/layout/pagination.h"
#include "core/layout/tables.h"

#include <algorithm>
#include <cstring>

namespace {

// Bounds every computed height is kept in, so that no sum of them can wrap.
constexpr int32_t kMaxExtent = 1 << 24;

// Takes 64 bits so that a product or sum is formed in full before it is narrowed: a negative value
// becomes 0 and anything above 16777216 becomes 16777216.
int32_t Clamp(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, 0, kMaxExtent));
}

// Valid only while LayOutLine has its context installed, since the pointer leads to a local
// variable there; the reference must not be kept beyond the line.
LineContext& Context(DOC* doc) {
    return *LayoutOf(doc).lineContext;
}

FormatState& State(DOC* doc) {
    return *doc->formatStack;
}

// The item's font, selected for measuring: its height and ascent; at a percentage of its
// size for the small capitals of lower-case letters.
void SelectItemFont(DOC* doc, CHAROVERIDE* item, int32_t& height, int32_t& ascent,
                    int32_t percent = 100) {
    FontSpec spec;
    CHELEMENT* owner = item != nullptr ? item->OwnerElement() : nullptr;
    if (owner != nullptr) {
        owner->FontSpec(spec, doc);
    } else {
        CharProps defaults;
        defaults.SetDefaults();
        defaults.ToFontSpec(spec);
    }
    // Integer division rounds down, so size 10 at 75 percent becomes 7; the lower bound of 1 keeps
    // a tiny font from reaching size 0.
    if (percent != 100) spec.size = decltype(spec.size)(std::max(1, spec.size * percent / 100));
    int32_t overhang = 0;
    MeasurerOf(doc).SelectFont(doc, spec, height, ascent, overhang);
    // The height is bounded first because it is the upper bound for the ascent, and std::clamp
    // needs an upper bound that is not below the lower one.
    height = Clamp(height);
    ascent = std::clamp(ascent, 0, height);
}

// An unset property reads as 0, so callers cannot tell it from one that is set to 0.
int32_t ItemCharValue(DOC* doc, CHAROVERIDE* item, int n) {
    CharProps format;
    ItemCharFormat(item, doc, format);
    return format.IsSet(n) ? format.Get(n) : 0;
}

// A character counts as lower case when mapping it to upper case changes it. Digits, punctuation
// and capitals therefore fall together in the other group when small capitals are split into runs.
bool IsLowerCaseLetter(WCHAR ch) {
    WCHAR upper = ch;
    LCMapStringW(0x400, LCMAP_UPPERCASE, &ch, 1, &upper, 1);
    return upper != ch;
}

// 0xB7 and 0x2022 are the marks that RUN::Fill writes over a space and a 0xA0 when formatting
// marks are shown. The break search runs on the marked text, so without them here a line would
// break elsewhere once the marks are on.
bool IsSpace(WCHAR ch) {
    return ch == u' ' || ch == 0xA0 || ch == 0xB7 || ch == 0x2022;
}

// The text as shown: case transforms and stars.
void TransformText(DOC* doc, CHAROVERIDE* item, WCHAR* chars, int count) {
    // Every transform writes back into the same buffer and keeps the count, so that offsets into
    // the shown text still match offsets into the item. It must run before measuring, as the
    // widths belong to the changed characters.
    const int32_t transform = ItemCharValue(doc, item, kCharCase);
    if (transform == 1 || transform == 2 || transform == kCaseSmallCaps) {
        int32_t language = ItemCharValue(doc, item, kCharLanguage);
        if (language == 0) language = 1024;
        const LCID locale = LCID(language) | 0x400;
        std::u16string copy(chars, size_t(count));
        LCMapStringW(locale, transform == 1 ? LCMAP_LOWERCASE : LCMAP_UPPERCASE, copy.c_str(),
                     count, chars, count);
    } else if (transform == 3) {
        std::fill_n(chars, count, u'*');
    } else if (transform == 4 && count > 0) {
        int32_t language = ItemCharValue(doc, item, kCharLanguage);
        if (language == 0) language = 1024;
        WCHAR first[2] = {chars[0], 0};
        LCMapStringW(LCID(language) | 0x400, LCMAP_UPPERCASE, first, 1, chars, 1);
    }
}

} // namespace

// The low 16 bits hold the absolute height and the high 16 bits the percentage: 0x00780000 gives
// absolute 0 and 120 percent. The value is shifted as unsigned so that a set top bit does not make
// the percentage negative.
LineHeight LineHeight::Unpack(int32_t value) {
    LineHeight lh;
    lh.absolute = int32_t(uint32_t(value) & 0xFFFF);
    lh.percent = int32_t(uint32_t(value) >> 16);
    return lh;
}

// The absolute height acts as a minimum: a lower run is stretched to it in the proportion of its
// ascent, and only a run at least that high uses the percentage. With height 200, ascent 150 and
// absolute 300 the result is 225; with absolute 0 and 120 percent it is 180.
int32_t LineHeight::Ascent(const RUN* t) const {
    const int32_t h = t->height, a = t->ascent;
    if (h <= 0) return Clamp(absolute); // no height: the absolute height stands above
    if (h < absolute) {
        const float ratio = float(a) / float(h);
        return Clamp(int64_t(float(absolute) * ratio));
    }
    return Clamp(int64_t(a) * percent / 100);
}

// The counterpart of Ascent, choosing its case by the same tests so that the two add up to the
// line height. For height 200 and ascent 150 it gives 75 with absolute 300, or 60 at 120 percent.
// A run without height gives 0, as Ascent has then taken the whole absolute height.
int32_t LineHeight::Descent(const RUN* t) const {
    const int32_t h = t->height, a = t->ascent;
    if (h <= 0) return 0;
    if (h < absolute) {
        const float ratio = float(a) / float(h);
        return Clamp(int64_t((1.0f - ratio) * float(absolute)));
    }
    return Clamp(int64_t(h - a) * percent / 100);
}

SIZE ObjectSize(DOC* doc, CHAROVERIDE* item) {
    if (item == nullptr) return SIZE{0, 0};
    if (item->TestFlags(kItemBarcode)) { // its own picture's size
        auto* barcode = static_cast<CHBARCODE*>(item);
        return SIZE{barcode->Width(doc), barcode->Height(doc)};
    }
    if (item->IsImageItem()) {
        CharProps format;
        ItemCharFormat(item, doc, format);
        const int32_t givenW =
            format.IsSet(kCharContentWidth) ? std::max(0, format.Get(kCharContentWidth)) : 0;
        const int32_t givenH =
            format.IsSet(kCharContentHeight) ? std::max(0, format.Get(kCharContentHeight)) : 0;
        // A picture loads on first use (the placeholder while it is missing or on its way).
        int32_t pixelW = 0, pixelH = 0;
        if (item->IsImageItem()) {
            auto* image = static_cast<CHIMAGE*>(item);
            // The result is not looked at: a picture that gave no size leaves both pixel values at
            // 0, which the cases below handle.
            image->Load(doc);
            pixelW = image->PixelWidth();
            pixelH = image->PixelHeight();
        }
        // Given sizes win over the picture's own. With only one given, the other follows the
        // picture's proportions: a width of 1000 for a picture of 200 x 100 pixels gives a height
        // of 500. If the proportions are unknown the other side is 0.
        if (givenW > 0 && givenH > 0) return SIZE{givenW, givenH};
        const bool ratioKnown = pixelW > 0 && pixelH > 0;
        const double ratio = ratioKnown ? double(pixelW) / double(pixelH) : 0.0;
        if (givenH > 0) return SIZE{ratioKnown ? Clamp(int64_t(givenH * ratio)) : 0, givenH};
        if (givenW > 0) return SIZE{givenW, ratioKnown ? Clamp(int64_t(givenW / ratio)) : 0};
        // Pixels become layout units at 15 each, so the 48 x 48 placeholder measures 720 x 720.
        return SIZE{Clamp(int64_t(pixelW) * 15), Clamp(int64_t(pixelH) * 15)};
    }
    return SIZE{0, 0};
}

// Fills this run from the current item, starting at the cursor's offset and at c.x, and moves both
// on. kFillItemEnd tells SEGMENT::Fill to advance to the next item, kFillNextItem that the same
// item goes on in another run of this line; other results end the segment.
int RUN::Fill(DOC* doc) {
    FormatState& s = State(doc);
    LineContext& c = Context(doc);
    CHAROVERIDE* item = s.currentItem;
    const int32_t limit = c.intervals[c.segmentIndex].right;
    int32_t x = c.x;
    const int32_t total = std::max(0, item->DisplayLength(doc));
    // An offset beyond the item's present text is pulled back to its end, which gives an empty run
    // instead of a read past the text.
    if (s.cursor.offset > total) s.cursor.offset = total;
    const int32_t offset = std::max(0, s.cursor.offset);
    // This local is what remains of the item, while the member of the same name is what the run
    // really takes; the member stays 0 for objects and for runs that get no text.
    int32_t length = total - offset;
    start = offset;
    this->length = 0;
    left = x;
    const bool boundary = item->IsElementBoundary();
    const bool tagRun = boundary && item->TestFlags(kItemShowTags);
    int32_t fontHeight = 0, fontAscent = 0;
    SelectItemFont(doc, item, fontHeight, fontAscent);
    if (ItemCharValue(doc, item, kCharFieldKind) != 0 && !boundary) SetFlags(kBoxFieldContent);

    int result = kFillItemEnd;
    bool object = false, overflowedObject = false;
    if (item->TestFlags(kItemLeader | kItemImage | kItemBarcode)) {
        object = true;
        RECT content{};
        if (s.block) s.block->ContentRect(doc, content);
        if (item->TestFlags(kItemLeader)) {
            height = fontHeight;
            ascent = fontAscent;
            const int32_t packed = ItemCharValue(doc, item, kCharLeaderOptimum);
            // Bit 0 of the packed value chooses between a percentage of the content width and a
            // plain length, and the value itself starts at bit 2. So 201 means 50 percent, 4000 in
            // a block 8000 wide, and 800 means a length of 200.
            int32_t len = (packed & 1)
                              ? int32_t(int64_t(packed >> 2) * (content.right - content.left) / 100)
                              : (packed >> 2);
            len = std::max(0, len);
            const int32_t alignment = item->Class() == ItemClass::Leader
                                          ? static_cast<CHLEADER*>(item)->Alignment(doc)
                                          : 0;
            // With alignment 1 or 2 the length is a position, counted from the left of the block's
            // or the page's content, and not a width added to the pen.
            if (alignment == 1) {
                x = content.left + len;
            } else if (alignment == 2) {
                RECT page{};
                if (PAGE* p = s.block ? s.block->OwningPage() : nullptr) p->ContentRect(doc, page);
                x = page.left + len;
            } else if (len == 0) {
                x = std::max(x, limit); // a leader of no length fills the rest of the line
            } else {
                x += len;
            }
        } else {
            SIZE size = ObjectSize(doc, item);
            const int32_t room = std::max<int32_t>(0, content.right - content.left);
            // An object wider than the block's content is shrunk in proportion: 4000 x 2000 in a
            // room of 3000 becomes 3000 x 1500.
            if (size.cx > room && size.cx > 0) {
                const double ratio = size.cy > 0 ? double(size.cx) / double(size.cy) : 0.0;
                size.cx = room;
                size.cy = ratio > 0 ? Clamp(int64_t(room / ratio)) : 0;
            }
            // An object stands on the baseline with its whole height, so LineHeight::Descent gives
            // 0 for it.
            height = ascent = size.cy;
            x += size.cx;
        }
        // Leaves before c.x, s.lastRun and c.tallest are touched, so the object adds nothing to
        // this line's height and the next line starts with the same item. The line's own first run
        // is exempt, as there is nothing before it to break after.
        if (x > limit && this != static_cast<RUN*>(s.line)) return kFillSegmentFull;
        SetFlags(item->TestFlags(kItemLeader) ? kBoxLeader : kBoxObject);
        // An object too wide even at the start of a line is kept, with the pen held at the limit.
        // Otherwise the check near the end would report a full segment, SEGMENT::Fill would not
        // advance, and the next line would meet the same object at the same offset.
        if (x > limit && left == c.intervals[c.segmentIndex].left) {
            x = limit;
            overflowedObject = true;
        }
    } else {
        height = fontHeight;
        ascent = fontAscent;
    }
    if (s.flags & kStateFirstLine) SetFlags(kBoxFirstLine);
    if (boundary || item->Class() == ItemClass::Attribute || item->TestFlags(kItemLeader) ||
        (item->IsTextItem() && (static_cast<CHTEXT*>(item)->RunFlags() & kRunSubstitute)))
        SetFlags(kBoxShowsSubstitute);

    bool capped = false;
    if (!object && length > 0) {
        const WCHAR* all = item->DisplayText(doc);
        const WCHAR* t = all != nullptr ? all + offset : nullptr;
        int32_t take = t != nullptr ? length : 0;
        // A linefeed is left unread by the line it ends and skipped by the next one. In "ab\ncd"
        // the first run takes two characters and stops at offset 2; the next starts there, moves
        // its start to 3 and takes "cd". Two linefeeds in a row give an empty run, and so an empty
        // line.
        if (take > 0 && t[0] == u'\n') {
            start += 1;
            SetFlags(kBoxStartsWithLinefeed);
            ++t;
            --take;
            if (take > 0 && t[0] == u'\n') {
                take = 0;
                result = kFillLinefeed;
            } else if (const WCHAR* lf = std::char_traits<WCHAR>::find(
                           t, size_t(std::min(take, kMeasureChunk)), u'\n')) {
                take = int32_t(lf - t);
                result = kFillLinefeed;
            }
        } else if (take > 1) {
            if (const WCHAR* lf = std::char_traits<WCHAR>::find(
                    t + 1, size_t(std::min(take, kMeasureChunk) - 1), u'\n')) {
                take = int32_t(lf - t);
                result = kFillLinefeed;
            }
        }
        // Only a part of the item is taken now. The capped flag later turns kFillItemEnd into
        // kFillNextItem, so that the rest follows in a new run and is not skipped by advancing the
        // item.
        if (take > kMeasureChunk) {
            take = kMeasureChunk;
            capped = true;
        }
        if (take > 0 && !tagRun && ItemCharValue(doc, item, kCharCase) == kCaseSmallCaps) {
            // Small capitals: a run of lower-case letters, in capitals of a smaller size, or
            // a run of the rest at the font's size; the next run goes on with the other.
            const bool lower = IsLowerCaseLetter(t[0]);
            int same = 1;
            while (same < take && IsLowerCaseLetter(t[same]) == lower)
                ++same;
            // "Abc" gives a run "A" and then a run "bc". A linefeed found earlier lies beyond the
            // shortened run, so the result goes back to kFillItemEnd and the run that reaches the
            // linefeed reports it.
            if (same < take) {
                take = same;
                capped = true;
                result = kFillItemEnd;
            }
            if (lower) {
                SelectItemFont(doc, item, fontHeight, fontAscent, kSmallCapsPercent);
                height = fontHeight;
                ascent = fontAscent;
            }
        }
        if (take > 0) {
            std::copy_n(t, take, c.chars);
            TransformText(doc, item, c.chars, take);
            if (c.formattingMarks) {
                for (int i = 0; i < take; ++i) {
                    if (c.chars[i] == u' ')
                        c.chars[i] = 0xB7;
                    else if (c.chars[i] == 0xA0)
                        c.chars[i] = 0x2022;
                }
            }
            MEASURER& m = MeasurerOf(doc);
            int fit = 0;
            if (x > limit || take == 1) {
                m.Measure(doc, c.chars, 1, -1, c.widths);
                fit = 1;
            } else if (tagRun) {
                fit = m.Measure(doc, c.chars, take, -1, c.widths);
            } else {
                // Measured in growing pieces, so that a line costs what it holds, not
                // what is left of the item.
                int measured = 0;
                int64_t used = 0;
                const int32_t extent = limit - x;
                fit = 0;
                while (measured < take) {
                    // The pieces run 64, 64, 128, 256 and so on, each as long as all before it
                    // once past the first. Measuring stops in the piece where the used width first
                    // exceeds the room.
                    const int piece = std::min(take - measured, std::max(64, measured));
                    m.Measure(doc, c.chars + measured, piece, -1, c.widths + measured);
                    int k = measured;
                    while (k < measured + piece && used + c.widths[k] <= extent)
                        used += c.widths[k++];
                    measured += piece;
                    fit = k;
                    if (k < measured) {
                        // The rest of the piece's spaces may hang: measure a little beyond.
                        if (measured < take && IsSpace(c.chars[measured - 1])) {
                            // The break search below walks on over spaces that follow the limit
                            // and adds their widths, so these must have been measured when the
                            // piece ends in a space.
                            const int more = std::min(take - measured, 64);
                            m.Measure(doc, c.chars + measured, more, -1, c.widths + measured);
                            measured += more;
                        }
                        break;
                    }
                }
                // Characters beyond the measured ones have no widths yet and must not be reached
                // below. The fit is still smaller than the cut count whenever the loop stopped
                // early, so the run is not mistaken for one that fits.
                take = std::min(take, measured);
            }
            if (fit > take) fit = 1;
            // Without this, a first character wider than the interval would leave the cursor where
            // it is, and each following line would start at the same character.
            if (fit == 0 && this == static_cast<RUN*>(s.line))
                fit = 1; // a line holds one character at least
            int32_t shown = take;
            if (tagRun) {
                // The padding of a tag goes into its outer characters' widths. At height 240 a
                // start tag gets 200 before and 120 behind, an end tag 120 on both sides.
                c.widths[0] += height / 2 + (item->IsElementEnd() ? 0 : height / 3);
                c.widths[take - 1] += height / 2;
            } else if (fit >= take) {
                if (take == 1 && (flags & kBoxFieldContent) &&
                    (c.chars[0] == u' ' || c.chars[0] == 0xA0))
                    c.widths[0] = fontHeight;
            } else {
                // The text stops before its end, so a linefeed found further on or a capped rest
                // no longer matters here: the next line takes it up from the cursor.
                result = kFillSegmentFull;
                capped = false;
                int brk = fit;
                // A word that ends exactly at the limit fits: the spaces after it hang.
                const bool endsAtSpace =
                    fit > 0 && (IsSpace(c.chars[fit - 1]) || IsSpace(c.chars[fit]));
                // With 12 characters of "hello big world" fitting, the search goes back from "wo"
                // to the space at index 9 and the run shows 10. With 9 fitting, the space right
                // after "big" lets the word stay, and the run shows 10 as well. Where no space is
                // found at index 1 or later, the text is cut at the fit.
                if (fit > 0 && !endsAtSpace) {
                    int space = fit - 1;
                    while (space >= 1 && !IsSpace(c.chars[space]))
                        --space;
                    if (space >= 1) brk = space + 1;
                } else if (fit > 0) {
                    while (brk < take && IsSpace(c.chars[brk]))
                        ++brk;
                }
                shown = brk;
            }
            int64_t sum = 0;
            for (int i = 0; i < shown; ++i)
                sum += c.widths[i];
            width = Clamp(sum);
            this->length = int16_t(shown);
            x = left + width;
            // A boundary item's text that overruns the limit is not left hanging: the run is
            // emptied and the cursor stays at its start, so that the next line shows it whole. The
            // first run of a line keeps it, as moving it on would gain nothing.
            if (fit >= take && !tagRun && boundary && x > limit &&
                this != static_cast<RUN*>(s.line)) {
                width = 0;
                this->length = 0;
                x = limit;
                result = kFillSegmentFull;
            }
            StoreText(doc, c.widths, c.chars);
        }
    }
    if (this->length == 0) width = object ? std::max(0, x - left) : 0;
    // While the tallest run has no width, any new run replaces it whatever its height, so a line
    // without visible content takes its height from its last run. Once a run with width is there,
    // only a higher one with width takes over.
    if (c.tallest == nullptr || c.tallest->width == 0 ||
        (height > c.tallest->height && width > 0 && !overflowedObject))
        c.tallest = this;
    SetAlignment(DWORD(s.TextAlign()));
    c.x = x;
    if (x > limit) result = kFillSegmentFull;
    // Read before s.lastRun is overwritten, as the test below needs the item of the run before
    // this one.
    CHAROVERIDE* lastShown = s.lastRun != nullptr ? s.lastRun->Item() : nullptr;
    s.lastRun = this;
    // Counts from start, which already lies behind a skipped linefeed, so that the linefeed is not
    // read again.
    s.cursor.offset = start + this->length;
    if (capped && result == kFillItemEnd) result = kFillNextItem;
    // The item is tied to the box where its text begins, so this happens only at offset 0 and not
    // when the run before, or the last run of the previous line, already belongs to it. That
    // earlier run is tested for being live before its item is read.
    if (offset == 0) {
        const bool sameAsPrevLine = IsLine() && s.prevLineLastRun != nullptr &&
                                    BoxIsLive(s.prevLineLastRun) &&
                                    s.prevLineLastRun->Item() == item;
        if (!sameAsPrevLine && lastShown != item) {
            item->SetBox(doc, this);
            shownIdentity = ItemIdentity(doc, item);
            // Items before this one that show nothing have no run to point to, so they share this
            // box. The walk goes back until it meets an item with text or one without either flag;
            // the first of the chain is still included.
            for (CHAROVERIDE* before = item->Prev(); before != nullptr; before = before->Prev()) {
                if (before->DisplayLength(doc) != 0) break;
                if (!before->TestFlags(kItemBlockLevel | kItemFirstOfChain)) break;
                before->SetBox(doc, this);
                if (before->TestFlags(kItemFirstOfChain)) break;
            }
        }
    }
    return result;
}

// A segment is its own first run, so it fills itself first and makes further runs only as items or
// parts of items follow. AdvanceItem gives 0 while the line may go on; any other code ends the
// segment and becomes its result.
int SEGMENT::Fill(DOC* doc) {
    FormatState& s = State(doc);
    LineContext& c = Context(doc);
    SetAlignment(DWORD(s.TextAlign()));
    RUN* run = this;
    // The qualified call is needed: a plain Fill on this object could end up in SEGMENT::Fill or
    // LINE::Fill again.
    int result = run->RUN::Fill(doc);
    RUN* lastMade = this;
    for (;;) {
        if (result == kFillItemEnd) {
            const int code = doc->AdvanceItem(true);
            if (code != 0) {
                result = code;
                break;
            }
        } else if (result != kFillNextItem) {
            break;
        }
        // A new run for the next item, or for the rest of a long item.
        BLOCK* parent = s.block;
        auto* next =
            new (PoolAlloc(sizeof(RUN), &doc->secondPool)) RUN(parent, Line(), this, s.currentItem);
        next->LinkAfter(s.lastRun != nullptr ? static_cast<BLOCK*>(s.lastRun) : lastMade);
        lastMade = next;
        result = next->RUN::Fill(doc);
    }
    if (result == kFillLinefeed) {
        lastMade->SetFlags(kBoxForcedBreak);
        // Alignment 3 gives way to 0 where a linefeed ends the segment, on the last run and on the
        // segment itself. If they are the same box, this line has already done both.
        if (Alignment() == 3) lastMade->SetAlignment(0);
        if (lastMade != this && Alignment() == 3) SetAlignment(0);
    }
    limitLeft = c.intervals[c.segmentIndex].left;
    limitRight = c.intervals[c.segmentIndex].right;
    alignStamp = 0; // aligned again when next drawn
    // The index moves to the next interval for a segment that may follow; the pen is set only if
    // there is one, so that the interval array is not read past its count.
    ++c.segmentIndex;
    if (c.segmentIndex < c.segmentCount) c.x = c.intervals[c.segmentIndex].left;
    return result;
}

// A line is also its first segment. It fills itself, takes its height from the tallest run and
// only then decides whether it fits on the page, since the height is unknown before.
int LINE::Fill(DOC* doc) {
    FormatState& s = State(doc);
    LineContext& c = Context(doc);
    const LineHeight lh = LineHeight::Unpack(s.BlockValue(kBlockLineHeight));
    c.segmentIndex = 0;
    c.x = c.intervals[0].left;
    s.lastRun = nullptr;
    // Starts with the line itself so that there is a run to measure by even if nothing gets any
    // width.
    c.tallest = this;
    BlockProps format;
    s.BlockFormat(format);
    bool decorated = format.Get(kBlockBackground) != 0x100FFFF && format.IsSet(kBlockBackground) &&
                     (uint32_t(format.Get(kBlockBackground)) >> 24) != 0xFF;
    // A border decorates the line only if one side has both a width above 0 and a style above 1;
    // the search ends at the first such side.
    for (int side = 0; side < 4 && !decorated; ++side)
        decorated = format.Get(kBlockBorderWidthLeft + side) > 0 &&
                    format.Get(kBlockBorderStyleLeft + side) > 1;
    if (decorated) SetFlags(kBoxDecorated);
    int result = SEGMENT::Fill(doc);
    RUN* t = c.tallest != nullptr ? c.tallest : this;
    const int32_t above = lh.Ascent(t);
    const int32_t below = lh.Descent(t);
    const int32_t lineBottom = s.y + above + below;
    // A line below the limit is still placed when the block cannot break, when it is an empty line
    // at an element's end, when placing is forced, or when it is the page's first. Without the
    // last case a line taller than a page would be refused on every page.
    const bool fits = lineBottom <= s.yLimit || s.block == nullptr || !s.block->CanBreak() ||
                      (IsElementEnd(s.currentItem) && IsEmpty()) || (s.flags & kStateForceFit) ||
                      s.linesOnPage == 0;
    if (fits) {
        // With y at 1000, 180 above and 60 below, the baseline is 1180 and both the bottom and the
        // new y are 1240. A line that does not fit leaves y untouched.
        top = s.y;
        baseline = s.y + above;
        bottom = lineBottom;
        s.y = lineBottom;
        return result;
    }
    return PageFullCode(doc);
}

int DOC::LayOutLine() {
    FormatState& s = *formatStack;
    CHAROVERIDE* item = s.currentItem;
    if (item == nullptr) return kFillStreamEnd;
    // A closing item without text gets no line, so that the end of a block does not add an empty
    // one.
    if (ClosesBlock(item) && item->DisplayLength(this) == 0) return kFillBlockEnds;
    if (s.block == nullptr && s.container != nullptr) {
        // Inline content straight in a page: it gets a block of its own.
        CHAROVERIDE* owner = item->ContainingElement();
        s.container->AddChildFor(this, 3, s.line, owner != nullptr ? owner : item, nullptr);
        if (s.block == nullptr) return kFillStreamEnd;
    }
    if (s.block == nullptr) return kFillStreamEnd;
    // Saved after the block was made and before the line exists, so that undoing the line goes
    // back to this point and leaves the block in place.
    FormatState saved;
    saved.Save(s);
    auto* line = new (PoolAlloc(sizeof(LINE), &secondPool)) LINE(s.block, item);
    line->LinkAfter(nullptr);
    s.line = line;
    RECT rect{};
    s.block->ContentRect(this, rect);
    if (rect.right < rect.left) rect.right = rect.left + 400;
    const bool firstLine = (s.flags & kStateFirstLine) != 0;
    rect.left += firstLine ? s.BlockValue(kBlockFirstLineIndent) : s.BlockValue(kBlockStartIndent);
    // An indent can use up the whole width: with content from 0 to 1000 and an indent of 1200 the
    // line runs from 1200 to 1600. The interval thus has a positive width.
    if (rect.right <= rect.left) rect.right = rect.left + 400;
    int32_t h = 0, a = 0;
    SelectItemFont(this, item, h, a);
    COL* block = AsCol(s.block);
    // Must be set before the line is filled, as LINE::Fill compares the line's bottom with it.
    s.yLimit = block != nullptr ? block->AvailableBottom(this) : rect.bottom;

    LineContext context;
    const int32_t marks = GetEffectiveOptions().Get(19);
    context.formattingMarks = marks != 0 && marks != 0xFFFF;
    DOCLAYOUT& l = LayoutOf(this);
    // The previous context is kept and put back after the fill, so that a line laid out while
    // another is being filled does not disturb it, and no pointer to this local outlives the call.
    LineContext* outer = l.lineContext;
    l.lineContext = &context;
    context.Reset();
    context.intervals[0] = {rect.left, rect.right};
    context.segmentCount = 1;
    int code = line->Fill(this);
    l.lineContext = outer;

    switch (code) {
    case kFillSegmentFull:
    case kFillLinefeed:
        // The line ended within the block's content, so the next one uses the start indent. The
        // other kept codes leave the flag as it is.
        s.flags &= ~kStateFirstLine;
        break;
    case kFillBlockStarts:
    case kFillBlockEnds:
    case 5:
    case 10:
    case kFillStreamEnd:
    case 13:
        break;
    default:
        // Any other code means that the line was not placed. Its boxes go and the saved state
        // returns, so that the same content can be laid out again from where this line began.
        RemoveBoxes(line, nullptr);
        s.Restore(saved);
        break;
    }
    return code;
}
