#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

class QApplication;
class QLabel;
class QWidget;

namespace umbrascope::ui::theme {

// The two looks of the settings window; the desktop's preference picks one.
enum class Scheme { dark, light };

Scheme scheme();

// Colours of the current scheme. Text colours keep at least 4.5:1 against the backgrounds
// they are drawn on.
QColor windowBackground();
QColor sidebarBackground();
QColor groupBackground();
QColor separator();
QColor primary();
QColor secondary();
QColor tertiary();
QColor accent();
QColor link();  // accent for text: lighter on dark, darker on light
QColor green();
QColor red();
QColor focusRing();

// Text colours by role; labels keep their role so a change of scheme recolours them.
enum class Ink { primary, secondary, tertiary, link, green, red };
QColor color(Ink ink);

// Draws the label's text in `color`, whatever widget it sits in.
void colorLabel(QLabel* label, const QColor& color);

// `color` with its alpha replaced by `opacity` (0–1).
QColor withOpacity(QColor color, double opacity);

// Fonts relative to the application font.
QFont captionFont();
QFont caption2Font();
QFont footnoteMonospaced();
QFont monospaced(const QFont& base);
QFont weighted(QFont base, QFont::Weight weight);
QFont scaled(QFont base, double factor);
// `preferred` when it has a glyph for every character of `text`, else `fallback`.
QFont fontCovering(const QFont& preferred, const QString& text, const QFont& fallback);

// Fusion style, the palette and the widget style sheet of `scheme` for the whole
// application; recolours every label with a role and tells changes().
void apply(QApplication& app, Scheme scheme);
void apply(QApplication& app);  // the current scheme

// Tells widgets that draw scheme colours into pixmaps when the scheme changed.
class Changes : public QObject {
    Q_OBJECT
public:
    static Changes& shared();
signals:
    void schemeChanged();
};

// One of our symbol icons (resources/icons/<name>.svg) in the given colour. The SVGs are drawn
// in black with white cut-outs: black becomes the colour, white becomes transparent.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color, int size = 16);
// True when an icon of that name is compiled in.
bool hasSymbol(const QString& name);

// WCAG contrast ratio of two opaque colours (1 … 21).
double contrastRatio(const QColor& a, const QColor& b);
// `over` composited onto the opaque `under`.
QColor blend(const QColor& over, const QColor& under);

}  // namespace umbrascope::ui::theme
