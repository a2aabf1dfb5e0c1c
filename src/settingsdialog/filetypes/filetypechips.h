#pragma once
// The Types page's nine tab chips: one free row above the tabs, one checked at a time and switching the tab, each
// showing its type's count and muted while its type is switched off.

#include <QList>
#include <QString>

class FileTabChip;
class FlowLayout;
class QAbstractButton;
class QButtonGroup;
class QObject;
class QWidget;
class Ui_SettingsWndFileType;

class FileTypeChips {
public:
    explicit FileTypeChips(Ui_SettingsWndFileType* ui);

    void build(double dpr);
    // The group is the page's child.
    void initGroup(QObject* page);
    FileTabChip* chip(int which) const { return m_chips[which]; }
    QList<QAbstractButton*> buttons() const;
    FlowLayout* layout() const { return m_chipLayout; }
    // The chip of a type's extension area; none for the Disabled tab's.
    FileTabChip* chipOfArea(QWidget* area) const;
    void updateDPR(double r);
    void updateTheme(int theme);

private:
    Ui_SettingsWndFileType* ui;
    QButtonGroup* m_chipGroup = nullptr;
    QString m_chipLabels[9];
    FileTabChip* m_chips[9] = {};
    FlowLayout* m_chipLayout = nullptr;
};
