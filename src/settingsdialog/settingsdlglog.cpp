/*
 * Defines the log category that the settings dialog's sources write to.
 */
#include "settingsdialog/settingsdlglog.h"

Q_LOGGING_CATEGORY(lcSettingsDlg, "glim.settingsdlg")
