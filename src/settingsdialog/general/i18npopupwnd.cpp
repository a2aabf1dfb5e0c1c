#include "settingsdialog/general/i18npopupwnd.h"
#include "settingsdialog/general/languagenames.h"
#include "ui_i18npopupwnd.h"

#include "uikit/themes/apptheme.h"

#include <QScrollBar>
#include <QStandardItemModel>

I18nPopupWnd::I18nPopupWnd(const QString& current, const QStringList& codes, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_codes(codes), ui(new Ui::I18nPopupWnd)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    initList(current.toLower());
}

I18nPopupWnd::~I18nPopupWnd()
{
    delete ui;
}

QListView* I18nPopupWnd::listView() const
{
    return ui->listView;
}

void I18nPopupWnd::initList(const QString& current)
{
    layout()->setContentsMargins(0, 0, 0, 0);
    auto* model = new QStandardItemModel(this);
    QListView* list = ui->listView;
    list->setModel(model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectItems);
    list->setDragEnabled(false);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setFrameStyle(QFrame::StyledPanel);
    list->setProperty("theme_background_color", app_theme::getColor(52));
    // The control border, not the panel's faint one: the popup floats over a list of the same colour, and without a
    // visible edge it merges with it.
    list->setProperty("theme_border_color", app_theme::getColor(65));
    list->verticalScrollBar()->setProperty("is_readonly", true);
    list->verticalScrollBar()->setProperty("theme_background_color", app_theme::getColor(52));
    for (const QString& code : std::as_const(m_codes)) {
        auto* item = new QStandardItem(languageDisplayName(code));
        item->setData(code, Qt::UserRole);
        item->setTextAlignment(Qt::AlignCenter);
        model->appendRow(item);
        if (code.toLower() == current)
            m_current = item->index();
    }
    if (m_current.isValid())
        list->selectionModel()->select(m_current, QItemSelectionModel::Toggle | QItemSelectionModel::Current);
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        emit sigSelected(index.data(Qt::UserRole).toString());
        hide();
    });
}

void I18nPopupWnd::setCurrentLanguage(const QString& name)
{
    m_current = QModelIndex();
    QAbstractItemModel* model = ui->listView->model();
    if (model) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(Qt::UserRole).toString().toLower() == name.toLower()) {
                m_current = index;
                break;
            }
        }
    }
    if (QItemSelectionModel* selection = ui->listView->selectionModel()) {
        selection->clearSelection();
        if (m_current.isValid())
            selection->select(m_current, QItemSelectionModel::Toggle | QItemSelectionModel::Current);
    }
}

void I18nPopupWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_current.isValid())
        ui->listView->scrollTo(m_current, QAbstractItemView::PositionAtCenter);
    else if (ui->listView->model() && ui->listView->model()->rowCount() > 0)
        ui->listView->scrollTo(ui->listView->model()->index(0, 0), QAbstractItemView::PositionAtTop);
}
