#pragma once
// The property inspector of one preview window, in its first form: it keeps the property sections of the shown file
// (the file's own facts, the viewer's rows, the extended rows such as digests, the plug-in rows) and shows them in a
// property window over the preview, above a dimmed backdrop. The property subsystem completes it (remarks, plug-in
// property requests, charts, the card widgets).

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>

#include <QAction>
class QLabel;
#include <QPushButton>
class QWidget;
class WndOptions;

namespace inspector {
using Rows = QList<QPair<QString, QString>>;
enum class ItemKind : int { Plain = 0, Path = 1, Digest = 2 };
enum class SectionKind : int { File = 0, Extended = 1, Viewer = 2, Plugin = 3 };

// One section of the property document: its rows all of one item kind.
struct Section {
    SectionKind section = SectionKind::File;
    ItemKind kind = ItemKind::Plain;
    QString title;
    Rows rows;
};

// The facts of a file the inspector shows first; safe to run off the UI thread. A cloud placeholder is described
// from its name and metadata only, never read.
Rows fileFacts(const QString& path, const QString& containerPath, bool copyOfSource, bool onCloud);
} // namespace inspector

class InspectorController : public QObject {
    Q_OBJECT
public:
    InspectorController(WndOptions* options, QObject* parent = nullptr);
    ~InspectorController() override;

    void initWindow();
    void initPropertyCapability(QObject* extensionState);
    bool showWindow(const QRect& area);
    void hideAndClear();
    void asyncLoad();
    // The property window exists and its pin button is checked (only the main window's has one).
    bool isPropertyButtonChecked() const;
    void appendFileProperty4Viewer(const QString& path, const inspector::Rows& rows);
    void appendExtendedProperties(const QString& path, const inspector::Rows& rows, inspector::ItemKind kind);
    void appendDocumentProperties(inspector::SectionKind section, inspector::ItemKind kind, const inspector::Rows& rows,
                                  const QString& title, const QVariantList& charts);
    // Nothing is edited in this form of the inspector, so there is nothing to persist yet.
    void flushRemarks() {}
    void resetPluginProperties();
    void updateDPR(double ratio);
    void updateTheme(int theme);
    void updateShortcuts();

    inspector::Rows fileRows() const { return rowsOf(inspector::SectionKind::File); }
    inspector::Rows viewerRows() const { return rowsOf(inspector::SectionKind::Viewer); }
    inspector::Rows extendedRows() const { return rowsOf(inspector::SectionKind::Extended); }
    inspector::Rows pluginRows() const { return rowsOf(inspector::SectionKind::Plugin); }
    QList<inspector::Section> sections() const { return m_sections; }
    // Every section as text, one "name: value" line per row.
    QString documentText() const;
    bool isWindowVisible() const;
    bool isBackdropVisible() const;
    QWidget* window() const { return m_window; }
    QAction* toggleAction() const { return m_toggleAction; }
    QPushButton* pinButton() const { return m_pinButton; }
    QRect area() const { return m_area; }

signals:
    void sigClosePreview();
    void sigDocumentChanged();

protected:
    // The property window's keys and activation: Escape closes the preview, Space and losing activation put the
    // window away. Keys an editor inside the window consumes never get here.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    inspector::Rows rowsOf(inspector::SectionKind section) const;
    void clearSection(inspector::SectionKind section);
    void closeWindow();
    void placeWindow();
    void publish();

    WndOptions* m_options = nullptr;
    QObject* m_extensionState = nullptr;
    QList<inspector::Section> m_sections;
    quint64 m_loadToken = 0;
    quint64 m_pluginToken = 0;
    QRect m_area;
    double m_ratio = 1.0;
    int m_theme = -1;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_backdrop;
    QPointer<QAction> m_toggleAction;
    QPointer<QPushButton> m_pinButton;
    QLabel* m_windowText = nullptr;
};
