#pragma once
// The last page of a windowed run that succeeded: what was done and where, and a Close button that ends the run.

#include <QWidget>

class CustomButton;
class QLabel;

class FinishPage : public QWidget {
    Q_OBJECT
public:
    explicit FinishPage(QWidget* parent = nullptr);
    ~FinishPage() override;

    // headline: what was done ("Glim is installed"); place and folder: where ("In", the folder); note: a further
    // line, may be empty.
    void setOutcome(const QString& headline, const QString& place, const QString& folder, const QString& note = {});
    void applyStyle();

    QString headline() const;
    QString folder() const { return m_folder; }

signals:
    void closeClicked();

private:
    void updateFolder();

    QLabel* m_headlineLabel = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLabel* m_noteLabel = nullptr;
    CustomButton* m_closeButton = nullptr;
    QString m_place;
    QString m_folder;
};
