#pragma once

#include <QPointer>
#include <QWidget>

namespace umbrascope::ui {

// The one keyboard-focus indicator of the application: a ring drawn just outside whichever
// control has the focus, the same for every kind of control. A control given the focus by a
// mouse click shows it only when it takes typing (a text field). Install once.
class FocusRing : public QObject {
    Q_OBJECT

public:
    static FocusRing& install();
    // The ring, when one is installed.
    static FocusRing* installed();

    // The control the ring is drawn around, when shown.
    QWidget* target() const;
    // The widget that draws the ring (a child of the control's parent), when there is one.
    QWidget* overlay() const { return overlay_; }

    static constexpr int kWidth = 2;
    static constexpr int kGap = 1;  // between the control's edge and the ring

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void follow(QWidget* widget, Qt::FocusReason reason);
    void place();
    void hideRing();

    QPointer<QWidget> target_;
    QPointer<QWidget> keyboardTarget_;  // the last control the ring was shown on
    // Lives inside a window, so it goes when that window goes; a new one is made as needed.
    QPointer<QWidget> overlay_;
};

}  // namespace umbrascope::ui
