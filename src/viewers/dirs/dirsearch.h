#pragma once

// The search of the folder and archive browser: the find bar over the top right of the view shown, made when it is
// first opened, the model searched as its text changes, and the matches stepped through and selected in the view
// shown. F3 and Shift+F3 are bound on the viewer from the start.

#include <QObject>

class DirViewerBase;
class FindBar;

class DirSearch : public QObject {
    Q_OBJECT

public:
    explicit DirSearch(DirViewerBase* viewer);

    FindBar* bar() const { return findBar; } // null until the bar is first opened
    int currentIndex() const { return searchIndex; }

    void bindShortcuts();
    void showBar();
    void findNext();
    void findPrev();
    void clear();
    // The viewer's model, once set: its matches reach the bar, and a search already typed runs over it.
    void connectModel();
    // After the viewer or the view shown changed: the bar placed and kept above the view, the current match
    // selected in the view now shown.
    void positionBar();
    void raiseBar();
    void selectCurrentMatch();

private:
    void makeBar();
    void placeBar();
    void onResultChanged(int count);
    void selectResult(int index);

    DirViewerBase* viewer;
    FindBar* findBar = nullptr; // made when first opened
    int searchIndex = -1;
};
