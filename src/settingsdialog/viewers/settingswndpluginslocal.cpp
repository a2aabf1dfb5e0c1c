#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/extensions/capabilityoverridedraft.h"
#include "settingsdialog/extensions/pluginformatvalidator.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/settingsstyle.h"
#include "ui_settingswndpluginslocal.h"

#include "plugins/extensionstateservice.h"
#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

int px(double v)
{
    return static_cast<int>(v);
}

const QStringList& argumentVariables()
{
    static const QStringList list{"${input_file}",     "${output_file}", "${glim_dir}",      "${glim_exe}",
                                  "${glimviewer_exe}", "${7z}",          "${use_backslash}", "${theme}",
                                  "${lang}",           "${screenshot}"};
    return list;
}

QString text(const MapInfo& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// "yyyy-MM-dd hh:mm:ss" in the system's short form; a number is seconds since the epoch; else as stored.
QString addedDate(const QVariant& value)
{
    const QString stored = value.toString();
    const QDateTime parsed = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (parsed.isValid())
        return QLocale::system().toString(parsed, QLocale::ShortFormat);
    bool number = false;
    const qint64 seconds = stored.toLongLong(&number);
    if (number && seconds > 0)
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
    return stored;
}

} // namespace

SettingsWndPluginsLocal::SettingsWndPluginsLocal(QWidget* parent) : QWidget(parent), ui(new Ui::SettingsWndPluginsLocal)
{
    ui->setupUi(this);
}

SettingsWndPluginsLocal::~SettingsWndPluginsLocal()
{
    delete ui;
}

void SettingsWndPluginsLocal::init()
{
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    buildPanel();
    ui->label_local_detail_placeholder->setAlignment(Qt::AlignCenter);
    setActionsVisible(false);
    ui->stackedWidget->setCurrentWidget(ui->page_display);
}

void SettingsWndPluginsLocal::buildPanel()
{
    ui->page_display->layout()->setContentsMargins(0, 0, 0, 0);
    ui->page_display->layout()->setSpacing(0);
    ui->verticalLayout_container->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout_container->setSpacing(0);
    m_detail = new SettingsWndPluginsDetail(ui->widget_detail_container);
    ui->verticalLayout_container->addWidget(m_detail);
    m_detail->updateDPR(m_dpr);
    m_detail->updateTheme(m_theme);
    ui->page_display->layout()->removeWidget(ui->widget_detail_actions);
    m_detail->setFooterWidget(ui->widget_detail_actions);
    ui->widget_detail_actions->layout()->setContentsMargins(0, 0, 0, 0);
    ui->pushButton_detail_del->setText(QString(QChar(0xE910)));
    ui->pushButton_detail_del->setToolTip(pluginTr("Delete"));
    connect(ui->pushButton_detail_del, &QPushButton::clicked, this, &SettingsWndPluginsLocal::onBtnDisplayDelClicked);
    m_enabled = new QCheckBox(pluginTr("Enabled"), ui->widget_detail_actions);
    m_enabled->setObjectName(QStringLiteral("checkBox_enabled"));
    ui->_9->insertWidget(0, m_enabled);
    connect(m_enabled, &QCheckBox::toggled, this, &SettingsWndPluginsLocal::onEnabledToggled);
    connect(m_detail, &SettingsWndPluginsDetail::sigFormatsEdited, this, &SettingsWndPluginsLocal::onFormatsEdited);
    connect(m_detail, &SettingsWndPluginsDetail::sigArgumentsEdited, this, &SettingsWndPluginsLocal::onArgumentsEdited);
    connect(m_detail, &SettingsWndPluginsDetail::sigNoCacheToggled, this, &SettingsWndPluginsLocal::onNoCacheToggled);
    connect(m_detail, &SettingsWndPluginsDetail::sigFormatsReset, this, [this] {
        if (isCanonical() && !isRetained())
            emit sigCanonicalExtensionsReset(extensionId());
    });
    connect(m_detail, &SettingsWndPluginsDetail::sigArgumentsReset, this, [this] {
        if (isCanonical() && !isRetained())
            emit sigCanonicalArgumentsReset(extensionId(), ExtensionCapability::Preview);
    });
    connect(m_detail, &SettingsWndPluginsDetail::sigLegacyExecutableEdited, this,
            &SettingsWndPluginsLocal::onLegacyExecutableEdited);
    connect(m_detail, &SettingsWndPluginsDetail::sigEmptyStatePrimaryActionRequested, this,
            &SettingsWndPluginsLocal::sigAddLocalRequested);
}

