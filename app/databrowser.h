// The data browser: shows form data or a server's reply, as an XML document (read-only,
// indented) or as an HTML page, and saves it. A page is shown as rich text only: no
// script runs, nothing it references is loaded (neither from the network nor from
// files) and its links lead nowhere.
#pragma once

#include <QDialog>
#include <QString>
#include <QTextBrowser>

class QPlainTextEdit;
class QStackedWidget;

// Display modes: decide by the text, as HTML, as an XML document.
inline constexpr int kBrowseByContent = -1;
inline constexpr int kBrowseAsHtml = 0;
inline constexpr int kBrowseAsXml = 1;

// Whether a text is shown as HTML: by the mode, or with kBrowseByContent when it looks
// like a whole page ("<html>" absent or near the start, "</html>" near the end) or has
// no markup at all.
bool ShowsAsHtml(const QString& text, int mode);

// A rich-text view that loads no resource: every image, style sheet or other reference
// of the page stays empty.
class TSealedTextView : public QTextBrowser {
public:
    explicit TSealedTextView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

class TBrowserDialog : public QDialog {
public:
    explicit TBrowserDialog(QWidget* parent = nullptr);
    ~TBrowserDialog() override;

    void SetText(const QString& text) { text_ = text; }
    void SetDisplayMode(int mode) { displayMode_ = mode; }
    bool ShownAsHtml() const { return shownAsHtml_; }
    QString TempFile() const { return tempFile_; }
    TSealedTextView* HtmlView() const { return html_; }
    QPlainTextEdit* XmlView() const { return xml_; }

    // Renders the text (once; run when the dialog is first shown) and lets it go.
    void Render();
    // "Save...": asks for a file and writes what is shown there.
    void Save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString text_;
    int displayMode_ = kBrowseByContent;
    bool shownAsHtml_ = false;
    bool rendered_ = false;
    QString tempFile_;
    QString html_text_;
    QStackedWidget* views_;
    TSealedTextView* html_;
    QPlainTextEdit* xml_;
};

// Shows a text modally; the size is applied only when both width and height are given.
void ShowDataBrowser(QWidget* owner, const QString& caption, const QString& text, int width,
                     int height, int mode);
