/*
 * Supplies the painted controls, the layouts and the form containers of the settings window. The
 * controls read theme colours afresh in paintEvent, so a repaint is enough after a scheme change;
 * the two pixmaps that are kept, the card's check mark and the frame's overlay, are rebuilt on
 * schemeChanged. The custom layouts share one design: a single arrange() both measures and places,
 * and a flag says which, so heightForWidth and setGeometry cannot disagree. FormPane stacks
 * FormSections, whose rows are plain widgets marked with a property that the section background
 * looks for when it draws separators.
 */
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

namespace umbrascope::ui {

QLabel* makeLabel(const QString& text, const QFont& font, theme::Ink ink, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setLabelColor(label, ink);
    return label;
}

// Stores the role as a dynamic property next to the colour, so that the label can be recoloured
// for another scheme without its creator. Colouring a label through theme::colorLabel alone would
// leave no role behind.
void setLabelColor(QLabel* label, theme::Ink ink) {
    label->setProperty("ink", static_cast<int>(ink));
    theme::colorLabel(label, theme::color(ink));
}

// A style sheet rule that selects on a dynamic property is not evaluated again when the property
// changes; unpolishing and polishing the button makes the style look at it afresh.
void makeProminent(QAbstractButton* button) {
    button->setProperty("prominent", true);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// The pin is a child of the host and so dies with it. The position is computed in the host's
// coordinates, so the pinned widget has to be a direct child of the host.
CornerPin::CornerPin(QWidget* host, QWidget* pinned) : QObject(host), host_(host), pinned_(pinned) {
    host->installEventFilter(this);
}

bool CornerPin::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        // The size must be settled before the move, because the x position depends on it: an 80
        // wide widget in a 400 wide host lands at x = 310, 10 from the right edge.
        pinned_->adjustSize();
        pinned_->move(host_->width() - pinned_->width() - 10, 10);
        pinned_->raise();
    }
    // The event is only observed; returning true would keep the host from handling its own resize
    // and show.
    return false;
}

// ---- SegmentedPicker ----

SegmentedPicker::SegmentedPicker(QStringList labels, QWidget* parent) : QWidget(parent), labels_(std::move(labels)) {
    // Focus comes by Tab and not by click, so the arrow keys work for keyboard users while a mouse
    // click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Changes the selection silently; activated() is emitted by the mouse and key handlers, so a
// programmatic update does not look like a user's choice. The index is not range-checked: one
// outside the labels simply leaves no segment highlighted.
void SegmentedPicker::setCurrentIndex(int index) {
    if (index == current_) return;
    current_ = index;
    update();
}

// Room for equal segments as wide as the widest label plus 24, and a 2 pixel inset at either end.
// Labels 20, 50 and 30 wide give 4 + 3 * 74 = 226.
QSize SegmentedPicker::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 4;
    int widest = 0;
    for (const auto& l : labels_) widest = std::max(widest, fm.horizontalAdvance(l));
    w += count() * (widest + 24);
    return {w, fm.height() + 10};
}

// Narrower than equal segments allow, each segment keeps its own label's width plus the
// share of what is left.
QSize SegmentedPicker::minimumSizeHint() const {
    // Adds up the labels' own widths plus 14 each, so labels 20, 50 and 30 wide give 4 + 34 + 64 +
    // 44 = 146. segmentRect() then shares the 14s out again as spare width.
    const QFontMetrics fm(font());
    int w = 4;
    for (const auto& l : labels_) w += fm.horizontalAdvance(l) + 14;
    return {w, fm.height() + 10};
}

