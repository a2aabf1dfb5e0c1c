// Shared pieces of the PDF viewer tests: the process-wide settings over files in the test's private folder and
// viewer contexts.
#pragma once

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "viewers/pdf/pdfsecret.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace pdfviewertest {

inline QString settingsDir()
{
    return glimtest::privateRoot() + QStringLiteral("/pdfviewer-settings");
}

// The settings as Glim loads them (with its defaults), stored under the test's private folder.
inline SettingsHelper* settings()
{
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        QDir().mkpath(settingsDir());
        h->loadStoresFrom(settingsDir() + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, settingsDir() + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

inline std::unique_ptr<ViewerContext> context(const QString& path, bool mainWnd = true, int theme = 0, double dpr = 1.0)
{
    QVariantMap props;
    props.insert(QStringLiteral("is_main_wnd"), mainWnd);
    props.insert(QStringLiteral("wnd_index"), 0);
    return std::make_unique<ViewerContext>(path, QFileInfo(path).suffix(), QStringLiteral("PDF"), theme, dpr, props);
}

} // namespace pdfviewertest
