/*
 * Moves three on/off values between the settings store and the editor manager; the class keeps no
 * copy of its own. load() and save() reach the key table by position, while value() and setValue()
 * pick a switch by the end of an id. The manager has to be set first: until then load(), save()
 * and setValue() do nothing and value() answers false.
 */
#include "settingsdialog/controls/controlbuiltinswitches.h"
#include "settingsdialog/controls/controlactioneditormanager.h"

#include "settings/settingshelper.h"

namespace {
// The built-in switches: settings key and value without a store.
struct BuiltinSwitchKey {
    const char* key;
    bool fallback;
};
// The order matters: load() and save() use index 0 for open-with-default, 1 for reveal-in-explorer
// and 2 for same-type navigation. Swapping two rows here alone would store one switch under the
// other's key.
constexpr BuiltinSwitchKey kSwitchKeys[] = {{"Controls/open_with_default_btn", true},
                                            {"Controls/reveal_in_explorer_btn", true},
                                            {"Controls/same_type_nav_btn", false}};
} // namespace

void ControlBuiltinSwitches::load()
{
    if (!m_editorManager)
        return;
    m_editorManager->setOpenWithDefaultEnabled(
        SettingsHelper::instance()->getIni(kSwitchKeys[0].key, kSwitchKeys[0].fallback).toBool());
    m_editorManager->setRevealInExplorerEnabled(
        SettingsHelper::instance()->getIni(kSwitchKeys[1].key, kSwitchKeys[1].fallback).toBool());
    m_editorManager->setSameTypeNavigationEnabled(
        SettingsHelper::instance()->getIni(kSwitchKeys[2].key, kSwitchKeys[2].fallback).toBool());
}

void ControlBuiltinSwitches::save()
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!m_editorManager || !s->mainStore())
        return;
    s->setIni(QLatin1String(kSwitchKeys[0].key), m_editorManager->openWithDefaultEnabled());
    s->setIni(QLatin1String(kSwitchKeys[1].key), m_editorManager->revealInExplorerEnabled());
    s->setIni(QLatin1String(kSwitchKeys[2].key), m_editorManager->sameTypeNavigationEnabled());
}

bool ControlBuiltinSwitches::value(const QString& rowId) const
{
    if (!m_editorManager)
        return false;
    // Only the ending is compared, so a prefixed id works as well as the bare name. An id that
    // matches none of the three gives false, the same answer as a switch that is off.
    if (rowId.endsWith(QLatin1String("open_with_default")))
        return m_editorManager->openWithDefaultEnabled();
    if (rowId.endsWith(QLatin1String("reveal_in_explorer")))
        return m_editorManager->revealInExplorerEnabled();
    if (rowId.endsWith(QLatin1String("same_type_navigation")))
        return m_editorManager->sameTypeNavigationEnabled();
    return false;
}

void ControlBuiltinSwitches::setValue(const QString& id, bool value)
{
    if (!m_editorManager)
        return;
    // An unknown id changes nothing. The new value reaches the manager only; it is stored when
    // save() runs.
    if (id.endsWith(QLatin1String("open_with_default")))
        m_editorManager->setOpenWithDefaultEnabled(value);
    else if (id.endsWith(QLatin1String("reveal_in_explorer")))
        m_editorManager->setRevealInExplorerEnabled(value);
    else if (id.endsWith(QLatin1String("same_type_navigation")))
        m_editorManager->setSameTypeNavigationEnabled(value);
}
