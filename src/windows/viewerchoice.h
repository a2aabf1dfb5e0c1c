#pragma once
// Which viewer type shows a file: the first choice of a load, the handler of a path a viewer switches to, and the
// next candidate after a viewer failed. The rules only; the window makes and loads the viewer.

#include <QString>

#include <optional>

class QFileInfo;
class QMimeType;
class WndOptions;

class ViewerChoice {
public:
    // The type for a new load. Records the type key as the options' suffix and the cloud flag on the way; "Unknown"
    // (the property page) whenever nothing may or can show the file. Where the choice rests on the file's content
    // type (a name without a suffix when types are detected, a suffix no viewer takes) and `content` is null, there
    // is no choice yet: the caller reads the type off the interface thread and asks again with it.
    static std::optional<QString> forLoad(const QFileInfo& fi, WndOptions& options, const QMimeType* content = nullptr);
    // The preferred handler of a path opened from inside a viewer, without detection or remembered viewers.
    static QString forNewPath(const QFileInfo& fi);
    // The type to try after the options' viewer type failed: the next enabled candidate for the suffix, or
    // "Unknown" when none is left (and at once for a folder).
    static QString afterFailure(const WndOptions& options);
};
