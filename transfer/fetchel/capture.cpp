// The page capture: resources, fetch, rewrite, and the hand-over to Moorbox.
#include "transfer/fetchel/capture.h"
#include "transfer/fetchel/fetchel.h"
#include "transfer/fetchel/moorbox.h"
#include "transfer/fetchel/progress.h"
#include "transfer/fetchel/webtransfer.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/uri.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>

namespace fetchel {

namespace {

namespace fs = std::filesystem;

// Turns the HTML of a page into a folder with index.htm and the files it refers to, then passes
// that folder to the store. CapturePage must run first: it parses the HTML, lists the references
// in resources_, stamps each element with the number of its entry and keeps the serialised text.
// Save then downloads the entries through a progress dialog whose worker is FetchAll, and
// RewritePage uses the stamped numbers to put the new addresses into the text. The numbers are
// positions in resources_, so that list must not be reordered or shortened between the two steps.
constexpr const char* kMarker = "moorboxID";
constexpr const char* kBoxTitle = "Add to Moorbox";
// Counted in bytes of UTF-8, before any "(n)" suffix is added.
constexpr size_t kFolderNameLimit = 50;

void ErrorBox(const char* text) {
    MessageBoxA(nullptr, text, kBoxTitle, MB_OK | MB_ICONERROR);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A missing attribute and an empty one both give an empty string, and callers treat them alike.
// The content is a copy that libxml2 allocates, hence the xmlFree.
std::string Attribute(xmlNode* node, const char* name) {
    // HTML attribute names are matched without case (the parser lowers them).
    for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (strcasecmp(reinterpret_cast<const char*>(attribute->name), name) != 0) continue;
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute));
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }
    return {};
}

// Gathers the elements in document order, going along siblings in the loop and into children by
// recursion. A marker already in the page has to go, because RewritePage would take its number for
// an index into resources_.
void CollectElements(xmlNode* node, std::vector<xmlNode*>& out) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            // A marker the page brought along is not one of ours.
            xmlUnsetProp(node, BAD_CAST kMarker);
            out.push_back(node);
        }
        CollectElements(node->children, out);
    }
}

bool NameIs(xmlNode* node, const char* name) {
    return strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The page folder's file listing as a zero-separated list.
std::string FileList(const std::string& folder) {
    // The list holds one path, the folder itself without its final slash, closed by an empty
    // entry: "/w/News/" becomes "/w/News" and two zeros. The folder must not be empty.
    std::string list = folder.substr(0, folder.size() - 1);
    list += '\0';
    list += '\0';
    return list;
}

void StateLine(const char* text) {
    ProgressSetState(text);
}

void WINAPI FetchStatus(const char* text) {
    StateLine(text);
}

} // namespace

std::string ResolveRelativeUrl(const std::string& base, const std::string& relative) {
    if (base.empty()) return relative;
    std::string root = base;
    if (root.find(".htm") == std::string::npos && root.find(".html") == std::string::npos &&
        root.back() != '/')
        root += '/';
    xmlChar* resolved = xmlBuildURI(BAD_CAST relative.c_str(), BAD_CAST root.c_str());
    if (!resolved) return relative;
    std::string out = reinterpret_cast<const char*>(resolved);
    xmlFree(resolved);
    return out;
}

// Makes a title usable as one folder name: "News: a/b v1.2" becomes "News a-b v1_2". Since dots
// are replaced, the result can never be "." or "..".
std::string CaptureFolderName(const std::string& title) {
    std::string name;
    for (char ch : title) {
        // strchr also finds the terminating zero, so a zero character inside the title is dropped
        // too.
        if (std::strchr("*|\\\":?<>", ch)) continue;
        name += ch == '/' ? '-' : ch == '.' ? '_' : ch;
    }
    if (name.empty()) return "NoName";
    if (name.size() > kFolderNameLimit) {
        size_t cut = kFolderNameLimit;
        // A byte of the form 10xxxxxx continues a UTF-8 character. If a two-byte character fills
        // bytes 49 and 50, the cut moves back from 50 to 49 and the whole character is left out.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // whole characters only
        name.resize(cut);
    }
    return name;
}