// The one source of segment geometry, used for both painting and hit testing. Outside the equal
// case it reads labels_[index], so the index must be valid.
QRect SegmentedPicker::segmentRect(int index) const {
    if (count() == 0) return {};
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const QFontMetrics fm(font());
    int widest = 0;
    int natural = 0;
    for (const auto& l : labels_) {
        widest = std::max(widest, fm.horizontalAdvance(l));
        natural += fm.horizontalAdvance(l);
    }
    // Equal segments are used while the widest label still has 14 to spare. For labels 20, 50 and
    // 30, a width of 226 leaves 222 inside, at least 3 * 64 = 192, so each gets 74. A width of 146
    // leaves 142: the spare 42 is split three ways and the segments become 34, 64 and 44.
    const bool equal = inner.width() >= count() * (widest + 14);
    const double spare = std::max(0, inner.width() - natural) / static_cast<double>(count());
    double x = inner.left();
    for (int i = 0; i < index; ++i)
        x += equal ? inner.width() / static_cast<double>(count()) : fm.horizontalAdvance(labels_[i]) + spare;
    const double w = equal ? inner.width() / static_cast<double>(count()) : fm.horizontalAdvance(labels_[index]) + spare;
    const int x0 = static_cast<int>(x);
    // Edges are truncated from running fractions, so neighbours meet without gaps; the last
    // segment ends at the inner edge itself and absorbs the rounding. The + 1 is there because
    // QRect::right() is the last pixel inside, not the edge.
    const int x1 = index == count() - 1 ? inner.right() + 1 : static_cast<int>(x + w);
    return {x0, inner.top(), x1 - x0, inner.height()};
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline on whole
    // pixels and keeps it inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::withOpacity(theme::primary(), 20 / 255.0), 1));
    p.setBrush(theme::withOpacity(theme::primary(), 18 / 255.0));
    p.drawRoundedRect(track, 7, 7);
    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i);
        if (i == current_) {
            p.setPen(QPen(theme::withOpacity(theme::primary(), 30 / 255.0), 1));
            p.setBrush(theme::scheme() == theme::Scheme::dark ? QColor(0x63, 0x63, 0x68) : QColor(Qt::white));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        } else if (i > 0 && i - 1 != current_) {
            // The divider sits on the segment's left edge and is left out next to the selected
            // segment on either side, where the highlight already marks the boundary.
            p.setPen(QPen(theme::withOpacity(theme::primary(), 28 / 255.0), 1));
            p.drawLine(QPointF(r.left() + 0.5, r.top() + 5), QPointF(r.left() + 0.5, r.bottom() - 4));
        }
        p.setPen(i == current_ ? theme::primary() : theme::withOpacity(theme::primary(), 0.82));
        QFont f = font();
        // The heavier weight affects only the drawing. Segments are measured in the plain font, so
        // they do not shift when the selection moves.
        if (i == current_) f.setWeight(QFont::Medium);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, labels_[i]);
    }
}

// QWidget ignores a press by default, which would pass it on to the parent; accepting it keeps the
// click with the picker.
void SegmentedPicker::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The segment under the release point counts, not the one pressed, and a release outside the
// segments does nothing. Clicking the segment that is already current still emits activated(),
// unlike the arrow keys.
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
    // The check for no segments also protects the clamp below, whose upper bound would be -1, less
    // than its lower bound. Other keys go to the base class so that they can propagate.
    if (step == 0 || count() == 0) return QWidget::keyPressEvent(event);
    // Stops at either end instead of wrapping: with three segments, Right on index 2 stays at 2,
    // and the key is consumed without a signal.
    const int next = std::clamp(current_ + step, 0, count() - 1);
    if (next == current_) return;
    setCurrentIndex(next);
    emit activated(next);
}

