/*
 * Supplies the application's colours, fonts and tinted icons for a dark or light scheme. One
 * static holds the scheme, and the colour functions read it on each call, so apply sets it first,
 * then rebuilds the palette and style sheet, recolours marked labels and finally announces the
 * change. Whatever keeps a finished colour, such as an icon, has to be rebuilt on schemeChanged;
 * code that asks for colours while painting only needs a repaint.
 */
#include "ui/Theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QFontMetrics>
#include <QLabel>
#include <cmath>

// The icons are compiled into this static library; registering them must be asked for.
static void registerIcons() { Q_INIT_RESOURCE(icons); }

namespace umbrascope::ui::theme {

namespace {

// Dark until apply is given something else, so colours can be asked for before the first call.
Scheme& current() {
    static Scheme scheme = Scheme::dark;
    return scheme;
}

bool dark() { return current() == Scheme::dark; }

}  // namespace

Scheme scheme() { return current(); }

QColor windowBackground() { return dark() ? QColor(0x1e, 0x1e, 0x21) : QColor(0xf2, 0xf2, 0xf5); }
QColor sidebarBackground() { return dark() ? QColor(0x26, 0x26, 0x2a) : QColor(0xe4, 0xe4, 0xe8); }
QColor groupBackground() { return dark() ? QColor(0x2a, 0x2a, 0x2e) : QColor(0xff, 0xff, 0xff); }
QColor separator() { return dark() ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 24); }
QColor primary() { return dark() ? QColor(0xf2, 0xf2, 0xf7) : QColor(0x1c, 0x1c, 0x1e); }
QColor secondary() { return dark() ? QColor(0xae, 0xae, 0xb4) : QColor(0x55, 0x55, 0x5b); }
QColor tertiary() { return dark() ? QColor(0xa0, 0xa0, 0xa6) : QColor(0x64, 0x64, 0x69); }
QColor accent() { return dark() ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x6a, 0xd8); }
QColor link() { return dark() ? QColor(0x4c, 0xa6, 0xff) : QColor(0x00, 0x5c, 0xbf); }
QColor green() { return dark() ? QColor(0x30, 0xd1, 0x58) : QColor(0x15, 0x6b, 0x2e); }
QColor red() { return dark() ? QColor(0xff, 0x7b, 0x73) : QColor(0xc4, 0x22, 0x1a); }
QColor focusRing() { return dark() ? QColor(0x4c, 0xa6, 0xff) : QColor(0x00, 0x6a, 0xd8); }

QColor color(Ink ink) {
    switch (ink) {
        case Ink::primary: return primary();
        case Ink::secondary: return secondary();
        case Ink::tertiary: return tertiary();
        case Ink::link: return link();
        case Ink::green: return green();
        case Ink::red: return red();
    }
    // Reached by a number outside the enum, which is possible because apply casts a stored int to
    // Ink.
    return primary();
}

// Changes a copy of the label's palette and sets it back, leaving the other roles as they were.
void colorLabel(QLabel* label, const QColor& color) {
    // A label takes its text role from its parent's background: inside a button that is
    // ButtonText, so every text role gets the colour.
    QPalette p = label->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, color);
    label->setPalette(p);
}

Changes& Changes::shared() {
    // Allocated once and not deleted, so the object still exists for code that runs during
    // shutdown.
    static Changes* changes = new Changes();
    return *changes;
}

// Contrast of two colours by the WCAG formula, from 1 for equal colours to 21 for black and white:
// (1 + 0.05) / (0 + 0.05). The order of the arguments does not matter. Alpha is ignored, so a
// translucent colour has to be blended with its background first.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, because luminance is a weighted sum of linear light.
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Gives the opaque colour seen when one colour lies on another; the lower one counts as opaque
// whatever its alpha. Black at alpha 24 over white gives 255 - 24 = 231 in each channel.
QColor blend(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(over.redF() * a + under.redF() * (1 - a)),
                            static_cast<float>(over.greenF() * a + under.greenF() * (1 - a)),
                            static_cast<float>(over.blueF() * a + under.blueF() * (1 - a)));
}

