#pragma once
// The Types page's extension lists: each type's extensions shown as tags in its area, and the search that filters
// them. While a search is on, the chips count its matches, a tab without any is disabled and left, no match at all
// shows the no-match page, and the options are hidden.

#include <QHash>
#include <QList>
#include <QStringList>

class ChromePolicyBindings;
class FileTypeChips;
class SettingsWndFileType;
class QWidget;
class Ui_SettingsWndFileType;

class FileTypeExtensions {
public:
    FileTypeExtensions(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeChips& chips,
                       ChromePolicyBindings& chrome);

    // The type's full list, kept for the search; show() puts it on screen.
    void setList(QWidget* area, const QStringList& extensions) { m_extensions.insert(area, extensions); }
    QStringList extensionsOf(QWidget* area) const { return m_extensions.value(area); }
    void show(QWidget* area, const QStringList& extensions);
    void search(const QString& text);
    void updateDPR(double r);

private:
    void setOptionsVisible(bool visible);

    SettingsWndFileType& m_page;
    Ui_SettingsWndFileType* ui;
    FileTypeChips& m_chips;
    ChromePolicyBindings& m_chrome;
    QHash<QWidget*, QStringList> m_extensions;
};
