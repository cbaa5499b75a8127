// The panel in which the core's view of a document lives. It owns one client object,
// makes the core's application when it is constructed, makes the view inside its own
// window, opens its initial document (or a new empty one) in a queued call once the
// owner has finished building itself, and republishes the core's events.
#pragma once

#include "platform/win32.h"
#include "xmlobject.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

enum TLabelType { ltNone, ltNormal, ltSmall };
enum TPropViewType {
    vpNormal,
    vpPages,
    vpPreview,
    vpTreeViewAndNormal,
    vpTreeViewAndPages,
    vpTreeViewOnly
};

// The core's label flags for a label type (its option 1).
int LabelTypeFlags(TLabelType type);

class TXMLPanel : public QWidget {
public:
    using TNotifyEvent = std::function<void(TXMLPanel* sender)>;

    // Makes the core's application: a failure raises _com_error.
    explicit TXMLPanel(QWidget* parent = nullptr);
    ~TXMLPanel() override;

    _com_ptr_t<_XMLVrnApplication> GetApplication() const { return client_->GetApplication(); }
    _com_ptr_t<_XMLVrnHistory> GetHistory() const { return client_->GetHistory(); }
    _com_ptr_t<_XMLVrnDocument> GetDocument() const { return client_->GetDocument(); }
    _com_ptr_t<_XMLVrnView> GetView() const;
    _com_ptr_t<_XMLVrnMode> GetCurrentNode() const;
    _com_ptr_t<XMLVrnTextMode> GetCurrentElement() const;
    // The client, for the owner's thin operations and for the handlers stored in its
    // sinks.
    TXMLObject& Client() { return *client_; }

    bool OpenDocument(const VARIANT& source);
    bool OpenDocument(const QString& source);
    void NewDocument();
    void EnableHistory();
    void DisableHistory();
    bool HasFocus() const;
    void SetFocus();

    QString InitialDocument() const { return initialDocument_; }
    void SetInitialDocument(const QString& path);
    TPropViewType ViewType() const;
    void SetViewType(TPropViewType type);
    TLabelType LabelType() const;
    void SetLabelType(TLabelType type);
    bool UseHistory() const { return useHistory_; }
    void SetUseHistory(bool use);
    bool WantTab() const { return wantTab_; }
    void SetWantTab(bool want) { wantTab_ = want; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // The panel's own events; the core's others go straight into the client's sinks.
    void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }
    void SetOnUpdateDialog(TDocIntEvent handler);
    void SetOnFocused(TDocIntEvent handler) { onFocused_ = std::move(handler); }

    // The panel's window, in which the core's view window lives.
    HWND Window() const { return hwnd_; }
    // Answers what the panel's window answers to WM_GETDLGCODE.
    LRESULT DialogCode() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateWnd();
    // Queues the deferred initialisation for the next turn of the loop.
    void PostDeferredInit();
    void DeferredInit();
    void SetCoreOptions();
    void ShowContextMenu();
    bool TabLeavesPanel(bool forward);
    void WatchKeys(QObject* object);
    VARIANT_BOOL FocusedRelay(TEventSender* sender, int value);

    std::unique_ptr<TXMLObject> client_;
    _com_ptr_t<_XMLVrnView> heldView_;
    HWND hwnd_ = nullptr;
    WNDPROC baseProc_ = nullptr;
    bool windowExists_ = false;
    bool deferredInitPending_ = false;
    // Hidden by its owner when the initialisation was due: it runs once shown.
    bool initWaitsForShow_ = false;
    bool resizeEnabled_ = true;
    QString initialDocument_;
    TPropViewType viewType_ = vpPages;
    TLabelType labelType_ = ltNone;
    bool useHistory_ = false;
    bool wantTab_ = false;
    QMenu* popupMenu_ = nullptr;
    TNotifyEvent onCreate_;
    TDocIntEvent onUpdateDialog_;
    TDocIntEvent onFocused_;
};