// Works on the text and not on a tree, so everything outside the marked tags is copied byte for
// byte. Each marked tag loses its marker and, if its entry matches, gets a new value for the
// recorded attribute. A marker that fails one of the checks is skipped and stays as ordinary text.
std::string RewritePage(const std::string& text, const std::vector<CaptureResource>& resources,
                        const std::string& pageUrl) {
    const size_t markerLength = std::strlen(kMarker);
    std::string out;
    out.reserve(text.size());
    size_t copied = 0; // text before this is in `out`
    size_t search = 0;
    while (true) {
        const size_t at = text.find(kMarker, search);
        if (at == std::string::npos) break;
        // Moved on before any check, so each "continue" below makes progress and the loop ends.
        search = at + markerLength;
        // The enclosing tag: the nearest "<" before, the next ">" after (quoted text skipped).
        const size_t open = text.rfind('<', at);
        // A "<" before `copied` belongs to a tag already written out, so this marker is plain text
        // after it. Going on would make open - copied wrap around.
        if (open == std::string::npos || open < copied) continue;
        size_t close = open + 1;
        char quote = 0;
        for (; close < text.size(); ++close) {
            char ch = text[close];
            if (quote) {
                if (ch == quote) quote = 0;
            } else if (ch == '"' || ch == '\'') {
                quote = ch;
            } else if (ch == '>') {
                break;
            }
        }
        // When close lies before the marker, the nearest tag had ended already and the word stands
        // in body text.
        if (close >= text.size() || close < at) continue; // outside a tag, or unterminated
        // The number after "=" (blanks allowed, quotes optional).
        size_t p = at + markerLength;
        while (p < close && text[p] == ' ')
            ++p;
        if (p >= close || text[p] != '=') continue;
        ++p;
        while (p < close && text[p] == ' ')
            ++p;
        const char numberQuote = (text[p] == '"' || text[p] == '\'') ? text[p] : 0;
        if (numberQuote) ++p;
        size_t digitsEnd = p;
        // Nine digits at most, so the value fits even a 32-bit long.
        while (digitsEnd < close && std::isdigit(static_cast<unsigned char>(text[digitsEnd])) &&
               digitsEnd - p < 9)
            ++digitsEnd;
        if (digitsEnd == p) continue;
        const long number = std::strtol(text.substr(p, digitsEnd - p).c_str(), nullptr, 10);
        if (number <= 0) continue;
        size_t markerEnd = digitsEnd;
        if (numberQuote && markerEnd < close && text[markerEnd] == numberQuote) ++markerEnd;

        // The tag without the marker and the blank before it.
        size_t markerStart = at;
        // Taking one blank along keeps the tag as it was before CapturePage stamped it, without a
        // double gap.
        if (markerStart > open + 1 && text[markerStart - 1] == ' ') --markerStart;
        std::string tag =
            text.substr(open, markerStart - open) + text.substr(markerEnd, close + 1 - markerEnd);
        // A number beyond the list, or a tag name that does not match its entry, changes nothing
        // else: the tag is still written out, only without its marker.
        if (size_t(number) <= resources.size()) {
            const CaptureResource& entry = resources[size_t(number) - 1];
            const std::string name = tag.substr(1, entry.tag.size());
            if (SameNoCase(name, entry.tag)) {
                // Lowering keeps the length, so positions found in this copy also hold in `tag`.
                std::string lower = tag;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char ch) { return char(std::tolower(ch)); });
                std::string attribute = entry.attribute;
                std::transform(attribute.begin(), attribute.end(), attribute.begin(),
                               [](unsigned char ch) { return char(std::tolower(ch)); });
                const size_t found = lower.find(attribute, 1);
                if (found != std::string::npos) {
                    size_t q = found + attribute.size();
                    while (q < tag.size() && tag[q] == ' ')
                        ++q;
                    if (q < tag.size() && tag[q] == '=') {
                        ++q;
                        while (q < tag.size() && tag[q] == ' ')
                            ++q;
                        // The old value is the range from q to valueEnd, quotes included. An
                        // unquoted value ends at a blank or ">"; if no end is found, the last
                        // character of the tag, its ">", is kept.
                        size_t valueEnd;
                        if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
                            valueEnd = tag.find(tag[q], q + 1);
                            valueEnd =
                                valueEnd == std::string::npos ? tag.size() - 1 : valueEnd + 1;
                        } else {
                            valueEnd = tag.find_first_of(" >", q);
                            if (valueEnd == std::string::npos) valueEnd = tag.size() - 1;
                        }
                        // A downloaded file lies beside index.htm, so its bare name is enough.
                        // Anything else gets its full address, since a relative one would no
                        // longer lead to the site from the stored page. The state is tested as a
                        // bit because duplicates carry the fetched bit together with their own.
                        std::string value =
                            (entry.state & kStateFetched) && !entry.localName.empty()
                                ? entry.localName
                                : ResolveRelativeUrl(pageUrl, entry.url);
                        // The value goes in double quotes; one of its own cannot end it.
                        std::string escaped;
                        for (char ch : value)
                            escaped += ch == '"' ? std::string("&quot;") : std::string(1, ch);
                        tag = tag.substr(0, q) + "\"" + escaped + "\"" + tag.substr(valueEnd);
                    }
                }
            }
        }
        out.append(text, copied, open - copied);
        out += tag;
        copied = close + 1;
        search = copied;
    }
    out.append(text, copied, std::string::npos);

    // The page remembers where it came from.
    const size_t window = std::min<size_t>(out.size(), 1024);
    std::string head = out.substr(0, window);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    const size_t headAt = head.find("<head>");
    if (headAt != std::string::npos) {
        size_t insert = headAt + std::strlen("<head>");
        while (insert < out.size() && (out[insert] == '\r' || out[insert] == '\n'))
            ++insert;
        std::string url;
        for (char ch : pageUrl)
            url += ch == '"' ? std::string("&quot;") : std::string(1, ch);
        out.insert(insert, "\r\n<meta name=\"description\" content=\"" + url + "\">\r\n");
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// C_IExplorer
// ---------------------------------------------------------------------------------------

C_IExplorer::C_IExplorer(const std::string& workFolder) : workFolder_(workFolder) {
    // The other methods append names directly to workFolder_, so it must end in a slash unless it
    // is empty.
    if (!workFolder_.empty() && workFolder_.back() != '/') workFolder_ += '/';
}

C_IExplorer::~C_IExplorer() {
    // pageFolder_ is set only after CapturePage has created the folder itself, so an older folder
    // or the work folder is not removed here. The error_code overload keeps remove_all from
    // throwing out of the destructor.
    if (deleteMade_ && !pageFolder_.empty()) {
        std::error_code ignored;
        fs::remove_all(pageFolder_, ignored);
    }
}

// Entries are appended to resources_ without clearing it, so an object serves for one page.
// Returns false only when libxml2 yields no document; a page folder may exist by then.
bool C_IExplorer::CapturePage(const std::string& html, const std::string& url,
                              const std::string& title) {
    pageUrl_ = url;
    std::replace(pageUrl_.begin(), pageUrl_.end(), '\\', '/');
    title_ = title.empty() ? ResolveRelativeUrl(pageUrl_, pageUrl_) : title;
    title_ = CaptureFolderName(title_);

    // The page folder; one that exists already gets a sibling "name(n)" instead of being
    // emptied.
    std::error_code error;
    std::string name = title_;
    // If "News" and "News(1)" exist, the folder becomes "News(2)". If it cannot be created,
    // pageFolder_ stays empty and the files go straight into the work folder.
    for (int n = 1; fs::exists(workFolder_ + name, error); ++n)
        name = title_ + "(" + std::to_string(n) + ")";
    if (fs::create_directory(workFolder_ + name, error)) {
        title_ = name;
        pageFolder_ = workFolder_ + name + "/";
    }

    // Broken markup is repaired silently, and NONET keeps the parser itself off the network. The
    // bytes are read as UTF-8, so the caller must pass the page in that encoding.
    htmlDocPtr document = htmlReadMemory(html.data(), int(html.size()), pageUrl_.c_str(), "UTF-8",
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                             HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!document) return false;
    std::vector<xmlNode*> elements;
    CollectElements(xmlDocGetRootElement(document), elements);

    // The entry is appended first, so the marker equals its position counted from 1. An element
    // can hold one marker, which works because no element name occurs in two passes. Empty
    // attributes get neither entry nor marker.
    auto record = [&](xmlNode* node, const char* tag, const char* attribute, int state) {
        std::string value = Attribute(node, attribute);
        if (value.empty()) return;
        resources_.push_back({tag, attribute, value, state, 0, {}});
        xmlSetProp(node, BAD_CAST kMarker, BAD_CAST std::to_string(resources_.size()).c_str());
    };
    // Goes through all elements once per call, so entries are numbered by kind and not by place in
    // the page. The filter compares the whole attribute value without case: rel="stylesheet"
    // matches, rel="alternate stylesheet" does not.
    auto pass = [&](const char* element, const char* tag, const char* attribute, int state,
                    const char* filterName = nullptr, const char* filterValue = nullptr) {
        for (xmlNode* node : elements) {
            if (!NameIs(node, element)) continue;
            if (filterName && strcasecmp(Attribute(node, filterName).c_str(), filterValue) != 0)
                continue;
            record(node, tag, attribute, state);
        }
    };
    pass("body", "body", "background", kStateNew);
    pass("table", "table", "background", kStateNew);
    pass("td", "td", "background", kStateNew);
    pass("iframe", "iframe", "src", kStateNew);
    frames_ = std::any_of(elements.begin(), elements.end(),
                          [](xmlNode* node) { return NameIs(node, "frameset"); });
    pass("link", "link", "href", kStateNew, "rel", "stylesheet");
    pass("script", "script", "src", kStateNew);
    pass("img", "img", "src", kStateNew);
    pass("input", "input", "src", kStateNew, "type", "image");
    // Links are listed only so that RewritePage can make them absolute; FetchResources takes up
    // new entries alone. They must stay the last pass: a duplicate copies the first earlier entry
    // with its URL, and a link in front would give it no file.
    pass("a", "a", "href", kStateKeep);

    // The page text: the "html" element as the browser would give it.
    xmlBufferPtr buffer = xmlBufferCreate();
    // Has to follow the passes, as the markers reach the text only through this dump. The nodes in
    // `elements` belong to the document and are gone after xmlFreeDoc.
    htmlNodeDump(buffer, document, xmlDocGetRootElement(document));
    pageText_.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    xmlFreeDoc(document);

    pageFile_ = (pageFolder_.empty() ? workFolder_ : pageFolder_) + "index.htm";
    return true;
}

void C_IExplorer::FetchOne(CaptureResource& resource) {
    // Set first, so every early return below leaves the entry as failed, and RewritePage then uses
    // its full address.
    resource.state = kStateFailed;
    // Addresses with these characters are not tried: "pic.php?id=3" fails here without a request.
    if (resource.url.find_first_of("?*;=") != std::string::npos) return;
    const std::string resolved = ResolveRelativeUrl(pageUrl_, resource.url);
    char path[2048] = {};
    // Only the path is asked for. A path that does not fit the buffer makes the call fail, and so
    // the entry.
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!InternetCrackUrlA(resolved.c_str(), 0, 0, &parts)) return;
    if (path[0] == '\0' || std::strcmp(path, "/") == 0) return;

    const std::string folder = pageFolder_.empty() ? workFolder_ : pageFolder_;
    std::string last = LastComponent(path);
    const std::string base = SafeFileName(last, "unnamed");
    std::string name = base;
    WORD counter = 0;
    std::error_code error;
    const size_t dot = base.rfind('.');
    // The counter goes before the extension: if "photo.gif" is taken, the next try is
    // "photo(1).gif". A name whose only dot comes first counts as having no extension, so ".css"
    // becomes ".css(1)".
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string extension = stem.size() == base.size() ? "" : base.substr(dot);
    // Stopping at 65535 keeps the 16-bit counter from wrapping to 0 and looping on.
    while (fs::exists(folder + name, error) && counter < 0xFFFF) {
        ++counter;
        name = stem + "(" + std::to_string(counter) + ")" + extension;
    }
    WebTransfer transfer(nullptr, kPlainDownload, resolved, folder, false, 0, FetchStatus, 0, 0);
    transfer.SetPromptAllowed(false);
    // With no clash the transfer picks the name itself. localName is not read back from it, so its
    // choice must agree with `base`, or the page would point to a file that is not there.
    if (counter) transfer.SetTargetName(name);
    if (!transfer.Download()) return;
    resource.state = kStateFetched;
    resource.counter = counter;
    resource.localName = name;
}

