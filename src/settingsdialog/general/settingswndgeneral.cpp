#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/flagdelegate.h"
#include "settingsdialog/general/i18npopupwnd.h"
#include "settingsdialog/general/languagenames.h"
#include "settingsdialog/general/themelabel.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndgeneral.h"

#include "platform/desktopsettings.h"
#include "platform/elevation.h"
#include "services/autorunqueue.h"
#include "settings/autorun.h"
#include "settings/languagefiles.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QDirIterator>
#include <QFontMetricsF>
#include <QIcon>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTimer>

using namespace glim_settings::language_list;

namespace {
int px(double v)
{
    return static_cast<int>(v);
}

QString& languageFolderOverride()
{
    static QString folder;
    return folder;
}

bool storeEdition()
{
    return SettingsHelper::instance()->isStoreEdition();
}
} // namespace

QString SettingsWndGeneral::languageFolder()
{
    return languageFolderOverride().isEmpty() ? getI18nDirPath() : languageFolderOverride();
}

void SettingsWndGeneral::setLanguageFolder(const QString& folder)
{
    languageFolderOverride() = folder;
}

SettingsWndGeneral::SettingsWndGeneral(QWidget* parent)
    : QWidget(parent), m_languages(new QStandardItemModel(this)), ui(new Ui::SettingsWndGeneral)
{
    ui->setupUi(this);
    ui->checkBox_autorun->setText(trSettings("Run Glim when system boots"));
    ui->label_uwp_autorun->setText(trSettings("Run Glim when system boots"));
    ui->pushButton_open_startup_apps->setText(trSettings("Open Windows Settings"));
}

SettingsWndGeneral::~SettingsWndGeneral()
{
    delete ui;
}

