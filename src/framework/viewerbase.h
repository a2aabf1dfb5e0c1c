#pragma once
// The base of every viewer. A viewer talks to the window that hosts it through one signal, sigCommand, and the window
// talks to the viewer through the seven virtual operations below. Their order is part of the plug-in interface:
// plug-in viewers of the second generation have the same operations in the same order and are called by position.

#include <QBoxLayout>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QWidget>

class ViewerContext;
struct ViewerBasePrivate;

// Command kinds carried by ViewerBase::sigCommand as a plain int.
enum view_command_type {
    VCT_StateChange = 0,
    VCT_OpenByDefaultSoftware = 1,
    VCT_RevealInExplorer = 2,
    VCT_AppendProperty = 3,
    VCT_WiggleWindow = 4,
    VCT_ResizeWindow = 5,
    VCT_HideWindow = 6,
    VCT_ShowToastMsg = 7,
    VCT_HideToastMsg = 8,
    VCT_LoadViewerWithNewPath = 9,
    VCT_LoadWindowWithNewPath = 10,
    VCT_LoadViewerWithNewType = 11,
    VCT_LoadSeparated = 12,
    VCT_LoadViewerWithContext = 13,
    VCT_Reserved_Max = 999,
};

// The loading state that VCT_StateChange carries.
enum ViewCommandValue_StateChange : quint8 {
    VCV_Loading = 0,
    VCV_Loaded = 1,
    VCV_LoadFailed = 2,
};
Q_DECLARE_METATYPE(ViewCommandValue_StateChange)

// The name of a command kind for log lines; "Unknown" for values outside the enumeration.
QString viewCommandName(int value);

// Reads a VCT_StateChange payload: the enumeration itself, or any value the metatype system converts; 0 otherwise.
ViewCommandValue_StateChange toStateChangeValue(const QVariant& payload);

class ViewerBase : public QWidget {
    Q_OBJECT
public:
    explicit ViewerBase(QWidget* parent = nullptr);
    ~ViewerBase() override;

    virtual QString getViewerName() = 0;
    virtual QSize getPreferredSize() = 0;
    virtual void appendProperties();
    virtual void onCopyTriggered();
    virtual void updateDPR(double ratio);
    virtual void updateTheme(int theme);
    virtual void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) = 0;

    // Null until the host attaches the context.
    ViewerContext* context() const;

signals:
    void sigCommand(int view_command_type, QVariant data = QVariant());

private:
    friend void attachViewerContext(ViewerBase* viewer, QHBoxLayout* controlBar, ViewerContext* context);
    ViewerBasePrivate* d;
};

// A viewer that refuses a file for its size or complexity marks itself so before it reports the failure: the host
// then shows the property page with the reason instead of handing the file to the next viewer (a heavier engine, or
// the system's thumbnailer, would read the same file without the bound).
void markRefusedForSize(ViewerBase* viewer);
bool isRefusedForSize(const ViewerBase* viewer);

// Reports "loading" first (before anything is stored, so the host repaints), then stores the start time and the
// context and lets the viewer build itself into its content layout and its control-bar row.
void attachViewerContext(ViewerBase* viewer, QHBoxLayout* controlBar, ViewerContext* context);