// ---- ToggleSwitch ----

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    // QAbstractButton then flips the state on click and emits toggled() itself; the class only has
    // to paint isChecked().
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 38 by 22 track is centred, so a widget given a larger size does not stretch it.
    const QRectF track = QRectF(0, 0, 38, 22).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme::accent() : theme::withOpacity(theme::primary(), 40 / 255.0));
    if (!isEnabled()) p.setOpacity(0.4);
    p.drawRoundedRect(track, 11, 11);
    const double d = 18;
    // The 18 wide knob keeps 2 from the track's end: measured from the track's left it starts at
    // 38 - 2 - 18 = 18 when checked and at 2 when not.
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    // The shadow is the same circle half a pixel lower, drawn first so that the knob covers all
    // but its lower rim.
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(QRectF(x, track.top() + 2.5, d, d));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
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
    title_ = makeLabel(title, theme::weighted(font(), look.titleWeight), theme::Ink::primary, this);
    check_ = new QLabel(this);
    const int checkSize = look.smallSubtitle ? 13 : 15;
    check_->setPixmap(theme::symbolPixmap(QStringLiteral("checkmark.circle.fill"), theme::accent(), checkSize,
                                          devicePixelRatioF()));
    check_->setVisible(false);
    // The check mark is a pixmap with the accent colour baked in, so it has to be rendered again
    // for a new scheme. Passing the card as context ends the connection when the card is
    // destroyed.
    connect(&theme::Changes::shared(), &theme::Changes::schemeChanged, this, [this, checkSize] {
        check_->setPixmap(theme::symbolPixmap(QStringLiteral("checkmark.circle.fill"), theme::accent(), checkSize,
                                              devicePixelRatioF()));
    });
    top->addWidget(title_);
    top->addStretch(1);
    top->addWidget(check_);
    column->addLayout(top);
    subtitle_ = makeLabel(subtitle, look.smallSubtitle ? theme::caption2Font() : theme::captionFont(),
                          theme::Ink::secondary, this);
    subtitle_->setObjectName(QStringLiteral("cardCaption"));
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(subtitle_);
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_), static_cast<QWidget*>(check_)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The title is shown by a child label and the button's own text stays empty, so assistive
    // tools need the name set here.
    setAccessibleName(title);
}

// The selected state is the card's own on_, separate from the button's checked state. A click does
// not change it; whoever handles the click calls setOn() on the cards concerned.
void SelectableCard::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    check_->setVisible(on);
    update();
}

QSize SelectableCard::sizeHint() const { return layout()->sizeHint(); }
QSize SelectableCard::minimumSizeHint() const { return layout()->minimumSize(); }
// The subtitle wraps, so a narrower card needs more height; the inner layout works that out.
int SelectableCard::heightForWidth(int width) const { return layout()->heightForWidth(width); }

void SelectableCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Being selected takes precedence over the pressed and hover tints, and pressed is tested
    // before hover because a pressed card is normally under the mouse as well.
    const QColor fill = on_ ? theme::withOpacity(theme::accent(), 0.14)
                            : theme::withOpacity(theme::primary(), isDown() ? 0.09 : underMouse() ? 0.06 : 0.04);
    const QColor border = on_ ? theme::withOpacity(theme::accent(), look_.onBorderOpacity)
                              : theme::withOpacity(theme::primary(), 0.08);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, look_.radius, look_.radius);
}

// ---- ColorWell ----

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::choose);
}

// Does not emit colorPicked, so an owner can push a stored colour into the well without hearing it
// back.
void ColorWell::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

// The well keeps an opaque RGB copy, while the signal passes on the colour as the dialog gave it.
// The copy also makes the comparison in setColor() dependable, since QColor values of different
// colour models compare unequal.
void ColorWell::pick(const QColor& color) {
    setColor(QColor(color.red(), color.green(), color.blue()));
    emit colorPicked(color);
}

void ColorWell::choose() {
    // Window-modal: one well at a time. Every colour the user passes over is shown at once;
    // Cancel puts the colour the well had back.
    auto* dialog = new QColorDialog(color_, window());
    dialog->setObjectName(QStringLiteral("colorDialog"));
    dialog->setWindowTitle(accessibleName());
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    // Each click creates a new dialog, which deletes itself on closing; otherwise closed ones
    // would pile up under the window until it went.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted before the dialog's colour signals are connected, so a listener hears of the start
    // ahead of the first colorPicked and can note the old colour for a cancel.
    emit choosingStarted();
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        if (c.isValid()) pick(c);
    });
    // Accepting reports the final colour once more, even if it was already passed on while
    // browsing, so listeners should expect the same value twice.
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& c) {
        if (c.isValid()) pick(c);
    });
    connect(dialog, &QDialog::rejected, this, &ColorWell::cancelled);
    dialog_ = dialog;
    // open() returns at once, so the result arrives through the connections above and not from
    // this call.
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::withOpacity(theme::primary(), 50 / 255.0), 1));
    p.setBrush(theme::withOpacity(theme::primary(), (isDown() ? 40 : 22) / 255.0));
    p.drawRoundedRect(outer, 6, 6);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(color_);
    p.drawRoundedRect(outer.adjusted(3.5, 3.5, -3.5, -3.5), 3.5, 3.5);
}

// ---- ArrangedLayout ----

