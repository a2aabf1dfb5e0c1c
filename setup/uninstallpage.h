#pragma once
// The first page of an uninstallation: the folder to remove, "Remove settings" and the Uninstall button.

#include <QWidget>

class CustomButton;
class CustomCheckBox;
class QHBoxLayout;
class QLabel;

class UninstallPage : public QWidget {
    Q_OBJECT
public:
    explicit UninstallPage(QWidget* parent = nullptr);
    ~UninstallPage() override;

    void setInstallPath(const QString& path);
    bool removeSettingsChecked() const;
    void applyStyle();

signals:
    void uninstallClicked();

private:
    void updateTitle();

    CustomCheckBox* m_removeSettingsBox = nullptr;
    CustomButton* m_uninstallButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QString m_installPath;
    QHBoxLayout* m_checkRow = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
};
