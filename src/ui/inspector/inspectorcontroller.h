#pragma once
// The property inspector of one preview window, in its first form: it keeps the property sections of the shown file
// (the file's own facts, the viewer's rows, the extended rows such as digests) and shows them in a small window over
// the preview. The property subsystem completes it (remarks, plug-in properties, charts).

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;
class WndOptions;

namespace inspector {
using Rows = QList<QPair<QString, QString>>;
enum class ItemKind : int { Plain = 0, Path = 1, Digest = 2 };
enum class SectionKind : int { File = 0, Extended = 1, Viewer = 2 };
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
    bool isPropertyButtonChecked() const { return m_buttonChecked; }
    void setPropertyButtonChecked(bool on) { m_buttonChecked = on; }
    void appendFileProperty4Viewer(const QString& path, const inspector::Rows& rows);
    void appendExtendedProperties(const QString& path, const inspector::Rows& rows, inspector::ItemKind kind);
    void flushRemarks() {}
    void resetPluginProperties() {}
    void updateDPR(double) {}
    void updateTheme(int) {}
    void updateShortcuts() {}

    inspector::Rows fileRows() const { return m_fileRows; }
    inspector::Rows viewerRows() const { return m_viewerRows; }
    inspector::Rows extendedRows() const { return m_extendedRows; }
    // Every section as text, one "name: value" line per row.
    QString documentText() const;
    bool isWindowVisible() const;

signals:
    void sigClosePreview();
    void sigDocumentChanged();

private:
    void publish();

    WndOptions* m_options = nullptr;
    QObject* m_extensionState = nullptr;
    inspector::Rows m_fileRows;
    inspector::Rows m_viewerRows;
    inspector::Rows m_extendedRows;
    QString m_loadedPath;
    quint64 m_loadToken = 0;
    bool m_buttonChecked = false;
    QPointer<QWidget> m_window;
    QLabel* m_windowText = nullptr;
};