void SettingsWndPluginsLocal::updateDPR(double ratio)
{
    m_dpr = ratio;
    if (m_detail)
        m_detail->updateDPR(ratio);
    if (m_policy)
        m_policy->updateDPR(ratio);
    ui->_9->setSpacing(px(6 * ratio));
    ui->pushButton_detail_del->setFixedSize(px(30 * ratio), px(30 * ratio));
    ui->pushButton_detail_del->setFont(app_theme::iconFont(qMax(1, px(22 * ratio))));
    ui->widget_detail_actions->setFixedHeight(px(30 * ratio));
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, px(12 * ratio)));
    ui->label_local_detail_placeholder->setFont(font);
    if (!m_record.isEmpty())
        refreshDetail();
}

void SettingsWndPluginsLocal::updateTheme(int theme)
{
    m_theme = theme;
    if (m_detail)
        m_detail->updateTheme(theme);
    if (!m_record.isEmpty())
        setPluginRecord(m_record, m_available, m_restricted);
}

bool SettingsWndPluginsLocal::isCanonical() const
{
    return text(m_record, "type") == glim_settings_plugin::installed_rows::kCanonical;
}

bool SettingsWndPluginsLocal::isRetained() const
{
    return m_record.value(glim_settings_plugin::installed_rows::kRetained).toBool();
}

QString SettingsWndPluginsLocal::extensionId() const
{
    return text(m_record, "extension_id");
}

void SettingsWndPluginsLocal::setPluginRecord(const MapInfo& record, bool available, bool restricted)
{
    m_record = record;
    m_available = available;
    m_restricted = restricted;
    refreshDetail();
    bool show = !m_record.isEmpty();
    if (restricted)
        show = show && (isRetained() || isCanonical());
    setActionsVisible(show);
    ui->stackedWidget->setCurrentWidget(ui->page_display);
}

void SettingsWndPluginsLocal::clearDetail()
{
    m_record.clear();
    m_restricted = false;
    detachPolicyWidget();
    if (m_detail)
        m_detail->showEmptyDetail();
    setActionsVisible(false);
    ui->pushButton_detail_del->setToolTip(pluginTr("Delete"));
    ui->stackedWidget->setCurrentWidget(ui->page_display);
}

void SettingsWndPluginsLocal::showNoPluginsState()
{
    clearDetail();
    if (m_detail)
        m_detail->showListState(1, pluginTr("Add from local"));
}

void SettingsWndPluginsLocal::setActionsVisible(bool show)
{
    ui->widget_detail_actions->setVisible(show);
    ui->pushButton_detail_del->setEnabled(show && (isCanonical() || !m_restricted));
    if (!show)
        ui->pushButton_detail_del->setToolTip(pluginTr("Delete"));
}

QStringList SettingsWndPluginsLocal::pluginCommandParts(const MapInfo& record)
{
    const bool canonical = text(record, "type") == glim_settings_plugin::installed_rows::kCanonical;
    const QString entry = text(record, "entry");
    const QString program = canonical ? text(record, "path") : QDir(text(record, "path")).absoluteFilePath(entry);
    QStringList arguments = record.value("args").toStringList();
    if (canonical && !entry.isEmpty())
        arguments.prepend(entry);
    // A reference that never resolved has no program: nothing to show as a command.
    if (text(record, "path").isEmpty() && arguments.isEmpty())
        return {};
    return QStringList{program} + arguments;
}

