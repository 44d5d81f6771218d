#pragma once

#include <QLabel>
#include <functional>
#include <optional>

#include "platform/Result.h"

namespace umbrascope::ui {

// The caption under an install action: its success text in green, or the error's own
// description in red; hidden until an action has run.
class ActionFeedbackLabel : public QLabel {
    Q_OBJECT

public:
    explicit ActionFeedbackLabel(QWidget* parent = nullptr);

    // Runs the action and shows how it went: the success text, or the error's description.
    // Returns whether it succeeded.
    bool run(const std::function<Result<void>()>& action, const QString& success);

    const std::optional<QString>& message() const { return message_; }
    bool isError() const { return isError_; }

private:
    std::optional<QString> message_;
    bool isError_ = false;
};

}  // namespace umbrascope::ui
