#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include "ui/Theme.h"

#include <QDialog>
#include <QLayout>
#include <QPointer>

class QVBoxLayout;
class QHBoxLayout;

namespace umbrascope::ui {

// A row of mutually exclusive segments. setCurrentIndex() is silent; a click emits activated().
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(QStringList labels, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    QString label(int index) const { return labels_.value(index); }
    int count() const { return static_cast<int>(labels_.size()); }
    // Where segment `index` is, in widget coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList labels_;
    int current_ = -1;
};

// An on/off switch. setChecked() is silent for the bindings (they listen to clicked()).
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A selectable card: a bold title with a check mark when on and a secondary line below.
class SelectableCard : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        int radius = 10;
        QMargins padding{12, 10, 12, 10};
        int lineSpacing = 3;
        double onBorderOpacity = 0.55;
        QFont::Weight titleWeight = QFont::DemiBold;
        bool smallSubtitle = false;  // caption-2 instead of caption
    };

    SelectableCard(const QString& title, const QString& subtitle, Look look, QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    QString title() const { return title_->text(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* check_;
    bool on_ = false;
};

// A colour swatch that opens the colour chooser (no opacity) and reports the pick.
class ColorWell : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorWell(QWidget* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {44, 24}; }
    // What a pick in the chooser does; tests call it directly.
    void pick(const QColor& color);
    // The open colour chooser, if any.
    QDialog* dialog() const { return dialog_; }

signals:
    void colorPicked(const QColor& color);
    // The chooser opened; what the well showed then is what Cancel brings back.
    void choosingStarted();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();
    QColor color_;
    QPointer<QDialog> dialog_;
};

// A layout that keeps its items in a list and places them with one arrange() that either
// measures (the height a width needs) or applies the geometry.
class ArrangedLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ArrangedLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    // Places the items in rect when apply is true; returns the height used either way.
    virtual int arrange(const QRect& rect, bool apply) const = 0;
    QList<QLayoutItem*> items_;
};

// A label beside its control while both fit, the control under the label when they do not;
// the control never gets less than its minimum width nor more than its preferred one.
class LabeledRowLayout : public ArrangedLayout {
public:
    LabeledRowLayout(QWidget* label, QWidget* content, QWidget* parent);

    static constexpr int kSpacing = 12;
    static constexpr int kStackedSpacing = 6;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    // True when the content sits under the label at this width.
    bool stacksAt(int width) const;

private:
    int arrange(const QRect& rect, bool apply) const override;  // items: label, content
};

// Lays its items out left to right and wraps them onto further lines when the width runs out.
class FlowLayout : public ArrangedLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    // Items from this index on are pushed to the trailing edge of the last line they share.
    void setTrailingFrom(int index) { trailingFrom_ = index; }

private:
    int arrange(const QRect& rect, bool apply) const override;
    int spacing_;
    int trailingFrom_ = -1;
};

// Equal-width columns of cards, as many as fit up to a maximum, rows as many as needed.
class CardGrid : public ArrangedLayout {
public:
    CardGrid(int maxColumns, int minCardWidth, QWidget* parent = nullptr, int spacing = 8);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    int columnsAt(int width) const;

private:
    int arrange(const QRect& rect, bool apply) const override;
    int maxColumns_;
    int minCardWidth_;
    int spacing_;
};

// One rounded group of rows with a header above and a footer below, as in a grouped form.
// Separators are drawn between the visible rows.
class FormSection : public QWidget {
    Q_OBJECT

public:
    FormSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    // A row with a label on the left and the content on the right.
    QWidget* addRow(const QString& label, QWidget* content);
    // A row whose content spans the width.
    QWidget* addFullRow(QWidget* content, QMargins margins = {12, 8, 12, 8});
    QWidget* group() const { return group_; }

private:
    QWidget* group_;
    QVBoxLayout* rows_;
};

// The scrolling page of a pane: sections stacked with the form's spacing.
// On wide windows the form keeps a readable width, centred, so a label and its control never
// drift far apart.
class FormPane : public QScrollArea {
    Q_OBJECT

public:
    explicit FormPane(QWidget* parent = nullptr);
    FormSection* addSection(const QString& header = {}, const QString& footer = {});
    // Places a widget above the sections (a notice, say), outside the groups.
    void addNotice(QWidget* notice);

    static constexpr int kMaxContentWidth = 760;
    // The column holding the sections.
    QWidget* content() const { return content_; }

private:
    QWidget* content_;
    QVBoxLayout* column_;
};

// Shows a child clipped to a rounded rectangle with a thin light border drawn inside it.
class RoundedFrame : public QWidget {
    Q_OBJECT

public:
    RoundedFrame(QWidget* content, int radius, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    QWidget* overlay_;
    int radius_;
};

// Keeps `pinned` in the top-trailing corner of `host`, 10 points in, above its other children.
class CornerPin : public QObject {
public:
    CornerPin(QWidget* host, QWidget* pinned);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* host_;
    QWidget* pinned_;
};

// A text label in a given font and colour.
// The label keeps its role, so a change of scheme recolours it.
QLabel* makeLabel(const QString& text, const QFont& font, theme::Ink ink, QWidget* parent = nullptr);
void setLabelColor(QLabel* label, theme::Ink ink);

// A button in the bordered-prominent (accent) style.
void makeProminent(QAbstractButton* button);

}  // namespace umbrascope::ui