void SettingsWndPluginsLocal::refreshDetail()
{
    if (!m_detail)
        return;
    CapabilityDetailData data;
    data.kind = 0;
    data.title = QString();
    QString location = text(m_record, "package_root");
    const QString path = text(m_record, "path");
    // Worked out from the text alone (a stat can hang on a dead mount): an older entry's path is its folder, a
    // canonical one's its program.
    if (location.isEmpty() && !path.isEmpty())
        location = isCanonical() ? QFileInfo(path).absolutePath() : QDir::cleanPath(path);
    data.packageDir = location;
    const bool retained = isRetained();
    const bool enabled = m_record.value("enabled", true).toBool();
    const QString cannotRun = m_record.value(glim_settings_plugin::installed_rows::kCannotRun).toString();
    m_updating = true;
    m_enabled->setVisible(!retained);
    m_enabled->setEnabled(!retained && cannotRun.isEmpty());
    m_enabled->setChecked(enabled && cannotRun.isEmpty());
    m_enabled->setToolTip(cannotRun);
    m_updating = false;
    if (retained) {
        const QString first = text(m_record, "description").section(QLatin1Char('\n'), 0, 0).trimmed();
        data.subtitle = first.isEmpty() ? pluginTr("Unavailable") : first;
    } else {
        const QString version = text(m_record, "version");
        data.subtitle = version.isEmpty() ? QString() : pluginTr("Version %1").arg(version);
    }
    if (!cannotRun.isEmpty()) {
        data.stateText = pluginTr("Disabled");
        data.stateColor = warningTextColor(app_theme::currentTheme());
    } else if (!m_available) {
        data.stateText = pluginTr("Unavailable");
        data.stateColor = warningTextColor(app_theme::currentTheme());
    } else if (!enabled) {
        data.stateText = pluginTr("Disabled");
        data.stateColor = app_theme::getColor(4);
    }
    const QStringList parts = pluginCommandParts(m_record);
    const QString program = parts.value(0);
    QString author;
    if (m_record.contains("author")) {
        const QVariant value = m_record.value("author");
        author = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                          : value.toString();
    }
    const QString type = text(m_record, "type");
    if (retained) {
        data.infoRows.append({pluginTr("Diagnostics"), text(m_record, "description")});
        if (!text(m_record, "package_root").isEmpty())
            data.infoRows.append({pluginTr("Path"), insertZeroWidthSpaces(text(m_record, "package_root"))});
    } else {
        if (!cannotRun.isEmpty())
            data.infoRows.append({pluginTr("Cannot run here"), cannotRun});
        data.infoRows.append({pluginTr("Description"), text(m_record, "description")});
        data.infoRows.append({pluginTr("Author"), author});
        data.infoRows.append({pluginTr("Release date"), text(m_record, "releaseDate")});
        data.infoRows.append({pluginTr("Added date"), addedDate(m_record.value("addedAt"))});
        if (type != glim_settings_plugin::installed_rows::kCanonical && type != QLatin1String("dll") &&
            type != QLatin1String("convert"))
            data.infoRows.append({pluginTr("Path"), insertZeroWidthSpaces(program)});
    }
    const QString id = extensionId();
    if (!id.isEmpty())
        data.infoRows.append({pluginTr("Plugin ID"), insertZeroWidthSpaces(id)});
    data.overrides = m_overrides;
    data.id = id;
    data.commandLine = parts;
    data.formats = m_record.value("formats").toStringList();
    data.capability = ExtensionCapability::Preview;
    // A retained reference has no formats of its own to show.
    data.formatsVisible = !(retained && data.formats.isEmpty());
    if (!retained && type == glim_settings_plugin::installed_rows::kCanonical) {
        data.editMode = 1;
        data.available = true;
        data.executable = program;
        data.argumentsVisible =
            m_record.value(glim_settings_plugin::installed_rows::kBackend).toString() != QLatin1String("dll");
        data.arguments = m_record.value("args").toStringList();
        data.defaultFormats = data.formats;
        data.defaultArguments = data.arguments;
        if (m_service) {
            if (const std::optional<ManifestDefaults> defaults = m_service->manifestDefaults(id)) {
                data.defaultFormats = defaults->extensions;
                data.defaultArguments = defaults->arguments.value(ExtensionCapability::Preview);
            }
        }
        if (m_overrides) {
            data.formats = m_overrides->effectiveExtensions(id, data.defaultFormats, data.formats);
            data.arguments = m_overrides->effectiveCapabilityValue(id, ExtensionCapability::Preview,
                                                                   data.defaultArguments, data.arguments);
        }
    } else if (!retained && type == QLatin1String("dll")) {
        data.editMode = 2;
        data.executable = program;
        data.storedExecutable = program;
        data.arguments = m_record.value("args").toStringList();
    } else if (!retained && type == QLatin1String("convert")) {
        data.editMode = 3;
        data.executable = program;
        data.storedExecutable = program;
        QStringList args = m_record.value("args").toStringList();
        const qsizetype before = args.size();
        args.removeAll(QStringLiteral("${no_cache}"));
        args.removeAll(QStringLiteral("*GLIM_NO_CACHE*"));
        const bool markerRemoved = args.size() != before;
        data.arguments = args;
        data.noCache = m_record.value("no_cache").toBool() || markerRemoved;
        // The behaviour token becomes the box: the record keeps the cleaned arguments (not an edit).
        if (markerRemoved) {
            m_record.insert("args", args);
            m_record.insert("no_cache", true);
        }
    }
    m_detail->setDetail(data);
    if (data.available || data.editMode == 2 || data.editMode == 3) {
        m_detail->setArgumentVariables(argumentVariables());
        m_detail->setFormatValidator(glim_settings_plugin::makePluginFormatValidator({ExtensionCapability::Preview}));
    } else {
        m_detail->setArgumentVariables({});
        m_detail->setFormatValidator({});
    }
    if (!retained && (type == glim_settings_plugin::installed_rows::kCanonical || isLegacyViewerRecord(m_record))) {
        ensurePolicyWidget();
        m_updating = true;
        m_policy->setChromeVisibility(recordTitleCtrlVisibility(m_record));
        m_policy->setWindowSizePolicy(recordWindowSize(m_record));
        m_updating = false;
        m_detail->setExtraSection(m_policy);
    } else {
        detachPolicyWidget();
    }
    QString name = text(m_record, "name");
    if (name.isEmpty())
        name = path;
    ui->pushButton_detail_del->setToolTip(pluginTr("Delete viewer plugin \"%1\"").arg(name));
    setActionsVisible(true);
}

