#pragma once
// Edits a group's preview window chrome (title and control bars constant or dynamic) and its default window size
// policy. It never touches settings: the owner loads values, then reads them back or listens to the two signals.
// "Edited" always compares with the last values loaded.

#include "plugins/extensiontypes.h"

#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;

class PreviewChromePolicyWgt : public QWidget {
    Q_OBJECT
public:
    enum Chrome { Constant = 0, Dynamic = 1 };
    enum SizeMode { Auto = 0, AutoWithMaxLimit = 1, Fixed = 2 };

    explicit PreviewChromePolicyWgt(QWidget* parent = nullptr);

    void updateDPR(double ratio);
    void setChromeVisibility(preview_window::ChromeVisibility value);
    preview_window::ChromeVisibility chromeVisibility() const;
    void setWindowSizePolicy(const preview_window::WindowSizePolicy& policy);
    preview_window::WindowSizePolicy windowSizePolicy() const;
    bool isChromeEdited() const;
    bool isWindowSizeEdited() const;

    QFormLayout* formLayout() const { return m_form; }

    static const QList<double>& ratioPresets();
    static double roundRatio(double value);
    static bool sizePoliciesEqual(const preview_window::WindowSizePolicy& a, const preview_window::WindowSizePolicy& b);

signals:
    void chromeEdited(int chrome);
    void windowSizeEdited(const preview_window::WindowSizePolicy& sizePolicy);

private:
    void fillRatioCombo(QComboBox* combo, double value);
    void updateSizeRows();
    int currentMode() const;
    void emitSize();

    double m_dpr = 1.0;
    bool m_updating = false;
    QFormLayout* m_form = nullptr;
    QLabel* m_labels[5] = {};
    QComboBox* m_chrome = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_maxRatio = nullptr;
    QComboBox* m_width = nullptr;
    QComboBox* m_height = nullptr;
    preview_window::ChromeVisibility m_loadedChrome = preview_window::Constant;
    preview_window::WindowSizePolicy m_loadedSize;
    double m_rememberedMax = 0.8;
    double m_rememberedWidth = 0.8;
    double m_rememberedHeight = 0.8;
};
