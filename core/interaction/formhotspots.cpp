/*
 * Answers the mouse for hot spots that stand for laid-out runs, misspelled words, hidden text and
 * the section mark of a form: tooltip text, the mode to open, left and right click, and host
 * events. The public functions switch on the spot's kind and reach the document through the spot's
 * box, that box's item and the element owning the item. Changes go through the document's own
 * calls, which may lay runs out again or close the document, so the longer paths test DOC::IsAlive
 * and fetch the item anew after such calls. Spots are tested with IsLive before a click or an
 * event acts on them.
 */
#include "core/interaction/formhotspots.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/foundation/uitext.h"
#include "core/forms/expressioneval.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/hotspots.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/fielditems.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/docbuff.h"
#include "core/view/spellcheck.h"
#include "core/view/windowclasses.h"
#include "core/view/wordcase.h"

#include <optional>

namespace {

using K = HotSpotKind;

// The run-like kinds: they stand for a run box whose item belongs to an element.
bool IsRunKind(HotSpotKind kind) {
    return kind == K::Run || kind == K::FormRun || kind == K::Field || kind == K::FormCheckBox ||
           kind == K::FormNumber;
}

CHAROVERIDE* RunItem(const ACTIVERECT& spot) {
    BLOCK* box = spot.Box();
    return box != nullptr ? box->Item() : nullptr;
}

// A null node and a node without a path both give an empty string, so callers need no null test of
// their own.
std::u16string XPathOf(IXMLDOMNode* node) {
    if (node == nullptr) return {};
    const STRHANDLE path = GetNodeXPath(node);
    return path.Text() != nullptr ? std::u16string(path.Text()) : std::u16string();
}

// The form's click behaviour of a run (character property 26): 1 its transformation, 2 its
// click expression, 3 a multi-toggle.
enum RunAction : int32_t { kRunTransform = 1, kRunClickExpression = 2, kRunMultiToggle = 3 };
// The vocabulary code of formVrnonclick.
constexpr int kCodeOnClick = 280;

// The element is fetched once, before the toggle, and its smart pointer keeps the node referenced
// while the run's layout may be replaced.
void RunFormAction(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* item = RunItem(spot);
    IXMLDOMNodePtr element = HotSpotElementNode(spot);
    if (item == nullptr || !element) return;
    const bool toggles = item->Class() == ItemClass::Character &&
                         (static_cast<CHCHARACTER*>(item)->IsCheckBox(doc) ||
                          static_cast<CHCHARACTER*>(item)->IsRadio(doc));
    // The toggle and what the run does after it are one undo step.
    std::optional<UndoGroupScope> group;
    // The group is opened only for a check box or radio run, but lives to the end of the function.
    // A transformation or expression run further down therefore falls into the same undo step as
    // the toggle.
    if (toggles) {
        group.emplace(doc, "ChangeFormField", true);
        doc->SetCheckState(static_cast<CHCHARACTER*>(item));
        if (!DOC::IsAlive(doc)) return;
        item = RunItem(spot); // the toggle may have laid the run out again
    }
    // The property is read from the spot's box only after the toggle. Values other than 1 to 3
    // leave the run with the toggle alone.
    const int32_t action = CharFormatProp26(spot.Box(), doc);
    switch (action) {
    case kRunTransform:
        if (IXMLDOMElementPtr e = element) doc->Transform(e);
        break;
    case kRunClickExpression: {
        // Text held by the layout goes into the DOM first; otherwise the expression could work on
        // values older than what the user sees.
        doc->SyncTextToDom();
        EvaluateAttributeExpression(doc, element, kCodeOnClick);
        break;
    }
    case kRunMultiToggle:
        SwitchMultiCase(doc, element);
        break;
    default:
        break;
    }
}

// A check box or radio field clicked: the open field lets go first, the clicked one gets
// the editor and is toggled.
void ToggleCheckBoxField(const ACTIVERECT& spot, DOC* doc) {
    IXMLDOMNodePtr element = HotSpotElementNode(spot);
    if (!element) return;
    FFHANDLER* editor = FieldEditorOf(doc);
    // A refused commit ends the click here: the old field keeps its editor and the clicked box is
    // not toggled.
    if (editor != nullptr && !editor->Commit(true)) return;
    if (!DOC::IsAlive(doc)) return;
    // The commit may have replaced or removed the editor, so the earlier pointer is not used
    // again. A new editor is made only when none is open or the open one belongs to another node.
    editor = FieldEditorOf(doc);
    if (editor == nullptr || NodeRefDiffers(editor->Node(), element)) {
        DestroyFieldEditor(doc);
        if (!DOC::IsAlive(doc)) return;
        CreateFieldEditor(doc, element);
        if (!DOC::IsAlive(doc)) return;
    }
    // The item is looked up only now, since the commit and the change of editor can both alter the
    // layout.
    CHAROVERIDE* item = RunItem(spot);
    if (item == nullptr || item->Class() != ItemClass::Character) return;
    doc->SetCheckState(static_cast<CHCHARACTER*>(item));
    if (!DOC::IsAlive(doc)) return;
    // The toggle changed the run, not the editor, so the editor still open is told to apply the
    // control's value. It is asked for again because the toggle may have ended it.
    if (FFHANDLER* open = FieldEditorOf(doc)) open->ApplyControlValue(0);
    if (DOC::IsAlive(doc)) CaretHooks().destroyCaret(doc);
}

// A number field clicked: it shows its plain value for editing from now on.
void ActivateNumberField(const ACTIVERECT& spot, DOC* doc) {
    CHAROVERIDE* item = RunItem(spot);
    if (item == nullptr || item->Class() != ItemClass::Number) return;
    // When SetActivated returns false, nothing is marked and no reformat is requested.
    if (!static_cast<CHNUMBER*>(item)->SetActivated(true)) return;
    const std::u16string path = XPathOf(HotSpotElementNode(spot));
    if (!path.empty())
        doc->MarkRelayout(MakePosition(path.c_str(), 0, PositionRecord::kInside), 0, 2);
    // Posting, unlike sending, lets this click return before the window handles the reformat
    // command.
    if (doc->window != nullptr) PostMessageW(doc->window, WM_COMMAND, IDC_DOC_REFORMAT, 0);
}

// The right click on a misspelled word: the word is selected and its suggestions offered;
// the chosen one replaces it with the word's case pattern and its full stop.
void CorrectSpelling(const ACTIVERECT& spot, DOC* doc, POINT at) {
    // Works in two passes: the word is selected and read for the menu, then selected again from
    // the spot's offsets and replaced. An empty range, with to not above from, is ignored.
    CHAROVERIDE* item = RunItem(spot);
    BLOCK* box = spot.Box();
    if (item == nullptr || box == nullptr || spot.to <= spot.from) return;
    const CharCursor start(item, spot.from, doc), end(item, spot.to, doc);
    if (!SelectStreamRange(doc, start, end)) return;
    const std::u16string selected = RangeText(doc, start, end);
    // For "teh." the menu is asked about "teh"; choosing "the" puts back "the.", so the full stop
    // survives the replacement.
    const bool hadPoint = !selected.empty() && selected.back() == u'.';
    const std::u16string word = hadPoint ? selected.substr(0, selected.size() - 1) : selected;
    POINT screen = at;
    ViewWindow* view = ViewOf(doc);
    if (view != nullptr) {
        // LPtoDP turns the page's logical units into client pixels, which ClientToScreen then
        // needs as its input. Without a view the point is passed on unchanged.
        if (view->ctx.dc != nullptr) LPtoDP(view->ctx.dc, &screen, 1);
        ClientToScreen(view->hwnd, &screen);
    }
    const DWORD language = box->ItemLanguage();
    std::u16string suggestion = SpellSuggestionMenu(doc, language, screen, word);
    if (!DOC::IsAlive(doc)) return;
    // An empty answer means there is nothing to insert. Leaving here also keeps front() below from
    // being called on an empty string.
    if (suggestion.empty()) {
        doc->RefreshPages(true);
        return;
    }
    // Only a suggestion starting with a lower-case letter takes over the word's case pattern; one
    // that brings its own capital, such as a proper name, stays as it is.
    if (IsCharLowerW(suggestion.front())) ApplyWordCase(WordCaseType(word), suggestion);
    // The menu may have moved the caret: the word is selected again.
    item = RunItem(spot);
    if (item == nullptr) return;
    if (!SelectStreamRange(doc, CharCursor(item, spot.from, doc), CharCursor(item, spot.to, doc)))
        return;
    if (hadPoint) suggestion += u'.';
    UndoGroupScope group(doc, "SpellCorrectionUS", true);
    ExecuteViewCommand(doc, VCMD_REPLACESEL, reinterpret_cast<LPARAM>(suggestion.c_str()));
}

std::u16string HiddenCellText(const ACTIVERECT& spot) {
    IXMLDOMNodePtr cell = HotSpotElementNode(spot);
    return cell ? NodeText(cell) : std::u16string();
}

} // namespace

