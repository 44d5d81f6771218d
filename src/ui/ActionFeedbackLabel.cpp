/*
 * A label that stays hidden until run() carries out an action, then shows the outcome and keeps it
 * for message() and isError().
 */
#include "ui/ActionFeedbackLabel.h"

#include "ui/Theme.h"
#include "ui/WidgetKit.h"

namespace umbrascope::ui {

ActionFeedbackLabel::ActionFeedbackLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("feedback"));
    setFont(theme::captionFont());
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    hide();
}

// The action runs at once and blocks until it returns; each run replaces the previous outcome.
bool ActionFeedbackLabel::run(const std::function<Result<void>()>& action, const QString& success) {
    const Result<void> done = action();
    isError_ = !done;
    message_ = done ? success : QString::fromStdString(done.error().description);
    setText(*message_);
    setLabelColor(this, isError_ ? theme::Ink::red : theme::Ink::green);
    show();
    return !isError_;
}

}  // namespace umbrascope::ui
