#pragma once
// Settings addresses of the form "ms-settings:<page>" (start-up apps, default apps) opened in the desktop's own
// settings program. They are never handed to the default URL handler, which could treat them as documents.
#include <QStringList>
#include <QUrl>

namespace glim::platform {

// The program and arguments that show that settings page on this desktop (XDG_CURRENT_DESKTOP); empty when the
// desktop or the page is unknown, or the program is not installed.
QStringList desktopSettingsCommand(const QUrl& address);
// Starts that program detached. False, logged, when the address is not an "ms-settings:" one or no program is known.
bool openDesktopSettings(const QUrl& address);

} // namespace glim::platform
