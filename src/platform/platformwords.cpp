#include "platform/platformwords.h"

namespace glim::platform {

namespace {

struct Words {
    const char* windows;
    const char* here;
};

// Longer names first: "File Explorer" before "Explorer".
constexpr Words kWords[] = {
    {"Windows \"Open with\" menu", "the desktop's \"Open with\" menu"},
    {"Windows 'Open with' menu", "the desktop's 'Open with' menu"},
    {"Windows Task Scheduler", "a logon task (the desktop's autostart)"},
    {"File Explorer", "the file manager"},
    {"In Explorer", "In File Manager"},
    {"in Explorer", "in the file manager"},
};

} // namespace

QString platformWords(const QString& text)
{
    QString out = text;
    for (const Words& w : kWords)
        out.replace(QLatin1String(w.windows), QLatin1String(w.here));
    return out;
}

} // namespace glim::platform
