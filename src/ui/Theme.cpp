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

// The icons are compiled into this static library; registering them must be asked for.
static void registerIcons() { Q_INIT_RESOURCE(icons); }

namespace umbrascope::theme {

QColor windowBackground() { return QColor(0x1e, 0x1e, 0x21); }
QColor sidebarBackground() { return QColor(0x26, 0x26, 0x2a); }
QColor groupBackground() { return QColor(0x2a, 0x2a, 0x2e); }
QColor separator() { return QColor(255, 255, 255, 22); }
QColor primary() { return QColor(0xf2, 0xf2, 0xf7); }
QColor secondary() { return QColor(235, 235, 245, 153); }
QColor tertiary() { return QColor(235, 235, 245, 77); }
QColor accent() { return QColor(0x0a, 0x84, 0xff); }
QColor green() { return QColor(0x30, 0xd1, 0x58); }
QColor red() { return QColor(0xff, 0x45, 0x3a); }

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QFont scaled(QFont base, double factor) {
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

QFont monospaced(const QFont& base) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) f.setPointSizeF(base.pointSizeF());
    else f.setPixelSize(base.pixelSize());
    f.setWeight(base.weight());
    return f;
}

QFont footnoteMonospaced() { return monospaced(scaled(QApplication::font(), 0.85)); }

namespace {

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString styleSheet() {
    const QString acc = css(accent());
    QString s = QStringLiteral(R"(
QMainWindow, QWidget#settingsView { background: %WIN%; }
QToolTip { color: %PRI%; background: #38383c; border: 1px solid rgba(255,255,255,0.12); padding: 4px 6px; border-radius: 6px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 3px; min-height: 30px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QPushButton { color: %PRI%; background: rgba(255,255,255,0.10); border: 1px solid rgba(255,255,255,0.08);
  border-radius: 6px; padding: 4px 12px; min-height: 18px; }
QPushButton:hover { background: rgba(255,255,255,0.15); }
QPushButton:pressed { background: rgba(255,255,255,0.06); }
QPushButton:disabled { color: rgba(235,235,245,0.30); background: rgba(255,255,255,0.05); }
QPushButton[prominent="true"] { background: %ACC%; border: 1px solid rgba(255,255,255,0.10); color: white; font-weight: 500; }
QPushButton[prominent="true"]:hover { background: #2892ff; }
QPushButton[prominent="true"]:pressed { background: #0a6fd6; }
QPushButton[destructive="true"] { color: %RED%; }
QPushButton[link="true"] { background: transparent; border: none; color: %ACC%; padding: 2px 0; text-align: left; }
QPushButton[link="true"]:hover { text-decoration: underline; }
QPushButton[overlay="true"] { background: rgba(30,30,34,0.72); border: 1px solid rgba(255,255,255,0.14); padding: 0; border-radius: 6px; }
QPushButton[overlay="true"]:hover { background: rgba(60,60,66,0.85); }
QPushButton[overlay="true"][prominent="true"] { background: %ACC%; }
QToolButton { color: %PRI%; background: transparent; border: none; border-radius: 6px; padding: 4px 8px; }
QToolButton:hover { background: rgba(255,255,255,0.08); }
QToolButton:pressed { background: rgba(255,255,255,0.14); }
QToolButton:disabled { color: rgba(235,235,245,0.25); }
QLineEdit { color: %PRI%; background: rgba(255,255,255,0.06); border: 1px solid rgba(255,255,255,0.14);
  border-radius: 7px; padding: 5px 9px; selection-background-color: %ACC%; }
QLineEdit:focus { border: 1px solid %ACC%; }
QComboBox { color: %PRI%; background: rgba(255,255,255,0.10); border: 1px solid rgba(255,255,255,0.08);
  border-radius: 6px; padding: 3px 10px; min-width: 130px; }
QComboBox::drop-down { border: none; width: 18px; }
QComboBox QAbstractItemView { background: #2e2e32; color: %PRI%; selection-background-color: %ACC%; border: 1px solid rgba(255,255,255,0.12); }
QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,0.16); border-radius: 2px; }
QSlider::sub-page:horizontal { background: %ACC%; border-radius: 2px; }
QSlider::handle:horizontal { background: #f4f4f6; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;
  border: 1px solid rgba(0,0,0,0.25); }
QMenuBar { background: %SIDE%; color: %PRI%; }
QMenuBar::item:selected { background: rgba(255,255,255,0.10); border-radius: 4px; }
QMenu { background: #2e2e32; color: %PRI%; border: 1px solid rgba(255,255,255,0.12); padding: 4px; }
QMenu::item { padding: 4px 22px 4px 14px; border-radius: 4px; }
QMenu::item:selected { background: %ACC%; }
QMenu::item:disabled { color: rgba(235,235,245,0.30); }
QMenu::separator { height: 1px; background: rgba(255,255,255,0.12); margin: 4px 8px; }
)");
    s.replace(QStringLiteral("%WIN%"), windowBackground().name());
    s.replace(QStringLiteral("%SIDE%"), sidebarBackground().name());
    s.replace(QStringLiteral("%PRI%"), primary().name());
    s.replace(QStringLiteral("%ACC%"), acc);
    s.replace(QStringLiteral("%RED%"), red().name());
    return s;
}

}  // namespace

void apply(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QPalette p;
    p.setColor(QPalette::Window, windowBackground());
    p.setColor(QPalette::WindowText, primary());
    p.setColor(QPalette::Base, QColor(0x2c, 0x2c, 0x30));
    p.setColor(QPalette::AlternateBase, groupBackground());
    p.setColor(QPalette::Text, primary());
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, primary());
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x38, 0x38, 0x3c));
    p.setColor(QPalette::ToolTipText, primary());
    p.setColor(QPalette::PlaceholderText, tertiary());
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::Disabled, QPalette::Text, tertiary());
    p.setColor(QPalette::Disabled, QPalette::WindowText, tertiary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary());
    app.setPalette(p);
    app.setStyleSheet(styleSheet());
}

namespace {

QString symbolPath(const QString& name) {
    static const bool registered = (registerIcons(), true);
    (void)registered;
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

}  // namespace

bool hasSymbol(const QString& name) { return QFile::exists(symbolPath(name)); }

QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    const int px = std::max(1, static_cast<int>(size * devicePixelRatio + 0.5));
    const QString key = QStringLiteral("%1|%2|%3").arg(name, color.name(QColor::HexArgb)).arg(px);
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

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
            const double ink = (1.0 - qGray(v) / 255.0) * qAlpha(v) / 255.0 * color.alphaF();
            line[x] = qRgba(color.red(), color.green(), color.blue(), static_cast<int>(ink * 255.0 + 0.5));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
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

}  // namespace umbrascope::theme