void SettingsWndGeneral::init(double dpr)
{
    m_scale = dpr;
    ui->scrollArea->setFrameStyle(0);
    initThemeTiles();
    initLanguages();
    connect(ui->checkBox_autorun, &QCheckBox::toggled, this, &SettingsWndGeneral::sigAutostartToggled);
    load();
    if (storeEdition()) {
        ui->checkBox_autorun->hide();
        ui->checkBox_run_admin->hide();
        ui->checkBox_auto_update->hide();
        ui->wnd_uwp_autorun->show();
    } else {
        ui->wnd_uwp_autorun->hide();
    }
    // A switch that would do nothing here is shown off, with the reason.
    const QString noAdmin = glim::platform::runAsAdministratorUnavailableReason();
    if (!noAdmin.isEmpty()) {
        ui->checkBox_run_admin->setEnabled(false);
        ui->checkBox_run_admin->setToolTip(noAdmin);
        ui->checkBox_run_admin->setText(ui->checkBox_run_admin->text() + QStringLiteral(" (") +
                                        trSettings("not available on this desktop") + QLatin1Char(')'));
    }
    connect(ui->pushButton_open_startup_apps, &QPushButton::clicked, this, [] {
        glim::platform::openDesktopSettings(QUrl(QStringLiteral("ms-settings:startupapps"), QUrl::TolerantMode));
    });
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

QMap<quint8, ThemeLabel*> SettingsWndGeneral::themeTileMap() const
{
    return {{0, m_lightTile}, {1, m_darkTile}, {2, m_autoTile}};
}

void SettingsWndGeneral::initThemeTiles()
{
    ui->frame_app->setFrameStyle(QFrame::StyledPanel);
    const QColor edge(0x87, 0x87, 0x87);
    m_lightTile = new ThemeLabel(QColor(0xEE, 0xEE, 0xEE), edge);
    m_darkTile = new ThemeLabel(QColor(0x12, 0x12, 0x12), edge);
    QLinearGradient split(0, 0, 1, 1);
    split.setCoordinateMode(QGradient::ObjectBoundingMode);
    split.setColorAt(0, QColor(0xEE, 0xEE, 0xEE));
    split.setColorAt(0.495, QColor(0xEE, 0xEE, 0xEE));
    split.setColorAt(0.505, QColor(0x12, 0x12, 0x12));
    split.setColorAt(1, QColor(0x12, 0x12, 0x12));
    m_autoTile = new ThemeLabel(split, edge);
    // Each goes in at index 1, so the row reads label, Light, Dark, Auto.
    for (ThemeLabel* tile : {m_autoTile, m_darkTile, m_lightTile}) {
        ui->horizontalLayout_themes->insertWidget(1, tile);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setRingColor(app_theme::getColor(1));
        connect(tile, &ThemeLabel::clicked, this, [this, tile] { onThemeTileClicked(tile); });
    }
    m_autoTile->setToolTip(trSettings("Auto"));
    m_darkTile->setToolTip(trSettings("Dark"));
    m_lightTile->setToolTip(trSettings("Light"));
}

void SettingsWndGeneral::onThemeTileClicked(ThemeLabel* clicked)
{
    const auto tiles = themeTileMap();
    for (ThemeLabel* tile : tiles)
        tile->setChecked(tile == clicked);
    repaintThemeTiles();
}

void SettingsWndGeneral::repaintThemeTiles()
{
    for (ThemeLabel* tile : themeTileMap())
        tile->update();
}

void SettingsWndGeneral::load()
{
    const SettingsHelper* s = SettingsHelper::instance();
    bool isId = false;
    const int stored = s->getIni("Others/theme_name").toInt(&isId);
    // A stored value that names no tile falls back to following the system, so one tile is always checked.
    const auto tiles = themeTileMap();
    ThemeLabel* tile = (isId && stored >= 0 && stored <= 2) ? tiles.value(quint8(stored)) : m_autoTile;
    tile->setChecked(true);
    ui->checkBox_run_admin->setChecked(s->getIni("Others/run_as_admin").toBool());
    ui->checkBox_auto_update->setChecked(s->getIni("auto_update").toBool());
    // What is in force is read off this thread; until it is known the box shows what the record says, and takes no
    // click.
    const bool useTask = s && !isPortableMode() && s->getIni("Others/autostart_use_task").toBool();
    {
        const QSignalBlocker block(ui->checkBox_autorun);
        ui->checkBox_autorun->setChecked(useTask && hasAutostartTaskName());
    }
    m_autostartKnown = false;
    ui->checkBox_autorun->setEnabled(false);
    const auto read = [this](bool on) {
        if (!m_autostartKnown)
            setAutostartChecked(on);
    };
    if (useTask)
        m_autorun->readLogonTask(s->getIni("Others/autostart_task_name").toString(), this, read);
    else
        m_autorun->readRunEntry(this, read);
    markCurrentLanguage();
}

bool SettingsWndGeneral::isAutostartChecked() const
{
    return ui->checkBox_autorun->isChecked();
}

void SettingsWndGeneral::setAutostartChecked(bool checked)
{
    // The System page's answer counts as known too; a read of this page's that comes later is older.
    m_autostartKnown = true;
    ui->checkBox_autorun->setEnabled(true);
    if (ui->checkBox_autorun->isChecked() == checked)
        return;
    const QSignalBlocker block(ui->checkBox_autorun);
    ui->checkBox_autorun->setChecked(checked);
}

void SettingsWndGeneral::save()
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return;
    s->setIni("Others/run_as_admin", ui->checkBox_run_admin->isChecked());
    s->setIni("auto_update", ui->checkBox_auto_update->isChecked());
    const auto tiles = themeTileMap();
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it) {
        if (it.value()->isChecked()) {
            s->setIni("Others/theme_name", int(it.key()));
            break;
        }
    }
    saveLanguage();
}

void SettingsWndGeneral::updateDPR(double dpr)
{
    m_scale = dpr;
    applyScrolledPageStyle(this, ui->scrollAreaWidgetContents, dpr);
    applySettingsFrameMetrics(ui->frame_app, ui->wnd_app_behavior, dpr);
    for (ThemeLabel* tile : themeTileMap())
        tile->setFixedSize(px(18 * dpr), px(18 * dpr));
    repaintThemeTiles();
    applySettingsFrameMetrics(ui->frame_lan, ui->wnd_app_lan, dpr);
    if (FlagDelegate* delegate = flagDelegate())
        delegate->updateDPR(dpr);
    fitLanguageList();
    QPushButton* apps = ui->pushButton_open_startup_apps;
    apps->setFixedWidth(px(QFontMetricsF(apps->font()).horizontalAdvance(apps->text()) + 16 * dpr * 2));
    apps->setFixedHeight(px(28 * dpr));
}

