/*
 * Builds a centred block with a password field, an error mark and two buttons, and turns clicks
 * and the Return key into two signals for the owner. The constructor creates the widgets first and
 * then gives them texts and starting states. Fonts and sizes come only from updateDPR and the
 * colour of the mark from updateTheme, so the owner has to call both on a new page. Return is
 * routed through the OK button, whose enabled state follows the field's text.
 */
#include "viewers/pdf/viewer/pdfpasswordwgt.h"

#include "uikit/themes/apptheme.h"
#include "utilities/anihelper.h"
#include "viewers/pdf/pdfvar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

PdfPasswordWgt::PdfPasswordWgt(const QString& path, QWidget* parent) : QWidget(parent), m_path(path)
{
    // Has to run first, as it creates the child widgets that the lines below configure.
    setupUi();
    lineEdit_pwd->setEchoMode(QLineEdit::Password);
    lineEdit_pwd->setClearButtonEnabled(true);
    // Stays after setEchoMode, because QLineEdit sets this attribute itself when the echo mode
    // changes.
    lineEdit_pwd->setAttribute(Qt::WA_InputMethodEnabled, false);
    lineEdit_pwd->setPlaceholderText(QCoreApplication::translate("PdfViewer", "Password required"));
    label_err->hide();
    // A private-use code point: it shows as a glyph only in the icon font that updateDPR sets on
    // the label.
    label_err->setText(QString(QChar(0xE920)));
    // The field starts empty and textChanged comes only with a change, so the button has to be
    // disabled by hand here.
    pushButton_ok->setEnabled(false);
    pushButton_ok->setText(QObject::tr("Okay"));
    pushButton_cancel->setText(QObject::tr("Cancel"));
}

PdfPasswordWgt::~PdfPasswordWgt() = default;

void PdfPasswordWgt::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PdfPasswordWgt"));
    resize(619, 343);
    gridLayout_2 = new QGridLayout(this);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // This expanding spacer and its twin at the bottom share the spare height, which keeps the
    // block centred. The pair in horizontalLayout_3 does the same for the width.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    widget_content = new QWidget(this);
    widget_content->setObjectName(QStringLiteral("widget_content"));
    verticalLayout_2 = new QVBoxLayout(widget_content);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    lineEdit_pwd = new QLineEdit(widget_content);
    lineEdit_pwd->setObjectName(QStringLiteral("lineEdit_pwd"));
    verticalLayout_2->addWidget(lineEdit_pwd);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_err = new QLabel(widget_content);
    label_err->setObjectName(QStringLiteral("label_err"));
    horizontalLayout_2->addWidget(label_err);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_ok = new QPushButton(widget_content);
    pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    horizontalLayout_2->addWidget(pushButton_ok);
    pushButton_cancel = new QPushButton(widget_content);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    horizontalLayout_2->addWidget(pushButton_cancel);
    verticalLayout_2->addLayout(horizontalLayout_2);
    horizontalLayout_3->addWidget(widget_content);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_3);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    gridLayout_2->addLayout(verticalLayout, 0, 0, 1, 1);
    // Matches slots named on_<object name>_<signal> to the children, so it has to follow the
    // setObjectName calls. Renaming an object or a slot alone cuts the connection without a
    // compile error.
    QMetaObject::connectSlotsByName(this);
}

void PdfPasswordWgt::updateTheme(int /*theme*/)
{
    // Starts from the application palette, so that only the text colour of the mark differs from
    // other labels.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::WindowText, glim_pdf::color::getColor(glim_pdf::color::ColorKey::ErrorText));
    label_err->setPalette(pal);
}

void PdfPasswordWgt::updateDPR(double r)
{
    // Sizes are given for ratio 1, scaled and cut to whole pixels: at 1.5 the spacing is 13 (from
    // 13.5) and the field is 375 by 45.
    verticalLayout_2->setSpacing(int(9 * r));
    label_err->setFont(app_theme::iconFont(int(16 * r)));
    QFont textFont = font();
    textFont.setPixelSize(int(12 * r));
    lineEdit_pwd->setFont(textFont);
    lineEdit_pwd->setFixedHeight(int(30 * r));
    lineEdit_pwd->setFixedWidth(int(250 * r));
    const QFontMetricsF fm(textFont);
    for (QPushButton* b : {pushButton_ok, pushButton_cancel}) {
        b->setFont(textFont);
        // The button grows with its translated text, plus 12 px on each side and 7 px above and
        // below before scaling. A text 30 px wide at ratio 2 gives 30 + 48 = 78. A text changed
        // later needs another updateDPR.
        const double w = fm.horizontalAdvance(b->text()) + 2 * 12 * r;
        const double h = fm.height() + 2 * 7 * r;
        b->setFixedSize(int(w), int(h));
    }
    widget_content->setFixedWidth(int(250 * r));
}

void PdfPasswordWgt::showRetryHint()
{
    Ani::ShakeByEffect(widget_content, 400);
    Ani::FadeOut(label_err, 1200);
    lineEdit_pwd->setFocus();
    lineEdit_pwd->selectAll();
}

void PdfPasswordWgt::on_pushButton_ok_clicked()
{
    const QString text = lineEdit_pwd->text();
    if (!text.isEmpty())
        emit sigRetryWithPassword(text);
}

void PdfPasswordWgt::on_pushButton_cancel_clicked()
{
    emit sigCancel();
}

void PdfPasswordWgt::on_lineEdit_pwd_returnPressed()
{
    // animateClick shows the button pressed and then emits clicked, so Return ends in
    // on_pushButton_ok_clicked like the mouse does.
    if (pushButton_ok->isEnabled())
        pushButton_ok->animateClick();
}

void PdfPasswordWgt::on_lineEdit_pwd_textChanged(const QString& arg1)
{
    pushButton_ok->setEnabled(!arg1.isEmpty());
}

void PdfPasswordWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs each time the page is shown, so a page that comes back is ready for typing over the old
    // text.
    lineEdit_pwd->setFocus();
    lineEdit_pwd->selectAll();
}
