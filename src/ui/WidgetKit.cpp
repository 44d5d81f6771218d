#include "ui/WidgetKit.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/Theme.h"

namespace umbrascope {

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
}

void makeProminent(QAbstractButton* button) {
    button->setProperty("prominent", true);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// ---- SegmentedPicker ----

SegmentedPicker::SegmentedPicker(QStringList labels, QWidget* parent) : QWidget(parent), labels_(std::move(labels)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (index == current_) return;
    current_ = index;
    update();
}

QSize SegmentedPicker::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 4;
    int widest = 0;
    for (const auto& l : labels_) widest = std::max(widest, fm.horizontalAdvance(l));
    w += count() * (widest + 24);
    return {w, fm.height() + 10};
}

QSize SegmentedPicker::minimumSizeHint() const { return sizeHint(); }

QRect SegmentedPicker::segmentRect(int index) const {
    if (count() == 0) return {};
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const double w = inner.width() / static_cast<double>(count());
    const int x0 = inner.left() + static_cast<int>(index * w);
    const int x1 = inner.left() + static_cast<int>((index + 1) * w);
    return {x0, inner.top(), x1 - x0, inner.height()};
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawRoundedRect(track, 7, 7);
    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i);
        if (i == current_) {
            p.setPen(QPen(QColor(255, 255, 255, 30), 1));
            p.setBrush(QColor(0x63, 0x63, 0x68));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        } else if (i > 0 && i - 1 != current_) {
            p.setPen(QPen(QColor(255, 255, 255, 28), 1));
            p.drawLine(QPointF(r.left() + 0.5, r.top() + 5), QPointF(r.left() + 0.5, r.bottom() - 4));
        }
        p.setPen(i == current_ ? theme::primary() : theme::withOpacity(theme::primary(), 0.82));
        QFont f = font();
        if (i == current_) f.setWeight(QFont::Medium);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, labels_[i]);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme::withOpacity(theme::accent(), 0.8), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            emit activated(i);
            return;
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || count() == 0) return QWidget::keyPressEvent(event);
    const int next = std::clamp(current_ + step, 0, count() - 1);
    if (next == current_) return;
    setCurrentIndex(next);
    emit activated(next);
}

// ---- ToggleSwitch ----

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, 38, 22).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme::accent() : QColor(255, 255, 255, 40));
    if (!isEnabled()) p.setOpacity(0.4);
    p.drawRoundedRect(track, 11, 11);
    const double d = 18;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(QRectF(x, track.top() + 2.5, d, d));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setPen(QPen(theme::withOpacity(theme::accent(), 0.7), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), 12, 12);
    }
}

// ---- SelectableCard ----

SelectableCard::SelectableCard(const QString& title, const QString& subtitle, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repaint the hover highlight
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(look.padding);
    column->setSpacing(look.lineSpacing);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    title_ = makeLabel(title, theme::weighted(font(), look.titleWeight), theme::primary(), this);
    check_ = new QLabel(this);
    const int checkSize = look.smallSubtitle ? 13 : 15;
    check_->setPixmap(theme::symbolPixmap(QStringLiteral("checkmark.circle.fill"), theme::accent(), checkSize,
                                          devicePixelRatioF()));
    check_->setVisible(false);
    top->addWidget(title_);
    top->addStretch(1);
    top->addWidget(check_);
    column->addLayout(top);
    subtitle_ = makeLabel(subtitle, look.smallSubtitle ? theme::caption2Font() : theme::captionFont(),
                          theme::secondary(), this);
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(subtitle_);
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_), static_cast<QWidget*>(check_)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title);
}

void SelectableCard::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    check_->setVisible(on);
    update();
}

QSize SelectableCard::sizeHint() const { return layout()->sizeHint(); }
QSize SelectableCard::minimumSizeHint() const { return layout()->minimumSize(); }
int SelectableCard::heightForWidth(int width) const { return layout()->heightForWidth(width); }

void SelectableCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = on_ ? theme::withOpacity(theme::accent(), 0.14)
                            : theme::withOpacity(theme::primary(), isDown() ? 0.09 : underMouse() ? 0.06 : 0.04);
    const QColor border = on_ ? theme::withOpacity(theme::accent(), look_.onBorderOpacity)
                              : theme::withOpacity(theme::primary(), 0.08);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, look_.radius, look_.radius);
    if (hasFocus()) {
        p.setPen(QPen(theme::withOpacity(theme::accent(), 0.8), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), look_.radius - 1, look_.radius - 1);
    }
}

// ---- ColorWell ----

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::choose);
}

void ColorWell::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void ColorWell::pick(const QColor& color) {
    setColor(QColor(color.red(), color.green(), color.blue()));
    emit colorPicked(color);
}