void SettingsWndGeneral::updateTheme(int theme)
{
    for (QFrame* frame : {ui->frame_app, ui->frame_lan}) {
        frame->setProperty("theme_background_color", app_theme::getColor(24));
        frame->setProperty("theme_border_color", app_theme::getColor(25));
    }
    if (FlagDelegate* delegate = flagDelegate())
        delegate->updateTheme(theme);
}

// ---- language list

FlagDelegate* SettingsWndGeneral::flagDelegate() const
{
    return findChild<FlagDelegate*>();
}

int SettingsWndGeneral::moreLanguagesRow() const
{
    const int last = m_languages->rowCount() - 1;
    if (last >= 0 && m_languages->item(last)->data(MoreLanguagesRole).isValid())
        return last;
    return -1;
}

void SettingsWndGeneral::initLanguages()
{
    ui->frame_lan->setFrameStyle(QFrame::StyledPanel);
    QListView* list = ui->listView;
    list->setModel(m_languages);
    list->setViewMode(QListView::IconMode);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectItems);
    list->setDragEnabled(false);
    list->setResizeMode(QListView::Adjust);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setFrameStyle(0);
    list->setUniformItemSizes(false);
    ensurePolished();
    list->setItemDelegate(new FlagDelegate(app_theme::getColor(4), m_scale, this));
    list->setMouseTracking(true);
    list->viewport()->installEventFilter(this);
    connect(list, &QListView::clicked, this, &SettingsWndGeneral::onLanguageClicked);

    const QHash<QString, QString> flags = languageFlagIcon();
    const auto appendFlagRow = [this, &flags](const QString& code) {
        const QIcon icon(flags.value(code));
        auto* item = new QStandardItem(icon, code);
        item->setData(icon, FlagIconRole);
        item->setToolTip(languageDisplayName(code));
        m_languages->appendRow(item);
    };
    appendFlagRow(QStringLiteral("en"));
    QStringList withoutFlag;
    QStringList names;
    QDirIterator files(languageFolder(), {QStringLiteral("*.qm")}, QDir::Files);
    while (files.hasNext() && names.size() < kMaxLanguageFiles) {
        files.next();
        names << files.fileName();
    }
    for (const QString& base : languageCodesFromFileNames(names)) {
        if (base == QLatin1String("en"))
            continue; // always the first row
        if (flags.contains(base))
            appendFlagRow(base);
        else
            withoutFlag << base;
    }
    if (!withoutFlag.isEmpty()) {
        auto* more = new QStandardItem;
        more->setData(withoutFlag, MoreLanguagesRole);
        more->setToolTip(trSettings("More languages"));
        m_languages->appendRow(more);
    }
}

void SettingsWndGeneral::markCurrentLanguage()
{
    const SettingsHelper* s = SettingsHelper::instance();
    QString language = s->getLanguage();
    if (language.isEmpty())
        language = QStringLiteral("en");
    const int more = moreLanguagesRow();
    if (languageFlagIcon().contains(language)) {
        for (int row = 0; row < m_languages->rowCount(); ++row) {
            if (row != more && m_languages->item(row)->text() == language) {
                m_languages->item(row)->setData(true, LanguageCheckedRole);
                return;
            }
        }
        return;
    }
    if (more < 0)
        return;
    QStandardItem* item = m_languages->item(more);
    item->setData(true, LanguageCheckedRole);
    item->setData(language, MoreLanguageChoiceRole);
    item->setToolTip(languageDisplayName(language));
}

void SettingsWndGeneral::onLanguageClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (index.row() != moreLanguagesRow()) {
        selectLanguageRow(index);
        return;
    }
    const QString choice = index.data(MoreLanguageChoiceRole).toString();
    auto* popup = findChild<I18nPopupWnd*>();
    if (popup) {
        popup->setCurrentLanguage(choice);
    } else {
        popup = new I18nPopupWnd(choice, index.data(MoreLanguagesRole).toStringList(), this);
        connect(popup, &I18nPopupWnd::sigSelected, this, &SettingsWndGeneral::onMoreLanguageSelected);
    }
    popup->setFixedWidth(px(160 * m_scale));
    popup->setFixedHeight(px(130 * m_scale));
    const QRect cell = ui->listView->visualRect(index);
    const QPoint p = ui->listView->viewport()->mapToGlobal(cell.topLeft());
    const double flag = flagDelegate() ? flagDelegate()->flagSize() : 39 * m_scale;
    popup->move(px(p.x() + flag / 2 - popup->width() / 2), p.y() + cell.height());
    popup->show();
}

