#pragma once
// The base of the two text views (chunked and featured). A TextViewer embeds one and forwards the viewer
// operations to it; it talks back through sigCmd. It holds what both views share: the status labels, the keyboard
// actions with the user's shortcuts and the context menu made of them, the common text settings applied to every
// panel, one font size across panels, and the optional find bar.

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"

#include <QVariant>
#include <QWidget>

class FindBar;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;
class TextViewPanelBase;
class ViewerContext;

class TextViewerBase : public QWidget {
    Q_OBJECT
public:
    // Action ids; 4 to 9 belong to the featured view.
    enum ActionId {
        ZoomIn = 0,
        ZoomOut = 1,
        LineNumber = 2,
        Minimap = 3,
        Whitespace = 10,
        Find = 11,
    };

    explicit TextViewerBase(ViewerContext* context);
    ~TextViewerBase() override;

    virtual QSize getPreferredSize() = 0;
    virtual void appendProperties() {}
    virtual void onCopyTriggered() {}
    virtual void updateDPR(double dpr);
    virtual void updateTheme(int theme);
    virtual void load(QHBoxLayout* controlBar) { Q_UNUSED(controlBar) }
    virtual void onPostLoaded() {}
    virtual void initCtrlbar(QBoxLayout* controlBarLayout);
    virtual void initActions();
    virtual void focusView();
    virtual void appendContextMenu(QMenu* menu) { Q_UNUSED(menu) }
    virtual bool isSearchable() { return false; }
    virtual void search(const QString& text, bool caseSensitive)
    {
        Q_UNUSED(text)
        Q_UNUSED(caseSensitive)
    }
    virtual void findNext(bool caseSensitive) { Q_UNUSED(caseSensitive) }
    virtual void findPrev(bool caseSensitive) { Q_UNUSED(caseSensitive) }
    virtual void endSearch() {}

    ViewerContext* viewer() const { return m_context; }
    // minLineLimit: the least per-line character limit the panel gets, whatever the setting says.
    void initViewerCommonProperty(TextViewPanelBase* panel, int minLineLimit = 0);
    void updateStatusLabel(int lineEnding);
    QHBoxLayout* addCtrlbarRow(QBoxLayout* controlBarLayout);
    void initFindBar();
    // Places the find bar while it shows; a hidden one is placed when it opens (its size hint is not cheap).
    void layoutFindBar();
    void placeFindBar();
    void openFindBar();
    void addKeypadZoomShortcuts();

    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* lineEndingLabel() const { return m_lineEndingLabel; }
    // Null until the bar is first opened.
    FindBar* findBar() const { return m_findBar; }
    QAction* action(int id) const { return m_actions.action(id); }
    double dpr() const { return m_dpr; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    // The panels among the view's descendants, in tree order.
    QList<TextViewPanelBase*> panels() const;

    // "Text/custom_font" families that are installed, read once per process.
    static const QStringList& customFontFamilies();
    // Reads a setting; an invalid value when there is no settings store.
    static QVariant setting(const QString& key);
    static void storeSetting(const QString& key, const QVariant& value);

signals:
    void sigCmd(view_command_type type, QVariant data = QVariant());

public slots:
    void onZoomFontAction(bool is_zoom_in);
    void onViewFontChanged();
    void onLineNumVisibleAction();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool isMainWnd() const;
    ViewerActionRegistry<int>& actionRegistry() { return m_actions; }
    void onMinimapToggled(bool checked);
    void onWhitespaceToggled(bool checked);

private:
    void makeFindBar();

    QLabel* m_statusLabel = nullptr;
    QLabel* m_lineEndingLabel = nullptr;
    ViewerContext* m_context = nullptr;
    double m_dpr = 1.0;
    QVBoxLayout* m_contentLayout = nullptr;
    FindBar* m_findBar = nullptr; // made when first opened
    bool m_hasFindBar = false;
    ViewerActionRegistry<int> m_actions;
};
