#pragma once
// The General page: theme tiles, start with the session (carried out by the System page), run as administrator, the
// update check and the interface language. Controls are loaded once at init and written when the dialog saves; the
// start-with-the-session box waits, disabled, for what is in force, which is read off the user-interface thread.

#include "services/autorunqueue.h"

#include <QMap>
#include <QWidget>
#include <ctime>

namespace Ui {
class SettingsWndGeneral;
}
class QStandardItemModel;
class ThemeLabel;
class FlagDelegate;
class I18nPopupWnd;

class SettingsWndGeneral : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWndGeneral(QWidget* parent = nullptr);
    ~SettingsWndGeneral() override;

    // The queue its read of what starts with the session goes through (before init); the program's shared one
    // unless set.
    void setAutorunQueue(AutorunQueue& queue) { m_autorun = &queue; }
    void init(double dpr);
    double ratio() const { return m_scale; }
    bool isAutostartChecked() const;
    // What is in force is known: read, or told by the System page.
    bool isAutostartKnown() const { return m_autostartKnown; }
    QStandardItemModel* languageModel() const { return m_languages; }
    // Theme id (0 light, 1 dark, 2 auto) to its tile, in ascending id order.
    QMap<quint8, ThemeLabel*> themeTileMap() const;
    // The folder of translation files the list is built from: the program's "i18n" folder unless one was set.
    static QString languageFolder();
    static void setLanguageFolder(const QString& folder);

public slots:
    void updateDPR(double dpr);
    void updateTheme(int theme);
    void save();
    void saveSettings() { save(); }
    void setAutostartChecked(bool checked);

signals:
    void sigShowInfoText(const QString& text, time_t durationMs);
    void sigAutostartToggled(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void initThemeTiles();
    void repaintThemeTiles();
    void onThemeTileClicked(ThemeLabel* tile);
    void initLanguages();
    void markCurrentLanguage();
    void onLanguageClicked(const QModelIndex& index);
    void onMoreLanguageSelected(const QString& name);
    void selectLanguageRow(const QModelIndex& index);
    void saveLanguage();
    void fitLanguageList();
    int moreLanguagesRow() const;
    FlagDelegate* flagDelegate() const;

    ThemeLabel* m_autoTile = nullptr;
    ThemeLabel* m_darkTile = nullptr;
    ThemeLabel* m_lightTile = nullptr;
    QStandardItemModel* m_languages = nullptr;
    double m_scale = 1.0;
    bool m_autostartKnown = false;
    AutorunQueue* m_autorun = &AutorunQueue::shared();
    Ui::SettingsWndGeneral* ui = nullptr;
};
