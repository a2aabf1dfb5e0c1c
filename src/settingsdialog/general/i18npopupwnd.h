#pragma once
// The "More languages" popup: a borderless list of the languages without a flag, shown under the list's last row.
// A click reports the entry's code and hides the popup, which its owner keeps and shows again.

#include <QModelIndex>
#include <QStringList>
#include <QWidget>

namespace Ui {
class I18nPopupWnd;
}
class QListView;
class QStandardItemModel;

class I18nPopupWnd : public QWidget {
    Q_OBJECT
public:
    I18nPopupWnd(const QString& current, const QStringList& codes, QWidget* parent = nullptr);
    ~I18nPopupWnd() override;

    void setCurrentLanguage(const QString& name);
    QModelIndex currentIndex() const { return m_current; }
    QListView* listView() const;
    QStringList codes() const { return m_codes; }

signals:
    void sigSelected(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initList(const QString& current);

    QStringList m_codes;
    Ui::I18nPopupWnd* ui = nullptr;
    QModelIndex m_current;
};