QColor withOpacity(QColor color, double opacity) {
    // Replaces the alpha and does not multiply it, so a colour that was already translucent loses
    // its former opacity.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QFont scaled(QFont base, double factor) {
    // A font sized in pixels reports a point size of -1, so the pixel size is scaled instead,
    // rounded and kept at 1 or more: 13 pixels at 0.85 is 11.05, which gives 11.
    if (base.pointSizeF() > 0) base.setPointSizeF(base.pointSizeF() * factor);
    else base.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * factor + 0.5)));
    return base;
}

QFont weighted(QFont base, QFont::Weight weight) {
    base.setWeight(weight);
    return base;
}

QFont captionFont() { return scaled(QApplication::font(), 0.85); }
QFont caption2Font() { return scaled(QApplication::font(), 0.78); }

// Takes only the family from the system's fixed font; size and weight come from the base, in
// whichever unit the base uses.
QFont monospaced(const QFont& base) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) f.setPointSizeF(base.pointSizeF());
    else f.setPixelSize(base.pixelSize());
    f.setWeight(base.weight());
    return f;
}

// Chooses one font for the whole text: a single character missing from the preferred font switches
// all of it to the fallback. Spaces are not tested, and empty text keeps the preferred font.
QFont fontCovering(const QFont& preferred, const QString& text, const QFont& fallback) {
    const QFontMetrics metrics(preferred);
    for (const QChar c : text)
        if (!c.isSpace() && !metrics.inFont(c)) return fallback;
    return preferred;
}

QFont footnoteMonospaced() { return monospaced(scaled(QApplication::font(), 0.85)); }

