#pragma once
// The page shown in place of a document that needs a password: one password field with OK and Cancel, centred, and
// an error mark that flashes when a password was refused. It knows nothing about PDF; it reports the typed password
// or the wish to give up.

#include <QString>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class PdfPasswordWgt : public QWidget {
    Q_OBJECT
public:
    PdfPasswordWgt(const QString& path, QWidget* parent = nullptr);
    ~PdfPasswordWgt() override;

    void updateTheme(int theme);
    void updateDPR(double r);
    // Shakes the block, flashes the error mark and selects the field's text for replacement.
    void showRetryHint();

    QString filePath() const { return m_path; }
    QLineEdit* passwordField() const { return lineEdit_pwd; }
    QPushButton* okButton() const { return pushButton_ok; }
    QPushButton* cancelButton() const { return pushButton_cancel; }
    QLabel* errorMark() const { return label_err; }
    QWidget* contentBlock() const { return widget_content; }

signals:
    void sigCancel();
    void sigRetryWithPassword(const QString& password);

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_lineEdit_pwd_returnPressed();
    void on_lineEdit_pwd_textChanged(const QString& arg1);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();

    QString m_path;
    QGridLayout* gridLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QWidget* widget_content = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLineEdit* lineEdit_pwd = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_err = nullptr;
    QPushButton* pushButton_ok = nullptr;
    QPushButton* pushButton_cancel = nullptr;
};
