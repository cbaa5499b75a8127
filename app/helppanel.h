// The form's own help beside the form: the help view (a second document panel in the
// dockable help panel) shows the help text a form carries, or the document at the form's
// help URL, and follows the caret from field to field by the fields' help anchors. The
// main window owns one TFieldHelp and wires its panels and a few of its own operations
// into it.
#pragma once

#include "core/automation/application.h"

#include <QString>

#include <functional>

class QWidget;
class TXMLPanel;

// What the help view shows: not yet determined (after each open), nothing (the
// placeholder), the form's help text, or the document at the form's help URL.
enum THelpState { kHelpUndetermined = -1, kHelpNone = 0, kHelpText = 1, kHelpUrl = 2 };

// The processing instruction in front of a help text: its style sheet is "internal",
// which the help view answers with the program's help style.
QString HelpStyleInstruction();
// The program's help style: the text of "sCssHelp".
QString HelpStyleText();

// The kind the core gives a document (0 plain XML, 1 XSL-FO without fields, 2 or more a
// form). The core does not tell it through its interface yet: until the window wires the
// core's answer, every document reads as plain XML.
using DocumentKindSource = std::function<int(_XMLVrnDocument* document)>;
void SetDocumentKindSource(DocumentKindSource source);
int DocumentKindOf(_XMLVrnDocument* document);

// Gives the panel's document the help style when it is a plain XML document whose style
// sheet is none or "internal".
void ApplyHelpStyle(TXMLPanel* panel);

// What the help needs of the main window.
struct TFieldHelpHost {
    // The open document is a form (the window's "is form" state).
    std::function<bool()> isForm;
    // Shows or hides the help panel; empty: the panel widget's own visibility.
    std::function<void(bool visible)> showHelpPanel;
    // The id of an internal link ("//*[@id = '...']"), empty for any other link.
    std::function<QString(const QString& link)> extractLinkTargetId;
    // The tooltip of a link: sets newValue and answers whether it equals the link.
    std::function<bool(const QString& link, QString& newValue)> linkToolTip;
    // Posts the window's open-link message; the link waits in *pendingLink.
    std::function<void()> postOpenLink;
    QString* pendingLink = nullptr;
};

class TFieldHelp {
public:
    // Installs the help view's handlers (create, document open, load-style request, left
    // button, tooltip). The panels and the panel widget outlive this object.
    TFieldHelp(TXMLPanel& xmlPanel, TXMLPanel& helpXml, QWidget& panelHelp, TFieldHelpHost host);

    int HelpState() const { return helpState_; }
    QString LastHelpAnchor() const { return lastHelpAnchor_; }
    bool HelpPanelVisible() const;

    // Decides what the help view shows, while the help state is below 1.
    void LoadFieldHelp();
    // Loads the help and jumps to the current field's anchor when it changed; the help
    // panel is shown.
    void ShowFieldHelp();
    // After a document opened: the help is determined anew and the panel shown or hidden
    // by the form's "showhelp" parameter and what help there is.
    void RefreshHelpAfterOpen();

    // The help view's handlers.
    void HelpXMLCreate();
    VARIANT_BOOL HelpXMLDocumentOpen();
    VARIANT_BOOL HelpXMLLoadStyleRequest(_XMLVrnDocument* document, const QString& url);
    VARIANT_BOOL HelpXMLMouseLBDown(int kind, const QString& xpath);
    VARIANT_BOOL HelpXMLNeedToolTipText(int kind, const QString& xpath, QString& newValue);

    // The commands: the current field's help (Shift+F1), the field panel's help label,
    // the help panel on or off (Alt+2), and printing the help through the form view's
    // application.
    void HelpContext();
    void LabelHelpClick();
    void ViewFormFormHelp();
    void HelpFilePrint();

private:
    void ShowHelpPanel(bool visible);
    bool OpenHelp(const QString& target);
    void OpenHelpText(const QString& text);
    QString NoHelpText() const;
    void JumpInHelp(const QString& id);

    TXMLPanel& xmlPanel_;
    TXMLPanel& helpXml_;
    QWidget& panelHelp_;
    TFieldHelpHost host_;
    QString ownPendingLink_;
    int helpState_ = kHelpUndetermined;
    QString lastHelpAnchor_;
};
