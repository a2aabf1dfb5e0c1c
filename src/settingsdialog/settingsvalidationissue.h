#pragma once
// A failed settings check: which plug-in page, which extension and which editor to show, and what is wrong.

#include <QMetaType>
#include <QString>

// The three plug-in pages of the settings dialog.
enum PluginSettingsPage : int { Viewers = 0, Controls = 1, Properties = 2 };

struct SettingsValidationIssue {
    qint32 page = 0;
    QString extensionId;
    qint32 field = 0; // 0 formats, 1 executable, 2 arguments
    QString message;
    QString displayName;
};

Q_DECLARE_METATYPE(PluginSettingsPage)
Q_DECLARE_METATYPE(SettingsValidationIssue)
