/*
 * Maps a range of real values onto an integer slider and formats the text beside it. A drag turns
 * the position into a value and emits valueEdited; display goes the other way and emits nothing.
 */
#include "ui/SliderRow.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <cmath>
#include <limits>

#include "ui/Theme.h"
#include "ui/WidgetKit.h"

namespace umbrascope::ui {

QString formatMultiplier(double v) { return QString::asprintf("%.2f\u00d7", v); }
QString formatSeconds(double v) { return QString::asprintf("%.1fs", v); }
QString formatFine(double v) { return QString::asprintf("%.3f", v); }

// Truncates, so 0.999 gives 99%. The range is checked before the cast because converting a double
// that does not fit an int is undefined.
QString formatPercent(double v) {
    const double percent = std::trunc(v * 100.0);
    // A hand-edited document can hold anything; the label must still be drawn.
    if (!std::isfinite(percent) || percent > static_cast<double>(std::numeric_limits<int>::max()) ||
        percent < static_cast<double>(std::numeric_limits<int>::min()))
        return QStringLiteral("\u2013%");
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

SliderRow::SliderRow(double minimum, double maximum, QWidget* parent) : QWidget(parent), min_(minimum), max_(maximum) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setRange(0, kSteps);
    slider_->setTracking(true);
    slider_->setMaximumWidth(220);
    slider_->setMinimumWidth(160);
    // Arrow keys move by 1% of the range and page steps by 10%.
    slider_->setSingleStep(kSteps / 100);
    slider_->setPageStep(kSteps / 10);
    slider_->setCursor(Qt::PointingHandCursor);
    label_ = makeLabel({}, theme::monospaced(font()), theme::Ink::secondary, this);
    label_->setObjectName(QStringLiteral("value"));
    label_->setFixedWidth(54);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(slider_);
    line->addWidget(label_);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) { emit valueEdited(valueAt(position)); });
}

double SliderRow::valueAt(int position) const {
    if (position <= 0) return min_;
    if (position >= kSteps) return max_;
    return min_ + (max_ - min_) * position / kSteps;
}

void SliderRow::display(double value, const QString& formatted) {
    label_->setText(formatted);
    // An empty range or a non-finite value puts the knob at the left end and avoids a division by
    // zero.
    double t = (max_ > min_ && std::isfinite(value)) ? (value - min_) / (max_ - min_) : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    // Without the blocker, setValue would emit valueEdited with the clamped, stepped value, and
    // merely showing a stored value could change it.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(static_cast<int>(std::lround(t * kSteps)));
}

}  // namespace umbrascope::ui