// Runs as the worker of the progress dialog. Cancelling takes effect between files; entries not
// reached have no local name, so the page keeps their full addresses. The position counts failed
// files too.
void C_IExplorer::FetchAll() {
    int done = 0;
    for (auto& resource : resources_) {
        if (resource.state != kStateFetch) continue;
        if (ProgressCancelRequested()) break;
        ProgressSetFile(resource.url.c_str());
        FetchOne(resource);
        ProgressSetPosition(++done);
    }
    ProgressClose();
}

void C_IExplorer::FetchResources(HWND owner) {
    // Every new entry is fetched once; later entries of the same URL share its copy.
    int toFetch = 0;
    // Compares the addresses as written in the page, without case: with "a.gif" first and "A.GIF"
    // later, only the first is fetched. Two spellings that merely resolve to the same address are
    // fetched separately.
    for (size_t i = 0; i < resources_.size(); ++i) {
        if (resources_[i].state != kStateNew) continue;
        resources_[i].state = kStateFetch;
        ++toFetch;
        for (size_t j = i + 1; j < resources_.size(); ++j)
            if (resources_[j].state == kStateNew &&
                strcasecmp(resources_[j].url.c_str(), resources_[i].url.c_str()) == 0)
                resources_[j].state = kStateDuplicate;
    }
    SetCredentials("", "", ""); // the page's files are fetched without credentials
    ProgressStart start;
    start.dialogId = 201;
    start.instance = PlatformCurrentModule();
    start.owner = owner;
    start.title = "Download from Web in Progress";
    start.flags = kProgressBar;
    start.source = pageUrl_.c_str();
    // The range is a 16-bit value, so larger counts are held at 65535.
    start.rangeMax = WORD(std::min(toFetch, 0xFFFF));
    start.parameter = this;
    start.worker = [](void* self) { static_cast<C_IExplorer*>(self)->FetchAll(); };
    // `start` lives on this stack and the loop below reads what the worker stored, so this code
    // relies on the call returning only after FetchAll is done.
    ShowProgress(&start);
    // Duplicates take their first entry's state (with the duplicate mark) and copy.
    for (size_t j = 0; j < resources_.size(); ++j) {
        if (resources_[j].state != kStateDuplicate) continue;
        for (size_t i = 0; i < j; ++i) {
            // Entries with the duplicate bit are passed over, including those already filled in by
            // this loop, so the copy always comes from the entry that was really fetched.
            if ((resources_[i].state & kStateDuplicate) ||
                strcasecmp(resources_[i].url.c_str(), resources_[j].url.c_str()) != 0)
                continue;
            resources_[j].state = resources_[i].state | kStateDuplicate;
            resources_[j].counter = resources_[i].counter;
            resources_[j].localName = resources_[i].localName;
            break;
        }
    }
}

