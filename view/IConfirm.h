#pragma once

// The view's question to the person at the window: the window answers it with a modal message
// box, tests with a scripted answer.

#include <string>

namespace kestrune {

enum class TModalResult { Yes, No, Cancel };

class IConfirm {
  public:
    virtual ~IConfirm() = default;
    // The modal confirmation box (question icon, caption "Confirm") with Yes, No and Cancel.
    // Closing the box without a choice answers Cancel.
    virtual TModalResult ConfirmYesNoCancel(const std::string& text) = 0;
};

}  // namespace kestrune
