#pragma once
// The first page of an installation: the Install button and, behind "Advanced", the installation folder.

#include <QWidget>

class AdvancedToggle;
class CustomButton;
class CustomInput;
class QHBoxLayout;
class QLabel;
class RoundedBox;

class InstallPage : public QWidget {
    Q_OBJECT
public:
    explicit InstallPage(QWidget* parent = nullptr);
    ~InstallPage() override;

    void setTargetPath(const QString& path);
    void applyStyle();

    // What the field shows (forward slashes, trailing "/").
    QString targetPath() const;
    bool isAdvancedExpanded() const { return m_advancedExpanded; }
    // The folder the Browse button makes of a chosen folder: it always ends in a folder named after the product.
    static QString folderForChoice(const QString& chosen);
    // Where the folder dialog opens for the shown folder: that folder, else its parent when that exists, else the
    // Program Files known folder.
    static QString browseStartFolder(const QString& shown);

signals:
    void sigInstallClicked(const QString& targetPath);

private:
    void onInstallClicked();
    void onBrowseClicked();
    void onPathChanged();
    void toggleAdvanced();

    CustomButton* m_installButton = nullptr;
    AdvancedToggle* m_advancedToggle = nullptr;
    RoundedBox* m_advancedBox = nullptr;
    CustomInput* m_pathInput = nullptr;
    CustomButton* m_browseButton = nullptr;
    QLabel* m_locationLabel = nullptr;
    QHBoxLayout* m_pathRow = nullptr;
    bool m_advancedExpanded = false;
};
