/*
 * Declares a widget that takes a model index through updateInfo() and holds its mode flags and
 * current item together in one InfoViewState. Callers reach that state by reference and the child
 * widgets by pointer, so owner and panel work on the same objects. A type change and a value to
 * copy are reported outwards as signals.
 */
#pragma once

// The information panel beside the column view: a large icon and the Name, Location, Size, Created, Modified and
// Accessed rows of one item, with copy chips; for local files a second page with a preview of the item.

#include "viewers/dirs/previewdebouncer.h"

#include <QFileIconProvider>
#include <QPersistentModelIndex>
#include <QWidget>

// Forward declarations are enough for these because the header holds them by pointer;
// PreviewDebouncer and QFileIconProvider are members by value and need their full headers.
class DirPreviewPane;
class DirRemarkRow;
class HoverCopyChips;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

struct InfoViewState {
    bool enabled = true;
    // Persistent, so it follows its row when the model inserts or moves rows and turns invalid
    // when the row is removed; a plain QModelIndex kept here would go stale.
    QPersistentModelIndex currentIndex;
    bool isProperty = false;
    bool propertyOnly = false;
    bool previewAllowed = false;
};

class DirColumnViewInfoWnd : public QWidget {
    Q_OBJECT

public:
    explicit DirColumnViewInfoWnd(QWidget* parent = nullptr);
    ~DirColumnViewInfoWnd() override;

    void updateInfo(const QModelIndex& index);
    void updateDPR(double dpr);
    void updateTheme(int theme);
    QString currentPath() const;
    void setPropertyOnly(bool on);
    // Hands out the live state, not a copy: writing a field through it neither emits a signal nor
    // repaints by itself.
    InfoViewState& infoViewState() { return state; }
    DirPreviewPane* preview() const { return previewPane; }
    bool isPreviewPageShown() const;
    HoverCopyChips* chips() const { return copyChips; }
    DirRemarkRow* remarkRow() const { return remark; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigTypeChanged(bool is_property);
    void sigCopyValue(const QString& value);

private:
    void initUi();
    void initCopyChips();
    void onSwitcherClicked();
    void updateSwitcher(bool previewable);
    void update4Property(const QModelIndex& index);
    void update4Preview(const QModelIndex& index);
    void fitValueRowHeights();
    void scheduleRowHeightFit();
    bool isPreviewable(const QString& path) const;
    QWidget* addRow(QVBoxLayout* layout, const char* key, const char* label);

    // The pointers start null, so preview(), chips() and remarkRow() return null until these are
    // assigned.
    DirPreviewPane* previewPane = nullptr;
    HoverCopyChips* copyChips = nullptr;
    PreviewDebouncer debouncer;
    QFileIconProvider iconProvider;
    double dpr = 1.0;
    bool rowFitPending = false;
    bool needsRefresh = false;
    InfoViewState state;

    QFrame* frameBg = nullptr;
    QWidget* widgetTop = nullptr;
    QPushButton* switcher = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* pageProperty = nullptr;
    QWidget* pagePreview = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* contents = nullptr;
    QWidget* iconContainer = nullptr;
    QLabel* labelIcon = nullptr;
    DirRemarkRow* remark = nullptr;
    QList<QLabel*> spacers;
};
