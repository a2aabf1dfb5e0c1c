#pragma once
// The control bar's three built-in switches: read from and written to the settings, and found by an id or row id
// ending in their name. Their values are held by the editor manager, which the built-in rows are made from.

#include <QString>

class ControlActionEditorManager;

class ControlBuiltinSwitches {
public:
    void setEditorManager(ControlActionEditorManager* editorManager) { m_editorManager = editorManager; }

    // The stored values (or their defaults) into the manager.
    void load();
    // Writes the three switches; nothing without a settings store.
    void save();
    bool value(const QString& rowId) const;
    void setValue(const QString& id, bool value);

private:
    ControlActionEditorManager* m_editorManager = nullptr;
};
