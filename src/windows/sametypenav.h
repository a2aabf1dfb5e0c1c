#pragma once
// The main window's same-type navigation in the control bar: the previous and next buttons and their separator,
// shown with the neighbours' names while the shown file's folder holds other files of its type, and the switch to
// the file before or after it.

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>

class FileCollector;
class QLabel;
class QToolButton;
class WndOptions;

class SameTypeNav : public QObject {
    Q_OBJECT
public:
    // Makes the buttons and the separator hidden, parentless until the bar lays them out.
    SameTypeNav(WndOptions* options, QObject* parent);

    QToolButton* prevButton() const { return m_btn_go4type_prev; }
    QToolButton* nextButton() const { return m_btn_go4type_next; }
    QLabel* separator() const { return m_label_sep_go4type; }
    FileCollector* fileCollector() const { return m_file_collector; }

    // Hides the buttons until the collector names the shown path's neighbours; resets it while the setting is off.
    void update();
    // Lists the shown file's folder afresh and, when that answers, opens the neighbour.
    void switchFile(bool next);
    void updateShortcuts();

signals:
    void sigSwitchFile(const QString& path);

private:
    void onSiblingFilesChanged(const QString& pre, const QString& next);
    // The listing a switch asked for: opens the neighbour of `path` while it is still the one shown.
    void openNeighbour(bool next, const QString& path, const QList<QFileInfo>& list);

    WndOptions* m_wnd_options = nullptr;
    QToolButton* m_btn_go4type_prev = nullptr;
    QToolButton* m_btn_go4type_next = nullptr;
    QLabel* m_label_sep_go4type = nullptr;
    FileCollector* m_file_collector = nullptr;
};
