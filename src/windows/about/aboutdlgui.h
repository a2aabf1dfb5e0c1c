/*
 * Builds the about dialog's widgets in code and keeps pointers to them for the code that styles
 * and fills them. setupUi runs once for a dialog: it creates the tree, sets the texts through
 * retranslateUi, selects the first page and then connects slots by object name. retranslateUi may
 * run again to renew the texts, but needs the pointers that setupUi stored. The private helpers
 * join creation with naming, alignment or insertion into a layout.
 */
#pragma once
// The widget tree of the about dialog: the title row, and a stack with the information page (logo, tagline,
// version line, acknowledgement and author links) and the open-source page. AboutDlg styles it afterwards.

#include "windows/about/webpages.h"

#include "uikit/widgets/clicklabel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {
// A plain class, neither a widget nor a QObject. It deletes nothing: the tree belongs to the
// widget passed to setupUi, and the pointers are good as long as that widget lives.
class AboutDlg {
public:
    // This and the other pointers are null until setupUi has run.
    QGridLayout* gridLayout = nullptr;
    QWidget* wnd_title_x = nullptr;
    QHBoxLayout* _2 = nullptr;
    QLabel* label_title_text = nullptr;
    QSpacerItem* horizontalSpacer_title = nullptr;
    QPushButton* pushButton_return_from_foss = nullptr;
    QPushButton* pushButton_close = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page_info = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaContainer = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    // A layout without a widget of its own, like the other two section containers below; a section
    // as a whole therefore cannot be hidden with one call, just its widgets.
    QVBoxLayout* Layout_logo_container = nullptr;
    QWidget* wnd_big_logo = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer_logo_l = nullptr;
    ClickLabel* label_head = nullptr;
    QSpacerItem* horizontalSpacer_logo_r = nullptr;
    QLabel* label_head_text = nullptr;
    QHBoxLayout* Layout_logo = nullptr;
    QSpacerItem* horizontalSpacer_ver_l = nullptr;
    QLabel* label_head_text_sub = nullptr;
    QSpacerItem* horizontalSpacer_ver_r = nullptr;
    QVBoxLayout* Layout_links_container = nullptr;
    QWidget* wnd_links_title = nullptr;
    QHBoxLayout* Layout_links_title = nullptr;
    QFrame* line = nullptr;
    QLabel* label_title_links = nullptr;
    QFrame* line_3 = nullptr;
    // A layout in spite of its prefix, whereas wnd_me_content is a real widget that can be hidden
    // or styled as one.
    QVBoxLayout* wnd_links_content = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QSpacerItem* horizontalSpacer_links_l = nullptr;
    QLabel* label_designer = nullptr;
    QLabel* label_dot_4 = nullptr;
    QLabel* label_translator = nullptr;
    QLabel* label_dot_6 = nullptr;
    QLabel* label_foss = nullptr;
    QSpacerItem* horizontalSpacer_links_r = nullptr;
    QVBoxLayout* Layout_me_container = nullptr;
    QWidget* wnd_me_title = nullptr;
    QHBoxLayout* Layout_me_title = nullptr;
    QFrame* line_2 = nullptr;
    QLabel* label_title_me = nullptr;
    QFrame* line_4 = nullptr;
    QWidget* wnd_me_content = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QSpacerItem* horizontalSpacer_me_l = nullptr;
    QLabel* label_me_name = nullptr;
    QLabel* label_dot_5 = nullptr;
    QLabel* label_me_email = nullptr;
    QLabel* label_dot_donate = nullptr;
    QLabel* label_me_support = nullptr;
    QSpacerItem* horizontalSpacer_me_r = nullptr;
    // The one vertical spacer; it sits at the end of the last section.
    QSpacerItem* verticalSpacer = nullptr;
    QWidget* page_foss = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QTextBrowser* textBrowser_foss = nullptr;

