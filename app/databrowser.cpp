/*
 * Shows a text either as a rendered page or as indented XML, and saves it on request.
 * ShowDataBrowser sets text, mode and size before the modal loop starts, and the first show event
 * renders: ShowsAsHtml picks the view, and its answer also decides what Save writes. A page is
 * saved from a kept copy of its text, an XML document by copying the temporary file that rendering
 * wrote and the destructor removes. The page's view and its document both answer resource requests
 * with nothing.
 */
#include "databrowser.h"

#include "platform/win32.h"
#include "tempfolder.h"
#include "uistrings.h"
#include "utilities.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace {

// The XML text indented for reading; a text that is not well-formed stays as it is.
QString IndentedXml(const QString& text) {
    QString indented;
    QXmlStreamReader reader(text);
    QXmlStreamWriter writer(&indented);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    while (!reader.atEnd()) {
        reader.readNext();
        // Blank text between elements is dropped, so that the writer's own line breaks and
        // indentation replace the old ones instead of adding to them.
        if (reader.isWhitespace()) continue;
        if (reader.tokenType() != QXmlStreamReader::Invalid) writer.writeCurrentToken(reader);
    }
    // An error may turn up after much has been written, so the half-built result is given up for
    // the whole original.
    return reader.hasError() ? text : indented;
}

// Asks where to save, with the filter text of a key ("Text|pattern|..."); empty when
// cancelled.
QString AskSavePath(QWidget* owner, const QString& filterKey, const QString& extension) {
    std::u16string filter = GetLangString(filterKey).toStdU16String();
    // The system dialog wants its filter parts ended by null characters and the list by one more:
    // "Page|*.htm" becomes "Page", null, "*.htm", null, null.
    for (char16_t& c : filter)
        if (c == u'|') c = u'\0';
    filter.append(2, u'\0');
    // The zero at the start means that no file name is proposed; the size bounds the path that can
    // be chosen.
    std::vector<WCHAR> file(4096, 0);
    const std::u16string defaultExtension = extension.toStdU16String();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner ? HwndFromWidget(owner) : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = defaultExtension.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&ofn)) return {};
    return QString::fromUtf16(file.data());
}

// A document that loads nothing it references: without this, a document reads the local
// files its page names by itself when its view gives no resource.
class SealedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

bool ShowsAsHtml(const QString& text, int mode) {
    if (mode == kBrowseAsXml) return false;
    if (mode == kBrowseAsHtml) return true;
    if (!text.contains(u'<')) return true;
    const QString lower = text.toLower();
    const qsizetype open = lower.indexOf(QStringLiteral("<html>")) + 1;   // from 1; 0: absent
    const qsizetype close = lower.indexOf(QStringLiteral("</html>")) + 1; // the first one
    // An absent "<html>" gives 0 and passes, as does a tag with attributes, which the search does
    // not match. The end tag may have at most 9 characters after it: in a text of 107 that ends
    // with it, close is 101 and the difference 6.
    return open < 200 && close > 0 && text.size() - close < 16;
}

TSealedTextView::TSealedTextView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new SealedDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
}

QVariant TSealedTextView::loadResource(int, const QUrl&) {
    return {};
}

TBrowserDialog::TBrowserDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(GetLangString(QStringLiteral("sDataBrowser")));
    resize(640, 480);
    views_ = new QStackedWidget;
    views_->setObjectName(QStringLiteral("PanelBrowser"));
    html_ = new TSealedTextView;
    xml_ = new QPlainTextEdit;
    xml_->setReadOnly(true);
    xml_->setLineWrapMode(QPlainTextEdit::NoWrap);
    views_->addWidget(html_);
    views_->addWidget(xml_);
    auto* save = new QPushButton(QStringLiteral("sSaveAs"));
    save->setObjectName(QStringLiteral("Save"));
    auto* close = new QPushButton(QStringLiteral("sClose"));
    close->setObjectName(QStringLiteral("Close"));
    connect(save, &QPushButton::clicked, this, [this] {
        // The dialog closes after this even when the file choice was cancelled.
        Save();
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(views_, 1);
    layout->addLayout(buttons);
    layout->addWidget(new QStatusBar);
}

TBrowserDialog::~TBrowserDialog() {
    if (!tempFile_.isEmpty()) QFile::remove(tempFile_);
}

void TBrowserDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Render();
}

void TBrowserDialog::Render() {
    // Must run once only: the text is cleared at the end, so a second pass would replace the
    // view's content with nothing.
    if (rendered_) return;
    rendered_ = true;
    // The caption is the caller's text; only the dialog's own captions are keys.
    TranslateDialogComponents(this);
    shownAsHtml_ = ShowsAsHtml(text_, displayMode_);
    if (shownAsHtml_) {
        html_->setHtml(text_);
        html_text_ = text_;
        views_->setCurrentWidget(html_);
    } else {
        tempFile_ = TempFolder() + QStringLiteral("dataVrn.xml");
        SaveUtf8File(tempFile_, text_);
        xml_->setPlainText(IndentedXml(text_));
        views_->setCurrentWidget(xml_);
    }
    text_.clear();
}

void TBrowserDialog::Save() {
    if (shownAsHtml_) {
        const QString path = AskSavePath(this, QStringLiteral("sHTMLTypes"), QStringLiteral("htm"));
        if (!path.isEmpty()) SaveUtf8File(path, html_text_);
        return;
    }
    const QString path = AskSavePath(this, QStringLiteral("sXMLTypes"), QStringLiteral("xml"));
    if (path.isEmpty() || tempFile_.isEmpty()) return;
    // QFile::copy refuses an existing target, so the old file goes first; the save dialog has
    // already asked about overwriting.
    QFile::remove(path);
    QFile::copy(tempFile_, path);
}

void ShowDataBrowser(QWidget* owner, const QString& caption, const QString& text, int width,
                     int height, int mode) {
    TBrowserDialog dialog(owner);
    dialog.setWindowTitle(caption);
    // Text and mode have to be set before exec, whose show event renders them.
    dialog.SetText(text);
    dialog.SetDisplayMode(mode);
    if (width != 0 && height != 0) dialog.resize(width, height);
    dialog.exec();
}
