#pragma once
// Log category of the settings dialog ("[settings_dlg]").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSettingsDlg)