namespace {

// Carries the alpha into the style sheet, which QColor::name() by default leaves out. Opaque
// colours can use name() directly.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Fills the placeholders of one template with the current scheme's colours. The result is plain
// text fixed at the time of the call, so a scheme change needs a new sheet.
QString styleSheet() {
    const QString acc = css(accent());
    const QColor ink = primary();
    const auto inkAt = [&ink](double opacity) { return css(withOpacity(ink, opacity)); };
    QString s = QStringLiteral(R"(
QMainWindow, QWidget#settingsView { background: %WIN%; }
QWidget#toolbarRule { background: %SEP%; }
QToolTip { color: %PRI%; background: %TIP%; border: 1px solid %I12%; padding: 4px 6px; border-radius: 6px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %I22%; border-radius: 3px; min-height: 30px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QPushButton { color: %PRI%; background: %BTN%; border: 1px solid %I08%;
  border-radius: 6px; padding: 4px 12px; min-height: 18px; outline: none; }
QPushButton:hover { background: %BTNH%; }
QPushButton:pressed { background: %I06%; }
QPushButton:disabled { color: %TER%; background: %I05%; }
QPushButton[prominent="true"] { background: %ACC%; border: 1px solid rgba(255,255,255,0.10); color: white; font-weight: 500; }
QPushButton[prominent="true"]:hover { background: %ACCH%; }
QPushButton[prominent="true"]:pressed { background: %ACCP%; }
QPushButton[destructive="true"] { color: %RED%; }
QPushButton[link="true"] { background: transparent; border: none; color: %LINK%; padding: 2px 0; text-align: left; }
QPushButton[link="true"]:hover { text-decoration: underline; }
QPushButton[overlay="true"] { background: rgba(30,30,34,0.72); border: 1px solid rgba(255,255,255,0.14); padding: 0; border-radius: 6px; }
QPushButton[overlay="true"]:hover { background: rgba(60,60,66,0.85); }
QPushButton[overlay="true"][prominent="true"] { background: %ACC%; }
QToolButton { color: %PRI%; background: transparent; border: none; border-radius: 6px; padding: 4px 8px; outline: none; }
QToolButton:hover { background: %I08%; }
QToolButton:pressed { background: %I14%; }
QToolButton:disabled { color: %TER%; }
QLineEdit { color: %PRI%; background: %FIELD%; border: 1px solid %I14%;
  border-radius: 7px; padding: 5px 9px; selection-background-color: %ACC%; selection-color: white; }
QComboBox { color: %PRI%; background: %BTN%; border: 1px solid %I08%;
  border-radius: 6px; padding: 3px 10px; min-width: 110px; outline: none; }
QComboBox::drop-down { border: none; width: 18px; }
QComboBox QAbstractItemView { background: %MENU%; color: %PRI%; selection-background-color: %ACC%; selection-color: white; border: 1px solid %I12%; }
QSlider { outline: none; }
QSlider::groove:horizontal { height: 4px; background: %I16%; border-radius: 2px; }
QSlider::sub-page:horizontal { background: %ACC%; border-radius: 2px; }
QSlider::handle:horizontal { background: #f4f4f6; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;
  border: 1px solid rgba(0,0,0,0.25); }
QMenuBar { background: %SIDE%; color: %PRI%; }
QMenuBar::item:selected { background: %I10%; border-radius: 4px; }
QMenu { background: %MENU%; color: %PRI%; border: 1px solid %I12%; padding: 4px; }
QMenu::item { padding: 4px 22px 4px 14px; border-radius: 4px; }
QMenu::item:selected { background: %ACC%; color: white; }
QMenu::item:disabled { color: %TER%; }
QMenu::separator { height: 1px; background: %I12%; margin: 4px 8px; }
)");
    s.replace(QStringLiteral("%WIN%"), windowBackground().name());
    s.replace(QStringLiteral("%SEP%"), css(dark() ? QColor(0, 0, 0, 115) : QColor(0, 0, 0, 30)));
    s.replace(QStringLiteral("%SIDE%"), sidebarBackground().name());
    s.replace(QStringLiteral("%PRI%"), primary().name());
    s.replace(QStringLiteral("%TER%"), tertiary().name());
    // The closing percent sign is part of each token, so %ACC% does not match inside %ACCH%, nor
    // %BTN% inside %BTNH%, and the order of the replacements is free.
    s.replace(QStringLiteral("%ACCH%"), accent().lighter(112).name());
    s.replace(QStringLiteral("%ACCP%"), accent().darker(115).name());
    s.replace(QStringLiteral("%ACC%"), acc);
    s.replace(QStringLiteral("%LINK%"), link().name());
    s.replace(QStringLiteral("%RED%"), red().name());
    s.replace(QStringLiteral("%TIP%"), dark() ? QStringLiteral("#38383c") : QStringLiteral("#ffffff"));
    s.replace(QStringLiteral("%MENU%"), dark() ? QStringLiteral("#2e2e32") : QStringLiteral("#ffffff"));
    s.replace(QStringLiteral("%FIELD%"), dark() ? inkAt(0.06) : QStringLiteral("#ffffff"));
    s.replace(QStringLiteral("%BTN%"), dark() ? inkAt(0.10) : QStringLiteral("#ffffff"));
    s.replace(QStringLiteral("%BTNH%"), dark() ? inkAt(0.15) : inkAt(0.04));
    // Primary ink at each listed opacity, with the number padded to two digits: 5 fills %I05% with
    // ink at 0.05. A new percentage used in the template has to be added to this list, or its
    // token stays in the sheet as text.
    for (const int percent : {5, 6, 8, 10, 12, 14, 16, 22})
        s.replace(QStringLiteral("%I%1%").arg(percent, 2, 10, QLatin1Char('0')), inkAt(percent / 100.0));
    return s;
}

}  // namespace

void apply(QApplication& app, Scheme scheme) {
    // Compared before the scheme is overwritten; afterwards the two would always be equal.
    const bool changed = scheme != current();
    // Everything below reads its colours through current(), so this has to come before the palette
    // and the sheet.
    current() = scheme;
    // The style is set on the first call only. If Fusion cannot be created, the existing style
    // stays and later calls do not try again.
    static bool styled = false;
    if (!styled) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
        styled = true;
    }
    QPalette p;
    p.setColor(QPalette::Window, windowBackground());
    p.setColor(QPalette::WindowText, primary());
    p.setColor(QPalette::Base, dark() ? QColor(0x2c, 0x2c, 0x30) : QColor(Qt::white));
    p.setColor(QPalette::AlternateBase, groupBackground());
    p.setColor(QPalette::Text, primary());
    p.setColor(QPalette::Button, dark() ? QColor(0x3a, 0x3a, 0x3e) : QColor(0xf7, 0xf7, 0xf9));
    p.setColor(QPalette::ButtonText, primary());
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, dark() ? QColor(0x38, 0x38, 0x3c) : QColor(Qt::white));
    p.setColor(QPalette::ToolTipText, primary());
    p.setColor(QPalette::PlaceholderText, tertiary());
    p.setColor(QPalette::Link, link());
    // Disabled text is set apart after the general roles, because setting a role without a group
    // writes it to all groups, Disabled included.
    p.setColor(QPalette::Disabled, QPalette::Text, tertiary());
    p.setColor(QPalette::Disabled, QPalette::WindowText, tertiary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary());
    app.setPalette(p);
    app.setStyleSheet(styleSheet());
    // Labels carry their colour in their own palette; give them this scheme's.
    for (QWidget* w : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        // Labels opt in through an "ink" property holding an Ink as an int; those without it keep
        // their colours.
        const QVariant ink = w->property("ink");
        if (label && ink.isValid()) colorLabel(label, color(static_cast<Ink>(ink.toInt())));
        // Widgets with their own paintEvent, such as the sidebar, fetch colours while painting and
        // need this to show the new ones.
        w->update();
    }
    // Sent last, so that listeners already find the new colours in place. Applying the same scheme
    // again refreshes everything above but sends nothing.
    if (changed) emit Changes::shared().schemeChanged();
}

