#pragma once

#include <QPointer>
#include <QWidget>

namespace umbrascope::ui {

// The one keyboard-focus indicator of the application: a ring drawn just outside whichever
// control has the focus, the same for every kind of control. A control given the focus by a
// mouse click shows it only when it takes typing (a text field). Install once.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    static FocusRing& install();
    // The ring, when one is installed.
    static FocusRing* installed();

    // The control the ring is drawn around, when shown.
    QWidget* target() const { return isVisible() ? target_.data() : nullptr; }

    static constexpr int kWidth = 2;
    static constexpr int kGap = 1;  // between the control's edge and the ring

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void follow(QWidget* widget, Qt::FocusReason reason);
    void place();

    QPointer<QWidget> target_;
    QPointer<QWidget> keyboardTarget_;  // the last control the ring was shown on
};

}  // namespace umbrascope::ui