void SettingsWndPluginsLocal::ensurePolicyWidget()
{
    if (m_policy)
        return;
    m_policy = new PreviewChromePolicyWgt(this);
    m_policy->setObjectName(QStringLiteral("previewChromePolicyWgt"));
    m_policy->updateDPR(m_dpr);
    connect(m_policy, &PreviewChromePolicyWgt::chromeEdited, this, &SettingsWndPluginsLocal::onChromeEdited);
    connect(m_policy, &PreviewChromePolicyWgt::windowSizeEdited, this, &SettingsWndPluginsLocal::onWindowSizeEdited);
}

void SettingsWndPluginsLocal::detachPolicyWidget()
{
    if (m_detail)
        m_detail->setExtraSection(nullptr);
    if (m_policy) {
        m_policy->hide();
        m_policy->setParent(this);
    }
}

void SettingsWndPluginsLocal::emitLegacyDraft()
{
    if (!m_record.isEmpty() && !isCanonical())
        emit sigLegacyDraftChanged(m_record);
}

void SettingsWndPluginsLocal::onEnabledToggled(bool checked)
{
    if (m_updating || m_record.isEmpty())
        return;
    m_record.insert("enabled", checked);
    if (!isCanonical()) {
        emitLegacyDraft();
        return;
    }
    emit sigEnabledSubmit(extensionId(), checked);
    emit sigEnabledChanged(extensionId(), checked);
}

void SettingsWndPluginsLocal::onFormatsEdited(const QStringList& formats)
{
    submitPreviewEdit("formats", formats, formats, m_detail->arguments());
}

void SettingsWndPluginsLocal::onArgumentsEdited(const QStringList& arguments)
{
    submitPreviewEdit("args", arguments, m_detail->formats(), arguments);
}

void SettingsWndPluginsLocal::submitPreviewEdit(const char* legacyKey, const QStringList& edited,
                                                const QStringList& formats, const QStringList& arguments)
{
    if (isRetained())
        return;
    if (!isCanonical()) {
        m_record.insert(legacyKey, edited);
        emitLegacyDraft();
        return;
    }
    emit sigCanonicalOverridesSubmitted(extensionId(), ExtensionCapability::Preview, formats, arguments);
}

void SettingsWndPluginsLocal::onNoCacheToggled(bool checked)
{
    if (isRetained() || text(m_record, "type") != QLatin1String("convert"))
        return;
    m_record.insert("no_cache", checked);
    emitLegacyDraft();
}

void SettingsWndPluginsLocal::onLegacyExecutableEdited(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty())
        return;
    m_record.insert("path", info.absolutePath());
    m_record.insert("entry", info.fileName());
    emitLegacyDraft();
}

void SettingsWndPluginsLocal::onChromeEdited(int chrome)
{
    if (m_updating || m_record.isEmpty())
        return;
    setRecordTitleCtrlVisibility(m_record, chrome != 0);
    emit sigPolicySubmit(m_record);
}

void SettingsWndPluginsLocal::onWindowSizeEdited(const preview_window::WindowSizePolicy& size)
{
    if (m_updating || m_record.isEmpty())
        return;
    setRecordWindowSize(m_record, size);
    emit sigPolicySubmit(m_record);
}

void SettingsWndPluginsLocal::syncEnabledState(const QString& id, bool enabled)
{
    if (id.isEmpty() || !m_enabled || extensionId() != id)
        return;
    m_updating = true;
    m_record.insert("enabled", enabled);
    m_enabled->setChecked(enabled);
    m_updating = false;
}

void SettingsWndPluginsLocal::onBtnDisplayDelClicked()
{
    if (!m_record.isEmpty())
        emit sigDeleteRequested(m_record);
}
