#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

namespace umbrascope::theme {

// The dark palette of the settings window.
QColor windowBackground();
QColor sidebarBackground();
QColor groupBackground();
QColor separator();
QColor primary();
QColor secondary();
QColor tertiary();
QColor accent();
QColor green();
QColor red();

// `color` with its alpha replaced by `opacity` (0–1).
QColor withOpacity(QColor color, double opacity);

// Fonts relative to the application font.
QFont captionFont();
QFont caption2Font();
QFont footnoteMonospaced();
QFont monospaced(const QFont& base);
QFont weighted(QFont base, QFont::Weight weight);
QFont scaled(QFont base, double factor);

// Fusion style, the dark palette and the widget style sheet for the whole application.
void apply(QApplication& app);

// One of our symbol icons (resources/icons/<name>.svg) in the given colour. The SVGs are drawn
// in black with white cut-outs: black becomes the colour, white becomes transparent.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color, int size = 16);
// True when an icon of that name is compiled in.
bool hasSymbol(const QString& name);

}  // namespace umbrascope::theme
