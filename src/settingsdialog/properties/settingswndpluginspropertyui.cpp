/*
 * Builds the page's widgets and layouts in code and fills in their texts. setupUi works from the
 * outside in, passing objects through small helpers that name them and set margins or size
 * policies. It ends with retranslateUi, which needs the labelled widgets to exist, and with Qt's
 * connection by name, which needs the object names. The pointers stay in the class for the page to
 * use, while the objects themselves belong to Qt's parent tree.
 */
#include "settingsdialog/properties/settingswndpluginspropertyui.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Returns the same pointer with its own type, so that creating, naming and storing an object fit
// in one statement.
template <class T> T* named(T* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// One margin serves all four sides: 0 keeps nested layouts flush, 11 insets the placeholder page.
template <class L> L* box(L* layout, const char* name, int margin)
{
    named(layout, name);
    layout->setSpacing(6);
    layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
}

// The button's own height-for-width stays: only the two policies change.
void setPolicy(QWidget* w, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // A newly built QSizePolicy has height-for-width off, so without this copy setSizePolicy would
    // clear it.
    policy.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    w->setSizePolicy(policy);
}

} // namespace

void Ui_SettingsWndPluginsProperty::setupUi(QWidget* page)
{
    // A name the caller has already given is kept.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("SettingsWndPluginsProperty"));
    page->resize(700, 500);

    horizontalLayout_workspace = box(new QHBoxLayout(page), "horizontalLayout_workspace", 0);
    widget_left_panel = named(new QWidget(page), "widget_left_panel");
    verticalLayout_left = box(new QVBoxLayout(widget_left_panel), "verticalLayout_left", 0);
    lineEdit_property_search = named(new QLineEdit(widget_left_panel), "lineEdit_property_search");
    verticalLayout_left->addWidget(lineEdit_property_search);
    listView_properties = named(new QListView(widget_left_panel), "listView_properties");
    listView_properties->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_properties->setSelectionMode(QAbstractItemView::SingleSelection);
    verticalLayout_left->addWidget(listView_properties);
    // Created without a parent; addLayout below hands it to the left column.
    horizontalLayout_bottom_actions = box(new QHBoxLayout(), "horizontalLayout_bottom_actions", 0);
    pushButton_add_property = named(new QPushButton(widget_left_panel), "pushButton_add_property");
    // Add takes the spare width of the row, while Browse keeps the width of its size hint.
    setPolicy(pushButton_add_property, QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalLayout_bottom_actions->addWidget(pushButton_add_property);
    pushButton_browse_properties = named(new QPushButton(widget_left_panel), "pushButton_browse_properties");
    setPolicy(pushButton_browse_properties, QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_bottom_actions->addWidget(pushButton_browse_properties);
    verticalLayout_left->addLayout(horizontalLayout_bottom_actions);
    horizontalLayout_workspace->addWidget(widget_left_panel);

    frame_right = named(new QFrame(page), "frame_right");
    verticalLayout_right = box(new QVBoxLayout(frame_right), "verticalLayout_right", 0);
    stackedWidget_detail = named(new QStackedWidget(frame_right), "stackedWidget_detail");
    // Has no parent yet; the stack adopts the page in addWidget, as it does page_detail.
    page_detail_placeholder = named(new QWidget(), "page_detail_placeholder");
    layout_detail_placeholder = box(new QVBoxLayout(page_detail_placeholder), "layout_detail_placeholder", 11);
    // This spacer and its twin below the label expand equally, which keeps the label in the
    // vertical middle. The layout owns both.
    verticalSpacer_placeholder_top = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout_detail_placeholder->addItem(verticalSpacer_placeholder_top);
    label_placeholder = named(new QLabel(page_detail_placeholder), "label_placeholder");
    label_placeholder->setAlignment(Qt::AlignCenter);
    layout_detail_placeholder->addWidget(label_placeholder);
    verticalSpacer_placeholder_bottom = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout_detail_placeholder->addItem(verticalSpacer_placeholder_bottom);
    // The first page added to a QStackedWidget becomes the current one, so the placeholder at
    // index 0 shows until the page switches to index 1.
    stackedWidget_detail->addWidget(page_detail_placeholder);
    page_detail = named(new QWidget(), "page_detail");
    layout_detail = box(new QVBoxLayout(page_detail), "layout_detail", 0);
    stackedWidget_detail->addWidget(page_detail);
    verticalLayout_right->addWidget(stackedWidget_detail);
    horizontalLayout_workspace->addWidget(frame_right);

    retranslateUi(page);
    // Looks for slots on the page named on_<object>_<signal> and matches them to its children, so
    // each child must be named and parented by now.
    QMetaObject::connectSlotsByName(page);
}

// Sets texts only and creates nothing, so it can run again after a language change, provided
// setupUi has run.
void Ui_SettingsWndPluginsProperty::retranslateUi(QWidget*)
{
    // Translations are looked up by this context together with the source text; changing either
    // one loses the match.
    const char* context = "SettingsWndPluginsProperty";
    lineEdit_property_search->setPlaceholderText(QCoreApplication::translate(context, "Search properties..."));
    pushButton_add_property->setToolTip(QCoreApplication::translate(context, "Add Property"));
    pushButton_add_property->setText(QCoreApplication::translate(context, "Add"));
    pushButton_browse_properties->setToolTip(QCoreApplication::translate(context, "Browse Properties Online"));
    // The button carries no text, so its tool tip is what names it.
    pushButton_browse_properties->setText(QString());
    label_placeholder->setText(QCoreApplication::translate(context, "Select a property to view details"));
}