    // Call it once per widget: a second run would build another tree and overwrite these pointers.
    void setupUi(QWidget* w)
    {
        // A name the caller has already set is kept, so style rules and lookups that use it go on
        // working.
        if (w->objectName().isEmpty())
            w->setObjectName("AboutDlg");
        w->resize(583, 454);
        w->setStyleSheet(QString());
        gridLayout = named(new QGridLayout(w), "gridLayout");

        wnd_title_x = named(new QWidget(w), "wnd_title_x");
        wnd_title_x->setStyleSheet(QString());
        _2 = named(new QHBoxLayout(wnd_title_x), "_2");
        label_title_text = named(new QLabel(wnd_title_x), "label_title_text");
        _2->addWidget(label_title_text);
        // Added between the title and the buttons, the spacer takes the spare width and pushes
        // both buttons to the far end of the row.
        horizontalSpacer_title = hSpacer(_2, 40);
        pushButton_return_from_foss = named(new QPushButton(wnd_title_x), "pushButton_return_from_foss");
        _2->addWidget(pushButton_return_from_foss);
        pushButton_close = named(new QPushButton(wnd_title_x), "pushButton_close");
        _2->addWidget(pushButton_close);
        gridLayout->addWidget(wnd_title_x, 0, 0, 1, 1);

        stackedWidget = named(new QStackedWidget(w), "stackedWidget");
        // Made without a parent; the stack adopts the page when it is added further down.
        page_info = named(new QWidget(), "page_info");
        gridLayout_3 = named(new QGridLayout(page_info), "gridLayout_3");
        gridLayout_3->setContentsMargins(0, 0, 0, 0);
        scrollArea = named(new QScrollArea(page_info), "scrollArea");
        scrollArea->setWidgetResizable(true);
        scrollArea->setAlignment(Qt::AlignCenter);
        // Has no parent yet either. setWidget() hands it to the scroll area once its contents are
        // complete.
        scrollAreaContainer = named(new QWidget(), "scrollAreaContainer");
        // Just a starting geometry: with setWidgetResizable(true) the scroll area sizes the
        // container to the space it has.
        scrollAreaContainer->setGeometry(QRect(0, 0, 569, 404));
        scrollAreaContainer->setStyleSheet(QString());
        gridLayout_2 = named(new QGridLayout(scrollAreaContainer), "gridLayout_2");

        // The layout is not attached to a widget yet, so the widgets that go into it name their
        // parent themselves. gridLayout_2 adopts the layout at the end of the section.
        Layout_logo_container = named(new QVBoxLayout(), "Layout_logo_container");
        wnd_big_logo = named(new QWidget(scrollAreaContainer), "wnd_big_logo");
        horizontalLayout = named(new QHBoxLayout(wnd_big_logo), "horizontalLayout");
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // Both spacers of this row expand, which keeps the logo in the middle; 273 and 272 are
        // preferred widths, not fixed ones.
        horizontalSpacer_logo_l = hSpacer(horizontalLayout, 273);
        label_head = named(new ClickLabel(wnd_big_logo), "label_head");
        // Keeps 150 pixels of height for the logo even while the label is empty, and sets no
        // minimum width.
        label_head->setMinimumSize(0, 150);
        label_head->setAlignment(Qt::AlignCenter);
        horizontalLayout->addWidget(label_head);
        horizontalSpacer_logo_r = hSpacer(horizontalLayout, 272);
        Layout_logo_container->addWidget(wnd_big_logo);
        label_head_text = centred(new QLabel(scrollAreaContainer), "label_head_text");
        Layout_logo_container->addWidget(label_head_text);
        Layout_logo = named(new QHBoxLayout(), "Layout_logo");
        horizontalSpacer_ver_l = hSpacer(Layout_logo, 40);
        label_head_text_sub = named(new QLabel(scrollAreaContainer), "label_head_text_sub");
        label_head_text_sub->setMinimumSize(0, 0);
        Layout_logo->addWidget(label_head_text_sub);
        horizontalSpacer_ver_r = hSpacer(Layout_logo, 40);
        Layout_logo_container->addLayout(Layout_logo);
        gridLayout_2->addLayout(Layout_logo_container, 0, 0, 1, 1);

        Layout_links_container = named(new QVBoxLayout(), "Layout_links_container");
        wnd_links_title = named(new QWidget(scrollAreaContainer), "wnd_links_title");
        Layout_links_title = named(new QHBoxLayout(wnd_links_title), "Layout_links_title");
        Layout_links_title->setContentsMargins(0, 0, 0, 0);
        // hLine() appends the line itself, so these calls must stay on both sides of the title's
        // addWidget() for the title to stand between two lines.
        line = hLine(wnd_links_title, "line", Layout_links_title);
        label_title_links = centred(new QLabel(wnd_links_title), "label_title_links");
        Layout_links_title->addWidget(label_title_links);
        line_3 = hLine(wnd_links_title, "line_3", Layout_links_title);
        Layout_links_container->addWidget(wnd_links_title);
        wnd_links_content = named(new QVBoxLayout(), "wnd_links_content");
        horizontalLayout_6 = named(new QHBoxLayout(), "horizontalLayout_6");
        horizontalSpacer_links_l = hSpacer(horizontalLayout_6, 40);
        // The labels of this row are children of scrollAreaContainer, because neither layout
        // around them is a widget. A style rule for this row has to name the labels.
        label_designer = centred(new QLabel(scrollAreaContainer), "label_designer");
        horizontalLayout_6->addWidget(label_designer);
        label_dot_4 = centred(new QLabel(scrollAreaContainer), "label_dot_4");
        horizontalLayout_6->addWidget(label_dot_4);
        label_translator = centred(new QLabel(scrollAreaContainer), "label_translator");
        horizontalLayout_6->addWidget(label_translator);
        label_dot_6 = centred(new QLabel(scrollAreaContainer), "label_dot_6");
        horizontalLayout_6->addWidget(label_dot_6);
        label_foss = centred(new QLabel(scrollAreaContainer), "label_foss");
        horizontalLayout_6->addWidget(label_foss);
        horizontalSpacer_links_r = hSpacer(horizontalLayout_6, 40);
        wnd_links_content->addLayout(horizontalLayout_6);
        Layout_links_container->addLayout(wnd_links_content);
        gridLayout_2->addLayout(Layout_links_container, 1, 0, 1, 1);

        Layout_me_container = named(new QVBoxLayout(), "Layout_me_container");
        wnd_me_title = named(new QWidget(scrollAreaContainer), "wnd_me_title");
        Layout_me_title = named(new QHBoxLayout(wnd_me_title), "Layout_me_title");
        Layout_me_title->setContentsMargins(0, 0, 0, 0);
        line_2 = hLine(wnd_me_title, "line_2", Layout_me_title);
        label_title_me = centred(new QLabel(wnd_me_title), "label_title_me");
        Layout_me_title->addWidget(label_title_me);
        line_4 = hLine(wnd_me_title, "line_4", Layout_me_title);
        Layout_me_container->addWidget(wnd_me_title);
        wnd_me_content = named(new QWidget(scrollAreaContainer), "wnd_me_content");
        horizontalLayout_4 = named(new QHBoxLayout(wnd_me_content), "horizontalLayout_4");
        // This row sets its own gap of 9 pixels between items; the links row above keeps the gap
        // of the style.
        horizontalLayout_4->setSpacing(9);
        horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
        horizontalSpacer_me_l = hSpacer(horizontalLayout_4, 40);
        label_me_name = centred(new QLabel(wnd_me_content), "label_me_name");
        horizontalLayout_4->addWidget(label_me_name);
        label_dot_5 = centred(new QLabel(wnd_me_content), "label_dot_5");
        horizontalLayout_4->addWidget(label_dot_5);
        label_me_email = centred(new QLabel(wnd_me_content), "label_me_email");
        horizontalLayout_4->addWidget(label_me_email);
        label_dot_donate = centred(new QLabel(wnd_me_content), "label_dot_donate");
        horizontalLayout_4->addWidget(label_dot_donate);
        label_me_support = centred(new QLabel(wnd_me_content), "label_me_support");
        horizontalLayout_4->addWidget(label_me_support);
        horizontalSpacer_me_r = hSpacer(horizontalLayout_4, 40);
        Layout_me_container->addWidget(wnd_me_content);
        // Made directly because hSpacer() builds spacers that expand sideways. This one expands
        // downwards and takes the spare height, so the sections stay together at the top of a tall
        // dialog.
        verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        Layout_me_container->addItem(verticalSpacer);
        gridLayout_2->addLayout(Layout_me_container, 2, 0, 1, 1);
        // Comes after the container has its layout: a layout added to a widget already in a scroll
        // area does not make the widget show up.
        scrollArea->setWidget(scrollAreaContainer);
        gridLayout_3->addWidget(scrollArea, 0, 0, 1, 1);
        stackedWidget->addWidget(page_info);

        page_foss = named(new QWidget(), "page_foss");
        gridLayout_4 = named(new QGridLayout(page_foss), "gridLayout_4");
        textBrowser_foss = named(new QTextBrowser(page_foss), "textBrowser_foss");
        gridLayout_4->addWidget(textBrowser_foss, 0, 0, 1, 1);
        // The order of the two addWidget() calls gives the page numbers: information is 0, open
        // source is 1. Code that switches pages by number depends on it.
        stackedWidget->addWidget(page_foss);
        gridLayout->addWidget(stackedWidget, 1, 0, 1, 1);

        // Runs when every label and button exists, since it writes to them without null checks.
        retranslateUi(w);
        stackedWidget->setCurrentIndex(0);
        // Looks for slots of w named on_<object name>_<signal> and connects them to the children
        // with those names. It must come last, when the tree is complete, and changing an object
        // name above silently drops such a connection.
        QMetaObject::connectSlotsByName(w);
    }

