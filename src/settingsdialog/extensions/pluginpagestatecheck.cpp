/*
 * Holds one process-wide pointer to a check, which callers can set, clear and read, and gives the
 * base check answers that report nothing wrong.
 */
#include "settingsdialog/extensions/pluginpagestatecheck.h"

namespace {

const PluginPageStateCheck*& current()
{
    // Starts null and is neither owned nor locked.
    static const PluginPageStateCheck* check = nullptr;
    return check;
}

} // namespace

std::optional<SettingsValidationIssue> PluginPageStateCheck::problem(const SettingsPluginPage&) const
{
    return std::nullopt;
}

QString PluginPageStateCheck::writeError(const SettingsPluginPage&) const
{
    return {};
}

const PluginPageStateCheck* PluginPageStateCheck::installed()
{
    return current();
}

void PluginPageStateCheck::install(const PluginPageStateCheck* check)
{
    current() = check;
}
