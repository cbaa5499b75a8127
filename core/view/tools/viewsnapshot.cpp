// view_snapshot FORM MODE OUT.png: shows a form in its frame inside a top-level window on
// the running Qt platform (a display, or Xvfb) and writes the window's picture. MODE is
// page100 (100 percent), wholepage (the whole first page), caret (the text mode's caret
// put into the first field by a click), selection (a click and a Shift+click from one
// paragraph into the next), filling (form filling with a
// selection from one paragraph into the next; the caret in the first field, before the
// selection, goes to OUT-caret.png) or spelling (the marked words, the XML tree and the
// spelling dialog). Message boxes raised meanwhile are answered and
// written to standard error.
#include "core/view/tools/formsnapshot.h"

#include "platform/testing/unattended.h"
#include "platform/win32.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int AnswerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    auto utf8 = [](LPCWSTR s) { return QString::fromUtf16(s ? s : u"").toStdString(); };
    std::fprintf(stderr, "view_snapshot: %s: %s\n", utf8(caption).c_str(), utf8(text).c_str());
    return testing_support::ClosedBoxAnswer(type);
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "view_snapshot: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<SnapshotMode> mode = argc == 4 ? SnapshotModeNamed(argv[2]) : std::nullopt;
    if (!mode) {
        std::fprintf(stderr, "usage: view_snapshot FORM "
                             "page100|wholepage|caret|selection|filling|spelling OUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    PlatformSetMessageBoxHook(&AnswerBox);
    const FormSnapshot shot = TakeFormSnapshot(argv[1], *mode);
    if (!shot.error.empty()) {
        std::fprintf(stderr, "view_snapshot: %s\n", shot.error.c_str());
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[3]);
    if (!Save(shot.image, out)) return 1;
    if (!shot.caretImage.isNull()) {
        const QFileInfo info(out);
        if (!Save(shot.caretImage, info.path() + "/" + info.completeBaseName() + "-caret.png"))
            return 1;
    }
    return 0;
}
