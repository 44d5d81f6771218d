#include "ui/ActionFeedbackLabel.h"

#include "install/InstallError.h"
#include "ui/Theme.h"
#include "ui/WidgetKit.h"

namespace umbrascope {

ActionFeedbackLabel::ActionFeedbackLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("feedback"));
    setFont(theme::captionFont());
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    hide();
}

void ActionFeedbackLabel::run(const std::function<void()>& action, const QString& success) {
    try {
        action();
        message_ = success;
        isError_ = false;
    } catch (const InstallError& e) {
        message_ = QString::fromStdString(e.description());
        isError_ = true;
    } catch (const std::exception& e) {
        // Anything else the file system throws is still a failed attempt, not a crash.
        message_ = QString::fromLocal8Bit(e.what());
        isError_ = true;
    }
    setText(*message_);
    setLabelColor(this, isError_ ? theme::Ink::red : theme::Ink::green);
    show();
}

}  // namespace umbrascope
