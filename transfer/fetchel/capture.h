// The page capture into Moorbox: the resources a page refers to, their download under the
// progress dialog, the rewrite of the page to its local copies, and the hand-over of the
// page folder to the store.
#pragma once

#include "platform/win32.h"

#include <string>
#include <vector>

namespace fetchel {

// Resource states.
constexpr int kStateNew = 0;
constexpr int kStateKeep = 1; // not to be fetched (a query, or a hyperlink)
constexpr int kStateFetch = 2;
constexpr int kStateDuplicate = 4; // added to the state of a later duplicate
constexpr int kStateFetched = 8;
constexpr int kStateFailed = 16; // fetching or failed

struct CaptureResource {
    std::string tag;       // the element the reference was found on
    std::string attribute; // the attribute holding it
    std::string url;       // as it stood in the attribute
    int state = kStateNew;
    WORD counter = 0;      // the "(n)" suffix of the local copy; 0 for none
    std::string localName; // the local copy's name once fetched
};

// The URL resolved against a base page URL: the base gets a "/" unless it names an
// ".htm" or ".html" page or already ends in "/".
std::string ResolveRelativeUrl(const std::string& base, const std::string& relative);
// The page folder's name from the page title.
std::string CaptureFolderName(const std::string& title);
// Rewrites every well-formed marker of the page text to the local copy or the absolute URL
// of its resource; anything else that reads like a marker is passed over.
std::string RewritePage(const std::string& text, const std::vector<CaptureResource>& resources,
                        const std::string& pageUrl);

class C_IExplorer {
public:
    explicit C_IExplorer(const std::string& workFolder);
    // Removes what this capture made (its page folder), nothing else.
    ~C_IExplorer();
    C_IExplorer(const C_IExplorer&) = delete;
    C_IExplorer& operator=(const C_IExplorer&) = delete;

    // Takes the page as the browser hands it over (its HTML text, URL and title): makes
    // the page folder, records the resources, marks them and keeps the page text.
    bool CapturePage(const std::string& html, const std::string& url, const std::string& title);
    // Fetches the resources under the progress dialog 201.
    void FetchResources(HWND owner);
    // Rewrites the page and writes it as the page file; false when it could not be written.
    bool SavePage();
    // The whole save after the capture: the store's dialog, the fetch, the page, the move.
    // 1 when the page was handed on.
    int Save(HWND owner);

    bool Frames() const { return frames_; }
    const std::vector<CaptureResource>& Resources() const { return resources_; }
    const std::string& PageText() const { return pageText_; }
    const std::string& PageFile() const { return pageFile_; }
    const std::string& PageFolder() const { return pageFolder_; }
    const std::string& FolderName() const { return title_; }
    const std::string& PageUrl() const { return pageUrl_; }

    // The worker of the fetch dialog.
    void FetchAll();

private:
    void FetchOne(CaptureResource& resource);

    std::string pageUrl_;
    std::string workFolder_; // ends in "/"
    std::string title_;      // the page title, then the page folder's name
    bool deleteMade_ = true; // remove the page folder this capture made
    std::vector<CaptureResource> resources_;
    std::string pageText_;
    std::string pageFile_;
    std::string pageFolder_; // the page folder this capture made (ends in "/"), or empty
    bool frames_ = false;
};

// Everything after the browser step, for a page given as HTML text, URL and title: the
// frames refusal, the capture, the save. 1 when the page was handed to the store.
int CapturePageToMoorbox(const std::string& workFolder, const std::string& html,
                         const std::string& url, const std::string& title, HWND owner);

} // namespace fetchel