// Gives null when the spot has no box, the box no item, or the item no owning element; callers
// test for that.
IXMLDOMNodePtr HotSpotElementNode(const ACTIVERECT& spot) {
    CHAROVERIDE* item = RunItem(spot);
    CHELEMENT* element = item != nullptr ? item->OwnerElement() : nullptr;
    return element != nullptr ? element->Node() : nullptr;
}

// This spot is built without a box, so the helpers that start from the box find no item or element
// for it.
ACTIVERECT MakeSectionMark() {
    ACTIVERECT spot;
    spot.kind = HotSpotKind::SectionMark;
    spot.flag = 1;
    return spot;
}

// Switches in three steps: find the toggle's case and the element around it, store the target
// case's name there as an attribute, then rebuild that element's layout. Without a toggle or an
// enclosing case nothing changes.
void SwitchMultiCase(DOC* doc, IXMLDOMNode* node) {
    IXMLDOMNodePtr toggle = SelectSingle(node, u"ancestor-or-self::fo:multi-toggle[1]");
    // The toggle's case: the toggle may stand in a block of its case, not only right in it.
    IXMLDOMNodePtr multiCase =
        toggle ? SelectSingle(toggle, u"ancestor::fo:multi-case[1]") : nullptr;
    IXMLDOMElementPtr multiSwitch = multiCase ? ParentNode(multiCase) : nullptr;
    if (!multiSwitch) return;
    const std::u16string to = AttributeText(toggle, u"switch-to");
    std::u16string target;
    // With cases a, b and c and the toggle in b, xsl-preceding gives a and xsl-following gives c.
    // In c, xsl-following finds no neighbour and the target stays empty, as it does for xsl-any;
    // other values are taken as the case name itself.
    if (to == u"xsl-preceding" || to == u"xsl-following") {
        IXMLDOMNodePtr neighbour = to == u"xsl-preceding" ? PrevSignificantSibling(multiCase)
                                                          : NextSignificantSibling(multiCase);
        if (neighbour) target = AttributeText(neighbour, u"case-name");
    } else if (to != u"xsl-any") {
        target = to;
    }
    multiSwitch->setAttribute(_bstr_t(u"currently_visible_multi_case"), _variant_t(target.c_str()));
    // The content laid out for the former case is dropped before the relayout, which then builds
    // from the changed attribute.
    if (CHELEMENT* laidOut = NodeLayoutElement(doc, multiSwitch)) laidOut->DropContent(doc);
    const std::u16string path = XPathOf(multiSwitch);
    doc->MarkRelayout(MakePosition(path.c_str(), 0, PositionRecord::kInside), 0, 2);
    doc->RelayoutFromMarks();
}

