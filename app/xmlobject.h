// The client of the core that one document panel owns: the core's application object,
// the panel's main document, an optional navigation history, and the two event sinks
// through which the core's events reach the panel's handlers. Its operations are thin
// calls into the core; a failing call raises _com_error (see corecall.h), and an
// operation whose object is missing does nothing.
#pragma once

#include "appeventsink.h"
#include "doceventsink.h"

#include <QString>

#include <memory>

class TXMLObject : public TEventSender {
public:
    TXMLObject();
    ~TXMLObject() override;
    TXMLObject(const TXMLObject&) = delete;
    TXMLObject& operator=(const TXMLObject&) = delete;

    // Creates the core's application object and connects the application sink to it.
    void CreateApplication();
    void NewDocument();
    // Opens a path, URL or XML text as the main document; false (the old document
    // stays) when the core gives none, or a path or URL gives a document without a path.
    bool OpenDocument(const VARIANT& source);
    void CreateHistory(HWND parent);
    void ReleaseHistory();
    void NavigateHistory(_XMLVrnHistory* history, const VARIANT& source);
    void Print();
    void SaveDocumentAs(const VARIANT& path);
    void Undo();
    void Redo();
    // Makes the active document's view inside `parent` (a window) and connects the
    // document sink; empty when `parent` is not a window.
    _com_ptr_t<_XMLVrnView> CreateView(HWND parent);

    _com_ptr_t<_XMLVrnApplication> GetApplication() const { return application_; }
    // The history's active document with a history, else the main document.
    _com_ptr_t<_XMLVrnDocument> GetDocument() const;
    _com_ptr_t<_XMLVrnView> GetView() const;
    _com_ptr_t<_XMLVrnMode> GetMode() const;
    _com_ptr_t<_XMLVrnHistory> GetHistory() const { return history_; }
    HWND ParentWindow() const { return parent_; }

    void SetDocumentPath(const QString& path);
    void SetViewType(int kind);
    int GetViewType() const;
    void SetZoomMode(int kind);
    int GetZoomMode() const;
    void SetZoomPercent(int percent);
    int GetZoomPercent() const;
    void Cut();
    void Copy();
    void Paste();
    // Sizes the view, never below 185 x 41.
    void ResizeView(int width, int height);
    void ConnectDocumentEvents();
    void DisconnectDocumentEvents();
    void CloseDocument();

    // The event handlers live in the sinks; assigning one counts for the sink.
    TXMLAppEventSink& AppSink() { return *appSink_; }
    TXMLDocEventSink& DocSink() { return *docSink_; }

private:
    _com_ptr_t<_XMLVrnApplication> application_;
    _com_ptr_t<_XMLVrnDocument> document_;
    _com_ptr_t<_XMLVrnHistory> history_;
    HWND parent_ = nullptr;
    std::unique_ptr<TXMLAppEventSink> appSink_;
    std::unique_ptr<TXMLDocEventSink> docSink_;
};

// The smallest size the core's view is given.
inline constexpr int kMinViewWidth = 185;
inline constexpr int kMinViewHeight = 41;
