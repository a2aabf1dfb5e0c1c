#pragma once

// Miller columns: one list per folder level from the top of the listing down to the selected item, side by side
// in a horizontally scrolling area, with the information panel on the right. Arrow keys move inside and between
// columns, Alt with an arrow jumps to the first or last column or row.

#include <QList>
#include <QListView>
#include <QModelIndex>
#include <QWidget>

class DirColumnViewInfoWnd;
class QHBoxLayout;
class QScrollArea;
class QScrollBar;
class TreeModel;
struct Node;

class DirColumnViewList : public QListView {
    Q_OBJECT

public:
    explicit DirColumnViewList(QWidget* parent = nullptr);
    ~DirColumnViewList() override;

    void updateDPR(double ratio);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class DirColumnView : public QWidget {
    Q_OBJECT

public:
    explicit DirColumnView(bool previewAllowed, QWidget* parent = nullptr);
    ~DirColumnView() override;

    void setModel(TreeModel* model);
    void updateDPR(double ratio);
    void updateTheme(int theme);
    bool selectPath(const QList<QModelIndex>& indexes);
    Node* currentNode() const;
    QString currentPath() const;
    QString infoPath() const;
    Node* nodeAtGlobalPos(const QPoint& globalPos, bool select);
    void setInfoViewVisible(bool on);
    void setInfoViewIsProperty(bool on);

    // The columns from left to right (level order).
    QList<DirColumnViewList*> columns() const;
    DirColumnViewInfoWnd* infoWnd() const { return widgetInfo; }
    QScrollArea* area() const { return scrollArea; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigSelectionChanged(const QString& path);
    void sigItemDClicked(const QString& path);
    void sigInfoViewTypeChanged(bool is_property);
    void sigRequest2ExpandSubFolder(const QString& path);

public slots:
    void onFolderFastMoveHor();
    void onFolderFastMoveVer();
    void onSelectionChanged(QListView* view, const QItemSelection& selected);

private:
    void initInfoWnd();
    void appendColumn(const QModelIndex& root);
    bool handleKey(DirColumnViewList* list, int key);
    bool handleWheel(QObject* watched, QWheelEvent* event);
    static void animateScrollBar(QScrollBar* bar, int from, int to);

    TreeModel* model = nullptr;
    double dpr = 1.0;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QHBoxLayout* layoutLists = nullptr;
    DirColumnViewInfoWnd* widgetInfo = nullptr;
};
