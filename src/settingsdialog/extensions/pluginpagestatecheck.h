#pragma once
// A seam in the plug-in pages' default check and state write: an installed check may make them fail, so the
// dialog's refusal paths can be driven through real pages. Nothing in the product installs one.

#include "settingsdialog/settingsvalidationissue.h"

#include <QString>

#include <optional>

class SettingsPluginPage;

class PluginPageStateCheck {
public:
    virtual ~PluginPageStateCheck() = default;
    // A problem the page's default check reports; none by default.
    virtual std::optional<SettingsValidationIssue> problem(const SettingsPluginPage& page) const;
    // An error the page's default state write fails with; empty (it writes) by default.
    virtual QString writeError(const SettingsPluginPage& page) const;

    // The installed check (not owned), or null.
    static const PluginPageStateCheck* installed();
    // Installs a check, or with null removes it; the caller keeps it alive while installed.
    static void install(const PluginPageStateCheck* check);
};
