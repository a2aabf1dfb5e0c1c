#pragma once
// The trigger-key source. For now only the process-wide check that leaves the trigger key to a focused text input of
// this process.

#include <functional>

class KeyboardHookController {
public:
    using TextInputFocusCheck = std::function<bool()>;

    static void setTextInputFocusCheck(TextInputFocusCheck check);
    // False when no check is installed.
    static bool textInputHasFocus();
};
