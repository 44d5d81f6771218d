/*
 * Shows or hides a warning label according to an error source that is asked on each refresh.
 * Nothing here watches the source, so the owner must call refresh after a save.
 */
#include "ui/SaveFailureBanner.h"

#include <QPainter>

#include "settings/VyrnSettingsStore.h"
#include "ui/Theme.h"
#include "ui/WidgetKit.h"

namespace umbrascope::ui {

std::optional<Error> lastSettingsSaveError(const VyrnSettingsStore& store) { return store.lastSaveError(); }

SaveFailureBanner::SaveFailureBanner(Source source, QWidget* parent) : QLabel(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("saveFailure"));
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContentsMargins(12, 8, 12, 8);
    setLabelColor(this, theme::Ink::primary);
    hide();
    refresh();
}

QString SaveFailureBanner::textFor(const Error& error) {
    return QStringLiteral("Your settings could not be saved. ") + QString::fromStdString(error.description);
}

void SaveFailureBanner::refresh() {
    // An empty source counts as no error, which hides the banner.
    const std::optional<Error> error = source_ ? source_() : std::nullopt;
    if (error) setText(textFor(*error));
    setVisible(error.has_value());
}

void SaveFailureBanner::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::withOpacity(theme::red(), 0.6), 1));
    p.setBrush(theme::withOpacity(theme::red(), 0.14));
    // The half-pixel inset keeps the 1-pixel outline wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The painter must end before QLabel opens its own on the same widget to draw the text over
    // the background.
    p.end();
    QLabel::paintEvent(event);
}

}  // namespace umbrascope::ui
