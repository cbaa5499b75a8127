// A picture of a form as a person sees it in its frame: the form loaded and laid out, its
// frame (view, scroll bars and corner button) inside a shown top-level host widget, the
// zoom or the form filling of the chosen mode applied, the windows painted, and the host
// grabbed. The developer tool view_snapshot writes it to a PNG file; the view's tests take
// the same pictures on the offscreen platform.
#pragma once

#include <QImage>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>

enum class SnapshotMode {
    Page100,   // "page100": page view at 100 percent, the top of page 1
    WholePage, // "wholepage": the whole first page in the view
    Filling,   // "filling": form filling, the caret in the first field, then a selection
               // from one paragraph into the next
    Caret,     // "caret": the text mode, the caret put into the first field by a click
    Selection, // "selection": the text mode, a selection from one paragraph into the next
               // made by a click and a Shift+click
    Spelling,  // "spelling": background spelling marking the misspelled words, the XML
               // tree beside the pages, and the spelling dialog open on the first word
};

// The mode of its command-line name; none for an unknown name.
std::optional<SnapshotMode> SnapshotModeNamed(std::string_view name);

struct FormSnapshot {
    QImage image;      // the host window as painted (in Filling: with the selection)
    QImage caretImage; // Filling only: the caret in the field, before the selection
    QRect viewRect;    // the view window's place in the images
    std::string error; // why nothing was taken (empty when the images were taken)
};

// Loads the form at formPath, shows it in a host of the given size and takes the mode's
// pictures. Needs a QApplication; the core's window classes are registered when missing.
FormSnapshot TakeFormSnapshot(const std::string& formPath, SnapshotMode mode,
                              QSize hostSize = QSize(900, 700));