bool C_IExplorer::SavePage() {
    const std::string text = RewritePage(pageText_, resources_, pageUrl_);
    std::ofstream out(pageFile_, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Closed before the check, so that an error in writing the last buffered bytes also counts as
    // a failure.
    out.close();
    return bool(out);
}

// Returns 1 once index.htm is written and 0 otherwise. Once the store is found, every path reaches
// the release and the cursor reset at the end, so no early return may be added between them.
int C_IExplorer::Save(HWND owner) {
    if (!FindMoorboxStoreWithDialog()) return 0;
    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    static uint32_t variable = 0;
    MoorboxSave save(&variable);
    int result = 0;
    // Asked before anything is downloaded; when it returns false, the network is not touched.
    if (TheMoorboxStore().getSaveFileName(&save.record)) {
        FetchResources(owner);
        if (!SavePage()) {
            const std::string text = "Cannot write the page to " + pageFile_ + ".";
            ErrorBox(text.c_str());
        } else {
            // The page folder (what this capture made) goes to the store.
            int fetched = 0;
            // The exact comparison leaves out duplicates, whose state has an extra bit, so each
            // file counts once. The 1 added below stands for index.htm.
            for (const auto& resource : resources_)
                if (resource.state == kStateFetched) ++fetched;
            // With no page folder of its own, nothing is moved, since the work folder may hold
            // files that this capture did not make.
            if (!pageFolder_.empty() && fetched + 1 > 0)
                MoveIntoStore(owner, pageUrl_, FileList(pageFolder_), fetched + 1, save,
                              "Adding page to Moorbox failed.", false);
            result = 1;
        }
    }
    ReleaseMoorboxStore();
    SetCursor(cursor);
    return result;
}

// Frames are checked after parsing, when they are known, and before Save, so nothing is downloaded
// for a refused page. Each refusal returns 0, and the destructor of `capture` then decides about
// the folder.
int CapturePageToMoorbox(const std::string& workFolder, const std::string& html,
                         const std::string& url, const std::string& title, HWND owner) {
    if (workFolder.empty()) return 0;
    C_IExplorer capture(workFolder);
    if (!capture.CapturePage(html, url, title)) {
        ErrorBox("Unexpected error while communicating with Internet Explorer.");
        return 0;
    }
    if (capture.Frames()) {
        ErrorBox("This page contains frames.\nFrames downloading is not supported.");
        return 0;
    }
    return capture.Save(owner);
}

} // namespace fetchel

// Returns 0 on both paths; a null or empty folder does so without a message.
extern "C" DLLEXPORT int WINAPI saveDocumentFromIE_to_Moorbox(const char* workFolder) {
    if (!workFolder || !*workFolder) return 0;
    // The page comes from the automation objects of the foreground Internet Explorer
    // window, which this platform does not have.
    MessageBoxA(nullptr, "Internet Explorer is not running.", "Add to Moorbox",
                MB_OK | MB_ICONERROR);
    return 0;
}
