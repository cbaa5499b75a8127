// View > Zoom...: how the form view is scaled, by a kind (whole page, page width,
// margins width) or by a percentage from 25 to 400 shown alike in an edit, its up-down
// arrows and a track bar.
#pragma once

#include "updowncontrol.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QRadioButton;
class QSlider;
class QToolButton;
class TXMLObject;

// The zoom of a view as the dialog reads and sets it (the form view's client object in
// the program; a stand-in in the tests).
class ZoomView {
public:
    // The kinds of zoom.
    enum Kind { FitMargin = 0, FitPage = 1, WholePage = 2, Percentage = 3 };

    virtual ~ZoomView() = default;
    virtual int ZoomKind() const = 0;
    virtual int ZoomPercent() const = 0;
    virtual void SetZoomKind(int kind) = 0;
    virtual void SetZoomPercent(int percent) = 0;
};

// The zoom of the client object of a form view (not owned).
class XMLObjectZoom : public ZoomView {
public:
    explicit XMLObjectZoom(TXMLObject& client) : client_(client) {}
    int ZoomKind() const override;
    int ZoomPercent() const override;
    void SetZoomKind(int kind) override;
    void SetZoomPercent(int percent) override;

private:
    TXMLObject& client_;
};

class TZoomDialog : public QDialog {
public:
    static constexpr int kMinPercent = 25;
    static constexpr int kMaxPercent = 400;

    // The view is the caller's and outlives the dialog.
    explicit TZoomDialog(ZoomView& view, QWidget* parent = nullptr);

    QLineEdit* EditZoom() const { return editZoom_; }
    UpDownControl* UpDownZoom() const { return upDownZoom_; }
    QSlider* TrackBar() const { return trackBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    void CheckRadio(QRadioButton* sender);
    void TrackBarChange();
    void UpDownZoomChanged();
    void EditZoomChange();
    // False when the edit holds a text that is no number (told to the user).
    bool EditZoomExit();
    void ButtonOKClick();
    // The up-down control, the edit and the track bar to one percentage.
    void ShowPercent(int percent, bool withEdit);

    ZoomView& view_;
    bool updating_ = false;
    // The edit's text was no number when it was last left.
    bool exitRefused_ = false;
    QRadioButton* radioFitPage_;
    QRadioButton* radioFullPage_;
    QRadioButton* radioZoom100_;
    QRadioButton* radioFitMargin_;
    QRadioButton* radioPercent_;
    QLineEdit* editZoom_;
    UpDownControl* upDownZoom_;
    QSlider* trackBar_;
};

// Shows the zoom dialog on the view modally; the view takes the choice when it is
// closed with OK.
void ViewZoomDlgExecute(QWidget* owner, ZoomView& view);