ArrangedLayout::~ArrangedLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// The layout owns the items, which its destructor deletes. A widget item does not own its widget;
// that belongs to its parent widget.
void ArrangedLayout::addItem(QLayoutItem* item) { items_.append(item); }
int ArrangedLayout::count() const { return static_cast<int>(items_.size()); }
// value() yields a null pointer for an index out of range, which is how Qt's layout code detects
// the end when it walks the items.
QLayoutItem* ArrangedLayout::itemAt(int index) const { return items_.value(index); }
// Hands the item over to the caller without deleting it. The null result for a bad index is also
// what ends the destructor's loop.
QLayoutItem* ArrangedLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
// A measuring run: the rectangle starts at 0 and has no height, so arrange() must derive its
// result from the width alone and move nothing.
int ArrangedLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The base class records the rectangle, which geometry() reports later; arrange() then does the
// placing.
void ArrangedLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// ---- LabeledRowLayout ----

LabeledRowLayout::LabeledRowLayout(QWidget* label, QWidget* content, QWidget* parent) : ArrangedLayout(parent) {
    // The order matters: the other methods take item 0 as the label and item 1 as the content, and
    // treat a layout with fewer than two items as empty.
    addWidget(label);
    addWidget(content);
}

// The preferred size is that of the side-by-side form, so the widths add up and the taller part
// sets the height.
QSize LabeledRowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    if (items_.size() < 2) return {};
    const QSize l = items_[0]->sizeHint();
    const QSize c = items_[1]->sizeHint();
    return {l.width() + kSpacing + c.width() + m.left() + m.right(),
            std::max(l.height(), c.height()) + m.top() + m.bottom()};
}

// The minimum is that of the stacked form: the wider part sets the width and the heights add up.
// This lets a row get narrower than label and content need next to each other.
QSize LabeledRowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    if (items_.size() < 2) return {};
    const QSize l = items_[0]->minimumSize();
    const QSize c = items_[1]->minimumSize();
    return {std::max(l.width(), c.width()) + m.left() + m.right(),
            l.height() + kStackedSpacing + c.height() + m.top() + m.bottom()};
}

// Compares with the content's minimum width, not its preferred one, so the content shrinks first
// and the row stacks only when that is not enough. A label of 120 and content that can shrink to
// 100 stack once the inner width drops below 220 plus kSpacing.
bool LabeledRowLayout::stacksAt(int width) const {
    if (items_.size() < 2) return false;
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    const int label = items_[0]->sizeHint().width();
    return label + kSpacing + items_[1]->minimumSize().width() > inner;
}

int LabeledRowLayout::arrange(const QRect& rect, bool apply) const {
    if (items_.size() < 2) return 0;
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QLayoutItem* label = items_[0];
    QLayoutItem* content = items_[1];
    const int contentHeight = [&](int w) {
        return content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    }(std::min(content->sizeHint().width(), inner.width()));
    const QMargins m = contentsMargins();
    if (!stacksAt(rect.width())) {
        const int lw = label->sizeHint().width();
        // The content takes what the label leaves, but no more than it prefers and no less than
        // its minimum, which stacksAt() has just found to fit.
        const int cw = std::clamp(inner.width() - lw - kSpacing, content->minimumSize().width(), content->sizeHint().width());
        const int h = std::max(label->sizeHint().height(), contentHeight);
        if (apply) {
            // Centring needs the real height of the row, so it happens only when placing; in a
            // measuring run inner.height() means nothing, and the returned height does not use it.
            label->setGeometry(QRect(inner.left(), inner.top() + (inner.height() - label->sizeHint().height()) / 2, lw,
                                     label->sizeHint().height()));
            const int ch = std::min(contentHeight, std::max(inner.height(), contentHeight));
            content->setGeometry(QRect(inner.right() + 1 - cw, inner.top() + (inner.height() - ch) / 2, cw, ch));
        }
        return h + m.top() + m.bottom();
    }
    const int lh = label->hasHeightForWidth() ? label->heightForWidth(inner.width()) : label->sizeHint().height();
    const int cw = std::min(content->sizeHint().width(), inner.width());
    if (apply) {
        label->setGeometry(QRect(inner.left(), inner.top(), std::min(label->sizeHint().width(), inner.width()), lh));
        content->setGeometry(QRect(inner.left(), inner.top() + lh + kStackedSpacing, cw, contentHeight));
    }
    return lh + kStackedSpacing + contentHeight + m.top() + m.bottom();
}