    // The widget is not used; the texts go straight to the stored pointers.
    void retranslateUi(QWidget*)
    {
        // A local copy that lives to the end of the function, while its fields are read one by
        // one.
        const glim_web::MakerInfo maker = glim_web::makerInfo();
        label_title_text->setText(tr("About Glim"));
        // The two buttons and the logo get an empty text, which leaves their look to icons,
        // pictures or styles set elsewhere.
        pushButton_return_from_foss->setText(QString());
        pushButton_close->setText(QString());
        label_head->setText(QString());
        label_head_text->setText(tr("Quick previews on Linux"));
        label_title_links->setText(tr("Gratitude List"));
        // The text is known just at run time, so it is translated if the catalogue holds this very
        // text and otherwise shown as it is.
        label_designer->setText(tr(maker.designer));
        const QString dot = QStringLiteral("\u2022");
        // The same bullet goes into the separators of both rows, two in the links row and two in
        // the author row.
        for (QLabel* l : {label_dot_4, label_dot_6, label_dot_5, label_dot_donate})
            l->setText(dot);
        label_translator->setText(tr("Translator"));
        label_foss->setText(tr("FOSS"));
        label_title_me->setText(tr("About Author"));
        label_me_name->setText(tr(maker.author));
        label_me_email->setText(tr(maker.email));
        label_me_email->setToolTip(tr("Send feedback : )"));
        label_me_support->setText(tr(maker.siteName));
    }

private:
    // The class has no tr() of its own from Qt, so the context is given by hand. Translations are
    // filed under "AboutDlg"; another string here would leave the texts untranslated.
    static QString tr(const char* text) { return QCoreApplication::translate("AboutDlg", text); }
    // Takes texts held as byte arrays. The pointer is needed just during the call, as the result
    // is a QString of its own.
    static QString tr(const QByteArray& text) { return QCoreApplication::translate("AboutDlg", text.constData()); }
    // Returns the pointer with its own type, so one expression can create an object, name it and
    // store it in a field without a cast. It works for widgets and layouts alike, as both are
    // QObjects.
    template <class T> static T* named(T* o, const char* name)
    {
        o->setObjectName(name);
        return o;
    }
    // Centres the text inside the label; where the label stands in its row is up to the layout and
    // its spacers.
    static QLabel* centred(QLabel* l, const char* name)
    {
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        return l;
    }
    // A spacer item is not a QObject, so it gets no object name, and the layout owns it from
    // addItem() on. The item goes to the end of the layout, so the call must stand where the gap
    // belongs. The width is a preferred size that may grow.
    static QSpacerItem* hSpacer(QBoxLayout* layout, int width)
    {
        auto* s = new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        layout->addItem(s);
        return s;
    }
    // Creates the line and appends it to the layout in one step; the parent should be the widget
    // that the layout is set on.
    static QFrame* hLine(QWidget* parent, const char* name, QBoxLayout* layout)
    {
        auto* f = new QFrame(parent);
        f->setObjectName(name);
        f->setFrameShape(QFrame::HLine);
        // A plain shadow draws one flat line, here one pixel thick, instead of the two-tone line
        // of a raised or sunken frame.
        f->setFrameShadow(QFrame::Plain);
        f->setLineWidth(1);
        f->setMidLineWidth(0);
        layout->addWidget(f);
        return f;
    }
};
} // namespace Ui
