#pragma once

#include <QLabel>
#include <functional>
#include <optional>

namespace umbrascope {

// The caption under an install action: its success text in green, or the error's own
// description in red; hidden until an action has run.
class ActionFeedbackLabel : public QLabel {
    Q_OBJECT

public:
    explicit ActionFeedbackLabel(QWidget* parent = nullptr);

    // Runs the action and shows how it went; nothing it throws escapes.
    void run(const std::function<void()>& action, const QString& success);

    const std::optional<QString>& message() const { return message_; }
    bool isError() const { return isError_; }

private:
    std::optional<QString> message_;
    bool isError_ = false;
};

}  // namespace umbrascope
