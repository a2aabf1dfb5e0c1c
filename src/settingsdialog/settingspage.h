#pragma once
// What every settings page offers the dialog: one-time init with the pixel ratio, rescaling, recolouring, saving,
// and messages for the dialog's bar. A page's widgets come with its own work; the base lays out a titled group.

#include <QWidget>
#include <ctime>

class QLabel;
class QVBoxLayout;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    virtual void init(double dpr);
    virtual void updateDPR(double dpr);
    virtual void updateTheme(int theme);
    virtual void saveSettings() {}
    double ratio() const { return m_dpr; }

signals:
    void sigShowInfoText(const QString& text, time_t durationMs);

protected:
    // A group with a bold heading ("label_group_<key>") and a framed body, added to the page's column.
    QVBoxLayout* addGroup(const QString& key, const QString& title);
    virtual void fill() {}

    QVBoxLayout* m_column = nullptr;
    double m_dpr = 1.0;
    int m_theme = 0;
};
