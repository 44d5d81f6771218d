#pragma once

#include <QLabel>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>

namespace umbrascope::ui {

// Value texts beside the sliders.
QString formatMultiplier(double v);  // "%.2f×"
QString formatSeconds(double v);     // "%.1fs"
QString formatFine(double v);        // "%.3f"
// The value × 100 truncated toward zero, then "%"; "–%" when that is no integer.
QString formatPercent(double v);

// A continuous slider over a closed range with its value text in a 54-point box. The slider
// runs over a fine integer scale and reports every step of a drag; nothing is rounded or
// clamped on the way to the setting.
class SliderRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSteps = 10000;

    SliderRow(double minimum, double maximum, QWidget* parent = nullptr);

    // Shows a stored value (the knob stops at the ends for values outside the range; the text
    // shows the stored value itself).
    void display(double value, const QString& formatted);

    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return label_; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }

    // The value of a slider position.
    double valueAt(int position) const;

signals:
    void valueEdited(double value);

private:
    double min_;
    double max_;
    QSlider* slider_;
    QLabel* label_;
};

}  // namespace umbrascope::ui
