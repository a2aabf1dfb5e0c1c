#pragma once
// The search bar the viewers slide in at the top of their area. It collects the search text and the match-case
// switch, debounces typing, turns keys and buttons into search requests, and shows the status its host reports.
// Mode 0: a child widget sliding down from above the host's top edge. Mode 1: a frameless tool window for hosts
// whose content a child widget cannot overlay.

#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QToolButton;
class QVariantAnimation;
class SmallProgressWgt;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr, int mode = 0);

    void activate();
    // Slides the bar in unless it is open, and gives it the focus. True when it was closed and holds a text: opening
    // does not search, so the host searches that text again.
    bool open();
    void setMatchStatus(const QString& keyword, int current, int total);
    // Instead of a count, when the search could not give one: a short `note` in the status place, `reason` as its
    // tooltip. The next count clears it.
    void setStatusNote(const QString& note, const QString& reason);
    void setSearching(bool busy);
    void setAnchorRect(const QRect& rect);
    // At the top right of a host `hostWidth` wide, `rightInset` left free at its right edge (a scroll bar), margins
    // scaled by `scale`; left where it is when the host is too narrow. Raised over the host's content when shown.
    void placeTopRight(int hostWidth, int rightInset, double scale);
    void slideVisible(bool visible);
    void bindShortcuts(QWidget* host);
    void requestNext();
    void requestPrev();
    QString text() const;
    bool isCaseSensitive() const;
    bool isOpen() const;

    // For hosts and tests: the status shown and the bar's parts.
    QString currentStatusText() const { return statusText; }
    QLineEdit* searchField() const { return lineEdit; }
    QToolButton* caseSwitch() const { return caseButton; }
    QToolButton* previousButton() const { return prevButton; }
    QToolButton* nextFindButton() const { return nextButton; }
    QToolButton* closeFindButton() const { return closeButton; }
    QLabel* statusWidget() const { return statusLabel; }
    SmallProgressWgt* busySpinner() const { return spinner; }
    bool isSearchPending() const { return debounceTimer.isActive(); }
    double focusGlow() const { return glowProgress; }
    QRect anchor() const { return anchorRect; }
    bool isShadowed() const;

signals:
    void searchTextChanged(const QString& text, bool caseSensitive);
    void findNext(bool caseSensitive);
    void findPrev(bool caseSensitive);
    void closed();
    void focusReturnRequested();
    void statusWidthChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void connectSignals();
    void createShortcuts();
    void applyMetrics();
    void setNoMatch(bool on);
    void updateNavButtons();
    void updateStatusLabel();
    void emitSearch();
    void requestFind(bool next);
    void updateFocusGlow();
    bool isDarkPalette() const;
    void applyAnchorRect(const QRect& rect);
    void activateHostWindow();
    double ratio() const;

    QLineEdit* lineEdit = nullptr;
    SmallProgressWgt* spinner = nullptr;
    QToolButton* caseButton = nullptr;
    QToolButton* prevButton = nullptr;
    QToolButton* nextButton = nullptr;
    QLabel* statusLabel = nullptr;
    QToolButton* closeButton = nullptr;
    QPropertyAnimation* slideAnimation = nullptr;
    QVariantAnimation* glowAnimation = nullptr;
    QTimer debounceTimer;
    double glowProgress = 1.0;
    bool focused = true;
    bool hiding = false;
    QRect anchorRect;
    QString statusText;
};
