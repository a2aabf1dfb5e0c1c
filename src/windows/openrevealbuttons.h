#pragma once
// The control bar's open with the default application and reveal in the file manager buttons, and the separator
// after them: their icons follow the shown path (the default application's is found off the user-interface thread),
// and the settings say which of them show. A click names the path as it is at that moment.

#include <QFileIconProvider>
#include <QIcon>
#include <QObject>

class QLabel;
class QToolButton;
class WndOptions;

class OpenRevealButtons : public QObject {
    Q_OBJECT
public:
    // Makes the buttons and the separator, parentless until the bar lays them out.
    OpenRevealButtons(WndOptions* options, QObject* parent);

    QToolButton* openButton() const { return m_btn_open_with_def; }
    QToolButton* revealButton() const { return m_btn_reveal_in_explorer; }
    QLabel* separator() const { return m_label_sep; }

    // The icons for the shown path.
    void updateIcons();
    // Which of them show, as the settings have it now.
    void updateVisibility();
    void updateShortcuts();
    void retranslate();

signals:
    void sigOpenByDefault(const QString& path);
    void sigRevealInExplorer(const QString& path);
    void sigDefaultApplicationIconChanged(const QString& executable);

private:
    void lookUpDefaultApplicationIcon(const QString& path);

    WndOptions* m_wnd_options = nullptr;
    QLabel* m_label_sep = nullptr;
    QToolButton* m_btn_open_with_def = nullptr;
    QToolButton* m_btn_reveal_in_explorer = nullptr;
    QIcon m_icon_folder;
    QIcon m_icon_file;
    quint64 m_defaultAppLookup = 0; // the newest lookup; older answers are dropped
    QFileIconProvider m_icon_provider;
};