void SettingsWndGeneral::onMoreLanguageSelected(const QString& name)
{
    const int more = moreLanguagesRow();
    if (name.isEmpty() || more < 0)
        return;
    m_languages->item(more)->setData(name, MoreLanguageChoiceRole);
    selectLanguageRow(m_languages->index(more, 0));
}

void SettingsWndGeneral::selectLanguageRow(const QModelIndex& index)
{
    for (int row = 0; row < m_languages->rowCount(); ++row) {
        QStandardItem* item = m_languages->item(row);
        if (item->data(LanguageCheckedRole).toBool())
            item->setData(false, LanguageCheckedRole);
    }
    m_languages->setData(index, true, LanguageCheckedRole);
    const int more = moreLanguagesRow();
    if (more >= 0) {
        QStandardItem* item = m_languages->item(more);
        item->setToolTip(index.row() == more ? languageDisplayName(item->data(MoreLanguageChoiceRole).toString())
                                             : trSettings("More languages"));
    }
    if (QItemSelectionModel* selection = ui->listView->selectionModel())
        selection->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Current);
}

void SettingsWndGeneral::saveLanguage()
{
    SettingsHelper* s = SettingsHelper::instance();
    const int more = moreLanguagesRow();
    if (more >= 0 && m_languages->item(more)->data(LanguageCheckedRole).toBool()) {
        s->setLanguage(m_languages->item(more)->data(MoreLanguageChoiceRole).toString());
        return;
    }
    const QString stored = s->getLanguage();
    for (int row = 0; row < m_languages->rowCount(); ++row) {
        if (row == more)
            continue;
        QStandardItem* item = m_languages->item(row);
        if (item->data(LanguageCheckedRole).toBool() && item->text() != stored) {
            s->setLanguage(item->text());
            return;
        }
    }
}

// The list as high as its rows of flags, up to 110 x dpr (two rows): English alone is one row, not a large empty box.
void SettingsWndGeneral::fitLanguageList()
{
    QListView* list = ui->listView;
    const int most = px(110 * m_scale);
    int height = most;
    const FlagDelegate* delegate = flagDelegate();
    const int width = list->viewport()->width();
    if (delegate && m_languages->rowCount() > 0 && width > 0) {
        const QSize cell = delegate->sizeHint(QStyleOptionViewItem(), m_languages->index(0, 0));
        const int spacing = list->spacing();
        const int perRow = std::max(1, (width - spacing) / std::max(1, cell.width() + spacing));
        const int rows = (m_languages->rowCount() + perRow - 1) / perRow;
        height = std::min(most, rows * (cell.height() + spacing) + spacing + 2 * list->frameWidth());
    }
    if (list->minimumHeight() != height || list->maximumHeight() != height)
        list->setFixedHeight(height);
}

bool SettingsWndGeneral::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->listView->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) {
        // A new width can change how many rows the flags take.
        QTimer::singleShot(0, this, &SettingsWndGeneral::fitLanguageList);
    } else if (event->type() == QEvent::Leave) {
        setCursor(Qt::ArrowCursor);
    } else if (event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        Qt::CursorShape wanted = Qt::ArrowCursor;
        const QModelIndex index = ui->listView->indexAt(pos);
        if (index.isValid()) {
            const QIcon icon = index.data(FlagIconRole).value<QIcon>();
            if (icon.isNull()) {
                wanted = Qt::PointingHandCursor;
            } else if (FlagDelegate* delegate = flagDelegate()) {
                const double f = delegate->flagSize();
                if (QRectF(ui->listView->visualRect(index).topLeft(), QSizeF(f, f)).contains(pos))
                    wanted = Qt::PointingHandCursor;
            }
        }
        if (cursor().shape() != wanted)
            setCursor(wanted);
    }
    return false;
}