// ---- FlowLayout ----

FlowLayout::FlowLayout(QWidget* parent, int spacing) : ArrangedLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Prefers everything on one line. Spacing is added only once there is something before the item:
// widths 40, 60 and 30 with spacing 8 give 146.
QSize FlowLayout::sizeHint() const {
    int w = 0;
    int h = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        w += (w ? spacing_ : 0) + item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

// Since lines can break between any two items, the layout can shrink to its widest item.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect inner = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem* item;
        QRect at;
        int line;
    };
    std::vector<Placed> placed;
    int x = inner.left();
    int y = inner.top();
    int lineHeight = 0;
    int line = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // An item wider than the whole line is cut to the line's width instead of running out of
        // the rectangle.
        const QSize size(std::min(item->sizeHint().width(), inner.width()), item->sizeHint().height());
        if (x > inner.left() && x + size.width() > inner.right() + 1) {
            x = inner.left();
            y += lineHeight + spacing_;
            lineHeight = 0;
            ++line;
        }
        placed.push_back({item, QRect(QPoint(x, y), size), line});
        x += size.width() + spacing_;
        lineHeight = std::max(lineHeight, size.height());
    }
    if (apply) {
        // Trailing items move right as one block within their line.
        if (trailingFrom_ >= 0 && trailingFrom_ < static_cast<int>(placed.size())) {
            // trailingFrom_ counts visible items, since hidden ones never enter placed. The block
            // moves only when its first item is on the last line; if it is broken over two lines
            // it stays left-aligned.
            const int lastLine = placed.back().line;
            // The free pixels right of the last item: if the inner area ends at pixel 99 and the
            // item at 77, the block moves by 22.
            const int shift = inner.right() + 1 - placed.back().at.right() - 1;
            for (std::size_t i = static_cast<std::size_t>(trailingFrom_); i < placed.size(); ++i)
                if (placed[i].line == lastLine && placed[static_cast<std::size_t>(trailingFrom_)].line == lastLine)
                    placed[i].at.translate(shift, 0);
        }
        for (const Placed& p : placed) p.item->setGeometry(p.at);
    }
    const QMargins m = contentsMargins();
    // y started below the top margin, so subtracting rect.top() includes that margin, and only the
    // bottom one is still to be added.
    return y + lineHeight - rect.top() + m.bottom();
}

// ---- CardGrid ----

CardGrid::CardGrid(int maxColumns, int minCardWidth, QWidget* parent, int spacing)
    : ArrangedLayout(parent), maxColumns_(maxColumns), minCardWidth_(minCardWidth), spacing_(spacing) {}

// Uses the widest minimum among the cards, so no column becomes too narrow for one of them as long
// as more than one column fits.
int CardGrid::columnsAt(int width) const {
    const QMargins m = contentsMargins();
    int cardMin = minCardWidth_;
    for (QLayoutItem* item : items_) cardMin = std::max(cardMin, item->minimumSize().width());
    const int inner = width - m.left() - m.right();
    // n cards need n * cardMin + (n - 1) * spacing, which solves to this division. An inner width
    // of 500 with cards of 150 and spacing 10 gives 510 / 160 = 3 columns. The lower bound of 1
    // also keeps arrange() from dividing by zero.
    return std::clamp((inner + spacing_) / (cardMin + spacing_), 1, maxColumns_);
}

