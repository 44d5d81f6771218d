#include "ui/FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>

#include "ui/Theme.h"

namespace umbrascope::ui {

namespace {

FocusRing*& instance() {
    static FocusRing* ring = nullptr;
    return ring;
}

// Rounded like the control it surrounds; controls may say so with a "focusRadius" property.
double radiusOf(const QWidget* w) {
    const QVariant r = w->property("focusRadius");
    return r.isValid() ? r.toDouble() : 6.0;
}

// Paints the ring around the control it is placed over.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QPointer<QWidget> around;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!around) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::focusRing(), FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        const double inset = FocusRing::kWidth / 2.0;
        const double radius = radiusOf(around) + FocusRing::kGap + inset;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
};

}  // namespace

FocusRing& FocusRing::install() {
    if (!instance()) instance() = new FocusRing();
    return *instance();
}

FocusRing* FocusRing::installed() { return instance(); }

FocusRing::FocusRing() : QObject(qApp) { qApp->installEventFilter(this); }

QWidget* FocusRing::target() const { return overlay_ && overlay_->isVisible() ? target_.data() : nullptr; }

void FocusRing::hideRing() {
    if (overlay_) overlay_->hide();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w != overlay_ && w->hasFocus())
                follow(w, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == target_ && !target_->hasFocus()) {
                hideRing();
                target_ = nullptr;
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (target_ && overlay_ && overlay_->isVisible() &&
                (watched == target_ || (watched != overlay_->parentWidget() && watched->isWidgetType() &&
                                        overlay_->parentWidget()->isAncestorOf(static_cast<QWidget*>(watched)) &&
                                        static_cast<QWidget*>(watched)->isAncestorOf(target_))))
                place();
            break;
        default:
            break;
    }
    return false;
}

void FocusRing::follow(QWidget* widget, Qt::FocusReason reason) {
    const bool returning = reason == Qt::ActiveWindowFocusReason && widget == keyboardTarget_;
    target_ = widget;
    // Shown for focus the keyboard moved (or a program moved on the keyboard's behalf), on a
    // window coming back to the control that had it, and always on a text field; not for a
    // click, nor for the first focus of a window that just opened.
    const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                            reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    const bool types = qobject_cast<QLineEdit*>(widget) != nullptr;
    if (!(byKeyboard || returning || types) || !widget->parentWidget() || widget->isWindow()) {
        if (reason != Qt::ActiveWindowFocusReason) keyboardTarget_ = nullptr;
        hideRing();
        return;
    }
    keyboardTarget_ = widget;
    place();
}

void FocusRing::place() {
    if (!target_ || !target_->isVisible() || !target_->parentWidget()) {
        hideRing();
        return;
    }
    // The nearest ancestor that holds the whole ring, so it is not cut at a tight parent's edge.
    const int reach = kWidth + kGap;
    QWidget* host = target_->parentWidget();
    QRect ring = target_->geometry().adjusted(-reach, -reach, reach, reach);
    while (!host->rect().contains(ring) && !host->isWindow() && host->parentWidget()) {
        ring.translate(host->pos());
        host = host->parentWidget();
    }
    if (!overlay_) overlay_ = new RingOverlay(host);
    if (overlay_->parentWidget() != host) overlay_->setParent(host);
    static_cast<RingOverlay*>(overlay_.data())->around = target_;
    overlay_->setGeometry(ring);
    overlay_->show();
    overlay_->raise();
    overlay_->update();
}

}  // namespace umbrascope::ui
