#pragma once
// The highlighting engine: runs the rules of a definition over one line at a time and reports format runs and
// folding regions to the derived class.

#include "syntax/definition.h"
#include "syntax/foldingregion.h"
#include "syntax/format.h"
#include "syntax/state.h"
#include "syntax/theme.h"

#include <QStringView>

#include <memory>

namespace glim_syntax {

class AbstractHighlighterPrivate;

class AbstractHighlighter {
public:
    virtual ~AbstractHighlighter();

    Definition definition() const;
    virtual void setDefinition(const Definition& def);
    Theme theme() const;
    virtual void setTheme(const Theme& theme);

    // Work is counted (never timed) and bounded per line and over everything highlighted since the definition was
    // set (or resetWork); past the bound the rest is plain, with a log line naming the definition. Being counts,
    // the bounds give the same colours for the same text on any machine, however busy.
    void resetWork();
    bool gaveUp() const;
    qint64 workDone() const;

protected:
    AbstractHighlighter();
    AbstractHighlighter(const AbstractHighlighter&) = delete;
    AbstractHighlighter& operator=(const AbstractHighlighter&) = delete;

    // Highlights one line (without its line break) that follows a line which ended in `state`; returns the state
    // at the end of this line. Adjacent characters with the same format are reported as one run.
    State highlightLine(QStringView text, const State& state);

    virtual void applyFormat(int offset, int length, const Format& format) = 0;
    // From applyFormat: the line being highlighted ends there, reporting nothing more; its state is the one reached
    // at that point, so it suits only a line that nothing follows.
    void stopLine();
    virtual void applyFolding(int offset, int length, FoldingRegion region);

private:
    std::unique_ptr<AbstractHighlighterPrivate> d;
};

} // namespace glim_syntax