void ColorWell::choose() {
    // Modal on purpose: one well at a time, and the pick arrives as one write.
    const QColor picked = QColorDialog::getColor(color_, window(), accessibleName(), QColorDialog::DontUseNativeDialog);
    if (picked.isValid()) pick(picked);
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1));
    p.setBrush(QColor(255, 255, 255, isDown() ? 40 : 22));
    p.drawRoundedRect(outer, 6, 6);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(color_);
    p.drawRoundedRect(outer.adjusted(3.5, 3.5, -3.5, -3.5), 3.5, 3.5);
}

// ---- FormSection ----

namespace {

// The rounded background of a section with separators between its visible rows.
class FormGroup : public QWidget {
public:
    explicit FormGroup(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 14), 1));
        p.setBrush(theme::groupBackground());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(theme::separator(), 1));
        const QWidget* previous = nullptr;
        for (QObject* o : children()) {
            auto* row = qobject_cast<QWidget*>(o);
            if (!row || !row->isVisibleTo(this) || !row->property("formRow").toBool()) continue;
            if (previous) p.drawLine(12, row->y(), width() - 12, row->y());
            previous = row;
        }
    }
};

}  // namespace

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = makeLabel(header, theme::weighted(font(), QFont::DemiBold), theme::primary(), this);
        title->setObjectName(QStringLiteral("sectionHeader"));
        title->setContentsMargins(10, 0, 0, 0);
        column->addWidget(title);
    }
    group_ = new FormGroup(this);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(group_);
    if (!footer.isEmpty()) {
        auto* note = makeLabel(footer, theme::captionFont(), theme::secondary(), this);
        note->setObjectName(QStringLiteral("sectionFooter"));
        note->setWordWrap(true);
        note->setContentsMargins(10, 0, 10, 0);
        column->addWidget(note);
    }
}

QWidget* FormSection::addRow(const QString& label, QWidget* content) {
    auto* row = new QWidget(group_);
    row->setProperty("formRow", true);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 12, 7);
    line->setSpacing(12);
    auto* title = makeLabel(label, font(), theme::primary(), row);
    title->setObjectName(QStringLiteral("rowLabel"));
    line->addWidget(title);
    line->addStretch(1);
    line->addWidget(content, 0, Qt::AlignVCenter);
    row->setMinimumHeight(38);
    rows_->addWidget(row);
    return row;
}

QWidget* FormSection::addFullRow(QWidget* content, QMargins margins) {
    auto* row = new QWidget(group_);
    row->setProperty("formRow", true);
    auto* line = new QVBoxLayout(row);
    line->setContentsMargins(margins);
    line->addWidget(content);
    rows_->addWidget(row);
    return row;
}

// ---- FormPane ----

FormPane::FormPane(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    column_ = new QVBoxLayout(page);
    // The extra 8 points on top of the form's own margin.
    column_->setContentsMargins(20, 12 + 8, 20, 20);
    column_->setSpacing(18);
    column_->addStretch(1);
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}

FormSection* FormPane::addSection(const QString& header, const QString& footer) {
    auto* section = new FormSection(header, footer, widget());
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

// ---- RoundedFrame ----

namespace {

// Paints the window colour outside the rounded rectangle and the border inside it. Drawn
// once per size into a pixmap: the content below (a live preview) repaints many times a
// second, and only the corners and the one-pixel border ever need the overlay again.
class RoundedOverlay : public QWidget {
public:
    RoundedOverlay(int radius, QWidget* parent) : QWidget(parent), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const qreal dpr = devicePixelRatioF();
        if (cache_.size() != size() * dpr || cache_.devicePixelRatio() != dpr) rebuild(dpr);
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const QRect& r : event->region() & drawn_)
            p.drawPixmap(r, cache_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }

private:
    void rebuild(qreal dpr) {
        cache_ = QPixmap(size() * dpr);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()).adjusted(-1, -1, 1, 1));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(outside.subtracted(inside), theme::groupBackground());
        p.setPen(QPen(QColor(255, 255, 255, 20), 1));  // white at 8 %
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
        // The corners and the border strips: everything else of the pixmap is clear.
        const int c = radius_ + 1, w = width(), h = height();
        drawn_ = QRegion(0, 0, w, 1) + QRegion(0, h - 1, w, 1) + QRegion(0, 0, 1, h) + QRegion(w - 1, 0, 1, h) +
                 QRegion(0, 0, c, c) + QRegion(w - c, 0, c, c) + QRegion(0, h - c, c, c) + QRegion(w - c, h - c, c, c);
    }

    int radius_;
    QPixmap cache_;
    QRegion drawn_;
};

}  // namespace

RoundedFrame::RoundedFrame(QWidget* content, int radius, QWidget* parent)
    : QWidget(parent), content_(content), radius_(radius) {
    content_->setParent(this);
    overlay_ = new RoundedOverlay(radius, this);
    overlay_->raise();
}

void RoundedFrame::resizeEvent(QResizeEvent*) {
    content_->setGeometry(rect());
    overlay_->setGeometry(rect());
    overlay_->raise();
    // Controls placed over the content by the owner stay above the border.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != content_ && w != overlay_) w->raise();
}

}  // namespace umbrascope