void apply(QApplication& app) { apply(app, current()); }

namespace {

QString symbolPath(const QString& name) {
    // The static initializer registers the icon resources once, before the first path is handed
    // out, so both hasSymbol and symbolPixmap find them. registerIcons stands outside the
    // namespaces because Q_INIT_RESOURCE cannot be used inside one.
    static const bool registered = (registerIcons(), true);
    (void)registered;
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

}  // namespace

bool hasSymbol(const QString& name) { return QFile::exists(symbolPath(name)); }

// Renders an icon as a mask and fills it with the given colour. A missing or invalid SVG gives a
// fully transparent pixmap, so hasSymbol is the way to ask first. It creates QPixmaps and uses an
// unlocked cache, so it belongs on the GUI thread.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    // Physical pixels, rounded and at least 1: size 16 at ratio 1.5 gives 24.
    const int px = std::max(1, static_cast<int>(size * devicePixelRatio + 0.5));
    // The colour goes in with its alpha, which keeps the dimmed icon of a disabled button apart
    // from the full one. A scheme with other inks simply adds entries.
    const QString key = QStringLiteral("%1|%2|%3").arg(name, color.name(QColor::HexArgb)).arg(px);
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    // Not premultiplied, which is what the loop below relies on when it reads and writes raw
    // pixels.
    QImage image(px, px, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(symbolPath(name));
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Dark ink keeps its coverage in the target colour; white ink is a cut-out.
    for (int y = 0; y < px; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < px; ++x) {
            const QRgb v = line[x];
            // Darkness times the pixel's alpha times the colour's alpha. Opaque black gives 1,
            // white gives 0, and black at alpha 128 with a colour at 0.3 gives about 0.15, stored
            // as 38. Soft edges thus stay soft in the new colour.
            const double ink = (1.0 - qGray(v) / 255.0) * qAlpha(v) / 255.0 * color.alphaF();
            line[x] = qRgba(color.red(), color.green(), color.blue(), static_cast<int>(ink * 255.0 + 0.5));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Marks the larger image as high density, so it is drawn at its logical size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    icon.addPixmap(symbolPixmap(name, color, size, 1.0));
    icon.addPixmap(symbolPixmap(name, color, size, 2.0));
    icon.addPixmap(symbolPixmap(name, withOpacity(color, 0.3), size, 1.0), QIcon::Disabled);
    return icon;
}

}  // namespace umbrascope::ui::theme