QSize CardGrid::sizeHint() const {
    int w = minCardWidth_;
    for (QLayoutItem* item : items_) w = std::max(w, item->sizeHint().width());
    const int width = maxColumns_ * w + (maxColumns_ - 1) * spacing_ + contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

// The narrowest form is a single column, and the height is the one needed at that width.
QSize CardGrid::minimumSize() const {
    int w = minCardWidth_;
    for (QLayoutItem* item : items_) w = std::max(w, item->minimumSize().width());
    const int width = w + contentsMargins().left() + contentsMargins().right();
    return {width, heightForWidth(width)};
}

int CardGrid::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect inner = rect.marginsRemoved(m);
    const int columns = columnsAt(rect.width());
    const double cardWidth = (inner.width() - (columns - 1) * spacing_) / static_cast<double>(columns);
    int y = inner.top();
    for (int start = 0; start < items_.size(); start += columns) {
        int rowHeight = 0;
        // Heights are asked for at the truncated width. The placed cards are that wide or up to a
        // pixel wider, so wrapped text is not measured too generously.
        const int w = static_cast<int>(cardWidth);
        for (int i = start; i < std::min<int>(start + columns, static_cast<int>(items_.size())); ++i) {
            QLayoutItem* item = items_[i];
            rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height());
        }
        if (apply) {
            for (int i = start; i < std::min<int>(start + columns, static_cast<int>(items_.size())); ++i) {
                const int column = i - start;
                const int x0 = inner.left() + static_cast<int>(column * (cardWidth + spacing_));
                // Both edges come from the fractional position, so rounding does not add up. An
                // inner width of 500 with 3 columns and spacing 8 gives 161.33 each: the cards
                // start at 0, 169 and 338 and end at 161, 330 and 500.
                const int x1 = column == columns - 1 ? inner.right() + 1 : inner.left() + static_cast<int>(column * (cardWidth + spacing_) + cardWidth);
                items_[i]->setGeometry(QRect(x0, y, x1 - x0, rowHeight));
            }
        }
        y += rowHeight + spacing_;
    }
    // Takes back the spacing added after the last row; without cards none was added, and the
    // result is just the margins.
    if (!items_.isEmpty()) y -= spacing_;
    return y - rect.top() + m.bottom();
}

// ---- FormSection ----

namespace {

// The rounded background of a section with separators between its visible rows.
class FormGroup : public QWidget {
public:
    explicit FormGroup(QWidget* parent) : QWidget(parent) {}

protected:
    // Draws a line at the top of each visible row but the first, so hiding a row removes its line
    // too. Children are visited in order of creation, which matches their order on screen because
    // rows are appended to the layout as they are created.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::withOpacity(theme::primary(), 14 / 255.0), 1));
        p.setBrush(theme::groupBackground());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // Smoothing would spread the one-pixel horizontal separators over two rows of pixels.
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
        auto* title = makeLabel(header, theme::weighted(font(), QFont::DemiBold), theme::Ink::primary, this);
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
        auto* note = makeLabel(footer, theme::captionFont(), theme::Ink::secondary, this);
        note->setObjectName(QStringLiteral("sectionFooter"));
        note->setWordWrap(true);
        note->setContentsMargins(10, 0, 10, 0);
        column->addWidget(note);
    }
}

// Takes over the content widget by making it a child of the row. The returned row lets the caller
// show or hide label and content together.
QWidget* FormSection::addRow(const QString& label, QWidget* content) {
    auto* row = new QWidget(group_);
    // FormGroup recognises its rows by this property; a row without it would get no separator.
    row->setProperty("formRow", true);
    auto* title = makeLabel(label, font(), theme::Ink::primary, row);
    title->setObjectName(QStringLiteral("rowLabel"));
    content->setParent(row);
    auto* line = new LabeledRowLayout(title, content, row);
    line->setContentsMargins(12, 7, 12, 7);
    row->setMinimumHeight(38);
    rows_->addWidget(row);
    return row;
}

// For content that brings its own caption or needs the full width: there is no label and no
// minimum height, and the caller chooses the margins.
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
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(page);
    content_->setObjectName(QStringLiteral("formContent"));
    content_->setMaximumWidth(kMaxContentWidth);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    // The huge stretch gives the content nearly the whole width until it reaches its maximum; what
    // is left beyond that is split evenly by the stretches on both sides.
    centring->addWidget(content_, 1000);
    centring->addStretch(1);
    column_ = new QVBoxLayout(content_);
    // The extra 8 points on top of the form's own margin.
    column_->setContentsMargins(20, 12 + 8, 20, 20);
    column_->setSpacing(18);
    // Keeps the sections at the top when the pane is taller than they are. It must stay the last
    // item, because addSection() relies on that.
    column_->addStretch(1);
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}