namespace FormHotSpot {

// SelText is accepted here although Text, CreateMode and Action fall to their defaults for it: no
// text, no mode, no action.
bool Handles(HotSpotKind kind) {
    return IsRunKind(kind) || kind == K::SelText || kind == K::Spell || kind == K::HiddenText ||
           kind == K::SectionMark;
}

std::u16string Text(const ACTIVERECT& spot, DOC* doc) {
    switch (spot.kind) {
    case K::Run:
        return HotSpot::HostText(spot, doc, XPathOf(HotSpotElementNode(spot)));
    // A plain form run shows its tooltip attribute directly, whereas the field kinds below pass it
    // to HostText together with the element's XPath.
    case K::FormRun:
        return AttributeText(HotSpotElementNode(spot), u"formVrntooltip");
    case K::Field:
    case K::FormCheckBox:
    case K::FormNumber: {
        IXMLDOMNodePtr element = HotSpotElementNode(spot);
        return HotSpot::HostText(spot, doc, XPathOf(element),
                                 AttributeText(element, u"formVrntooltip"));
    }
    case K::HiddenText:
        return HiddenCellText(spot);
    case K::SectionMark: {
        const std::u16string own = GetUIString("LHCS_RepeSectionButton");
        return HotSpot::HostText(spot, doc, own);
    }
    default:
        return {};
    }
}

SELOBJ* CreateMode(const ACTIVERECT& spot, DOC* doc, bool push) {
    if (doc == nullptr) return nullptr;
    switch (spot.kind) {
    case K::Run:
        return doc->CreateDefaultMode(nullptr);
    case K::Field:
    case K::FormNumber:
        // A field run without a click behaviour of its own (unset counts) runs its
        // transformation first; one without a template does nothing.
        if (CharFormatProp26(spot.Box(), doc) > 0)
            if (IXMLDOMElementPtr element = HotSpotElementNode(spot)) doc->Transform(element);
        // The transformation may have closed the document, in which case there is none left to
        // make a mode for.
        if (!DOC::IsAlive(doc)) return nullptr;
        return doc->CreateDefaultMode(nullptr);
    case K::Spell:
        (void)push; // the default mode takes no starting place in this core
        return doc->CreateDefaultMode(nullptr);
    default:
        return nullptr;
    }
}

void Action(const ACTIVERECT& spot, DOC* doc, POINT) {
    // The liveness test comes before the switch because the handlers read the spot's box straight
    // away.
    if (doc == nullptr || !spot.IsLive(doc)) return;
    switch (spot.kind) {
    case K::FormRun:
        RunFormAction(spot, doc);
        break;
    case K::FormCheckBox:
        ToggleCheckBoxField(spot, doc);
        break;
    case K::FormNumber:
        ActivateNumberField(spot, doc);
        break;
    case K::SectionMark:
        if (doc->CanCloneSection()) doc->CloneFormSection(false);
        break;
    default:
        break;
    }
}

void ContextAction(const ACTIVERECT& spot, DOC* doc, POINT at) {
    if (doc == nullptr || !spot.IsLive(doc)) return;
    if (spot.kind == K::Spell) CorrectSpelling(spot, doc, at);
}

bool Event(const ACTIVERECT& spot, DOC* doc, int code) {
    // Spots that are not runs, a null document and spots no longer live go to the base handling,
    // so the XPath below is built only from a live run.
    if (!IsRunKind(spot.kind) || doc == nullptr || !spot.IsLive(doc))
        return HotSpot::BaseEvent(spot, doc, code);
    const std::u16string path = XPathOf(HotSpotElementNode(spot));
    EVENTARGS args;
    // The host receives the spot's kind id and the element's XPath; the path is empty when the run
    // has no element.
    return doc->FireEventArgs(code, args.FromTypedText(HotSpot::KindId(spot), path.c_str()));
}

} // namespace FormHotSpot
