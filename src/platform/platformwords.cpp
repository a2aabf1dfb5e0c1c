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

// Whole texts only: a window's title, as the first-use picture draws one.
constexpr Words kTitles[] = {
    {"Explorer", "Files"},
};

} // namespace

QString platformWords(const QString& text)
{
    for (const Words& w : kTitles)
        if (text == QLatin1String(w.windows))
            return QLatin1String(w.here);
    QString out = text;
    for (const Words& w : kWords)
        out.replace(QLatin1String(w.windows), QLatin1String(w.here));
    return out;
}

} // namespace glim::platform