// Inserted at the very top, so a later notice appears above an earlier one and above the sections.
void FormPane::addNotice(QWidget* notice) {
    notice->setParent(content_);
    column_->insertWidget(0, notice);
}

FormSection* FormPane::addSection(const QString& header, const QString& footer) {
    auto* section = new FormSection(header, footer, content_);
    // Inserts just before the closing stretch: with one notice and two sections the column has 4
    // items, and the new section goes to index 3.
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

// ---- RoundedFrame ----

namespace {

// Paints the window colour outside the rounded rectangle and the border inside it. Drawn
// once per size into a pixmap: the content below (a live preview) repaints many times a
// second, and only the corners and the one-pixel border ever need the overlay again. The
// widget is masked to those, so a repaint of the content elsewhere does not reach it at all.
class RoundedOverlay : public QWidget {
public:
    RoundedOverlay(int radius, QWidget* parent) : QWidget(parent), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // The corners take the group's colour, which the scheme decides.
        connect(&theme::Changes::shared(), &theme::Changes::schemeChanged, this, [this] {
            // An empty pixmap no longer matches the widget's size, so the next paint rebuilds it
            // in the new colours.
            cache_ = QPixmap();
            update();
        });
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The corners and the border strips: everything else of the pixmap is clear.
        const int c = radius_ + 1, w = width(), h = height();
        // The mask depends on the size, so it is set again on each resize. A radius of 12 gives
        // corner squares of 13, which hold the whole curve, and strips one pixel wide join them.
        setMask(QRegion(0, 0, w, 1) + QRegion(0, h - 1, w, 1) + QRegion(0, 0, 1, h) + QRegion(w - 1, 0, 1, h) +
                QRegion(0, 0, c, c) + QRegion(w - c, 0, c, c) + QRegion(0, h - c, c, c) + QRegion(w - c, h - c, c, c));
    }

    void paintEvent(QPaintEvent* event) override {
        const qreal dpr = devicePixelRatioF();
        // The pixmap is measured in device pixels, so moving to a screen with another scale
        // triggers a rebuild just as a resize does.
        if (cache_.size() != size() * dpr || cache_.devicePixelRatio() != dpr) rebuild(dpr);
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Copies only the exposed parts. The target is in widget coordinates and the source in
        // device pixels: at a ratio of 2, a 20 by 1 strip at (10, 0) is read as 40 by 2 from (20,
        // 0).
        for (const QRect& r : event->region())
            p.drawPixmap(r, cache_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }

private:
    void rebuild(qreal dpr) {
        cache_ = QPixmap(size() * dpr);
        // Has to be set before the painter is created, so that the drawing below can use widget
        // coordinates at any scale.
        cache_.setDevicePixelRatio(dpr);
        // A new pixmap's contents are undefined, and the area inside the border must stay clear
        // for the content to show through.
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        // Reaches one pixel past the widget so that the smoothed outer edge of the shape falls
        // outside the pixmap.
        outside.addRect(QRectF(rect()).adjusted(-1, -1, 1, 1));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(outside.subtracted(inside), theme::groupBackground());
        p.setPen(QPen(QColor(255, 255, 255, 20), 1));  // white at 8 %: the preview is dark in both schemes
        p.setBrush(Qt::NoBrush);
        // The radius shrinks by the same half pixel as the rectangle, which keeps the border's
        // curve concentric with the filled corner.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
    }

    int radius_;
    QPixmap cache_;
};

}  // namespace

RoundedFrame::RoundedFrame(QWidget* content, int radius, QWidget* parent)
    : QWidget(parent), content_(content), radius_(radius) {
    // The frame takes ownership of the content. It must become a child before the overlay is
    // created, so that the overlay starts out above it.
    content_->setParent(this);
    overlay_ = new RoundedOverlay(radius, this);
    overlay_->raise();
}

void RoundedFrame::resizeEvent(QResizeEvent*) {
    // The frame has no layout; content and overlay get the same full rectangle here, and the
    // rounding comes from the overlay covering the content's corners.
    content_->setGeometry(rect());
    overlay_->setGeometry(rect());
    overlay_->raise();
    // Controls placed over the content by the owner stay above the border.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != content_ && w != overlay_) w->raise();
}

}  // namespace umbrascope::ui
