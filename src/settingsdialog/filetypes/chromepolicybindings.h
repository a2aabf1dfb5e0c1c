#pragma once
// The Types page's eight window chrome policy editors, one under each group's anchor with a separator above it, each
// tied to its group's two settings keys.

#include <QMap>
#include <QString>

class PreviewChromePolicyWgt;
class QFrame;
class QWidget;
class Ui_SettingsWndFileType;

// Ties a group's chrome policy editor to its two settings keys.
struct ChromePolicyBinding {
    QFrame* separator = nullptr;
    QWidget* container = nullptr;
    PreviewChromePolicyWgt* editor = nullptr;
    QString visibilityKey;
    QString windowSizeKey;
};

class ChromePolicyBindings {
public:
    explicit ChromePolicyBindings(Ui_SettingsWndFileType* ui);

    void build(double dpr);
    // Keyed by the group's visibility key.
    const QMap<QString, ChromePolicyBinding>& bindings() const { return m_bindings; }
    // Hidden while searching; the Unknown group's separator stays hidden.
    void setVisible(bool visible);
    void updateDPR(double r);

private:
    Ui_SettingsWndFileType* ui;
    QMap<QString, ChromePolicyBinding> m_bindings;
};
