#include "explorers/keyboardhookcontroller.h"

#include <mutex>

namespace {
std::mutex g_lock;
KeyboardHookController::TextInputFocusCheck g_check;
} // namespace

void KeyboardHookController::setTextInputFocusCheck(TextInputFocusCheck check)
{
    std::lock_guard lock(g_lock);
    g_check = std::move(check);
}

bool KeyboardHookController::textInputHasFocus()
{
    TextInputFocusCheck check;
    {
        std::lock_guard lock(g_lock);
        check = g_check;
    }
    return check ? check() : false;
}
