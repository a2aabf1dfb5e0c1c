#pragma once
// The coordinator's log tags: "[main]" for the resident program's own lines, "[compat]" for the start-up migrations.

#include "utilities/utilitieslog.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCompat)
