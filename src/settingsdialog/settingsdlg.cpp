/*
 * Runs the settings dialog inside a BaseDlg frame: navigation, plug-in import routing, the message
 * bar and the window handling. The constructor connects the coordinator's signals; retranslateNav
 * then sets up the frame, the buttons and the first pages. A table of rows links each navigation
 * button to the method that loads its page. Import requests from the coordinator are passed to a
 * plug-in page, whose answer returns through a bool reference. One event filter serves the message
 * labels, the title bar and the frame.
 */
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/controls/settingswndpluginscontrol.h"
#include "settingsdialog/general/settingswndgeneral.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "ui_settingsdlg.h"

#include "plugins/extensionsourcecoordinator.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/basedlg.h"

#include "settingsdialog/settingsdlglog.h"
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {
// Links a button to its page. The name must equal the button's object name in the form, since it
// is used both to find the button and to recognise a click. The label is only marked for
// translation here; tr() translates it when the button is set up.
struct NavRow {
    const char* name;
    const char* label;
    int glyph;
    void (SettingsDlg::*load)(bool);
};
// The navigation rows, top to bottom; the three plug-in rows share one glyph.
const NavRow kNavRows[] = {
    {"pushButton_general", QT_TRANSLATE_NOOP("SettingsDlg", "General"), 0xE933, &SettingsDlg::loadGeneralPage},
    {"pushButton_keyboard", QT_TRANSLATE_NOOP("SettingsDlg", "Keyboard"), 0xE935, &SettingsDlg::loadKeyboardPage},
    {"pushButton_file_type", QT_TRANSLATE_NOOP("SettingsDlg", "Types"), 0xE908, &SettingsDlg::loadTypesPage},
    {"pushButton_plugins", QT_TRANSLATE_NOOP("SettingsDlg", "Viewers"), 0xE936, &SettingsDlg::loadViewersPage},
    {"pushButton_controls", QT_TRANSLATE_NOOP("SettingsDlg", "Controls"), 0xE936, &SettingsDlg::loadControlsPage},
    {"pushButton_script", QT_TRANSLATE_NOOP("SettingsDlg", "Properties"), 0xE936, &SettingsDlg::loadPropertiesPage},
    {"pushButton_system", QT_TRANSLATE_NOOP("SettingsDlg", "System"), 0xE934, &SettingsDlg::loadSystemPage},
    {"pushButton_explorers", QT_TRANSLATE_NOOP("SettingsDlg", "Advanced"), 0xE937, &SettingsDlg::loadAdvancedPage},
};
} // namespace

SettingsDlg::SettingsDlg(QWidget* parent) : QDialog(parent), ui(new Ui::SettingsDlg)
{
    ui->setupUi(this);
    // An ignored width keeps a long message from widening the dialog; elideMessage fits the text
    // to the label instead.
    ui->label_msg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Messages can carry text from elsewhere, so any markup in them is shown as plain characters.
    ui->label_msg->setTextFormat(Qt::PlainText);
    ui->label_msg->installEventFilter(this);
    ui->label_msg_close->installEventFilter(this);
    ui->label_msg_close->setCursor(Qt::PointingHandCursor);
    ui->horizontalLayout_2->setStretch(0, 1);
    connect(&m_coordinator, &SettingsExtensionCoordinator::sigShowInfoText, this, &SettingsDlg::showMsg);
    connect(&m_coordinator, &SettingsExtensionCoordinator::sigImportMessage, this, &SettingsDlg::showImportMessage);
    // Direct: the answer goes back through the bool reference before the emit returns.
    connect(&m_coordinator, &SettingsExtensionCoordinator::sigImportRequested, this, &SettingsDlg::routeImport,
            Qt::DirectConnection);
    connect(&m_coordinator, &SettingsExtensionCoordinator::sigArchiveImportRequested, this,
            &SettingsDlg::routeArchiveImport, Qt::DirectConnection);
    connect(&m_coordinator, &SettingsExtensionCoordinator::sigShowImportedPackage, this,
            &SettingsDlg::routeShowImported, Qt::DirectConnection);
    // Okay waits while manifests for its check are loaded, then goes on by itself.
    connect(&m_coordinator, &SettingsExtensionCoordinator::sigManifestsLoading, this, [this](bool loading) {
        // Runs both when loading starts and when it ends, so the button follows each change.
        updateConfirmEnabled();
        if (!loading && m_confirmAfterLoad) {
            // Cleared before the call, so that a new wait requested during onConfirmClicked is not
            // wiped out afterwards.
            m_confirmAfterLoad = false;
            onConfirmClicked();
        }
    });
    qCDebug(lcSettingsDlg) << "[settings_dlg]" << this;
}

// Members such as m_coordinator are destroyed right after this body, but before the base class
// deletes the remaining child widgets. Left to the base class, the plug-in pages would outlive the
// draft they use.
SettingsDlg::~SettingsDlg()
{
    // The plug-in pages use the coordinator's draft: they go before it.
    delete m_viewers;
    delete m_controls;
    delete m_properties;
    m_viewers = nullptr;
    m_controls = nullptr;
    m_properties = nullptr;
    delete ui;
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "~" << this;
}

// The frame is found through a dynamic property on the dialog. Without that property the result is
// null, so code that uses the frame has to check for it.
BaseDlg* SettingsDlg::frame() const
{
    return qobject_cast<BaseDlg*>(property("BaseDlg").value<QObject*>());
}

void SettingsDlg::setExtensionServices(const ExtensionSourceRefreshResult* snapshot, ExtensionStateService* service,
                                       const QList<ExtensionRegistryReference>* retained)
{
    // Without a snapshot the coordinator gets a null record list. With one it gets the address of
    // the snapshot's own list; no copy is made here.
    m_coordinator.setServices(snapshot ? &snapshot->records : nullptr, service, retained);
    // Said at once and kept: every plug-in page's add and remove would fail for this one reason.
    if (const QString blocked = m_coordinator.packageWritesBlockedReason(); !blocked.isEmpty())
        showMsg(blocked, 0);
}

// Does more than set labels: it prepares the frame, makes the connections and opens the first
// page. The frame property must be set beforehand, or the frame's settings and its event filter
// are skipped.
void SettingsDlg::retranslateNav()
{
    if (BaseDlg* f = frame()) {
        f->setAttribute(Qt::WA_DeleteOnClose, true);
        f->setTitleBarVisible(false);
        f->setWindowOpacity(1.0);
        f->setCloseOnEsc(false);
        f->installEventFilter(this);
        connect(f, &BaseDlg::sigDPIChanged, this, &SettingsDlg::onDpiChanged);
    }
    for (const NavRow& row : kNavRows) {
        auto* button = findChild<SettingsDlgNavBtn*>(QLatin1String(row.name));
        const QString label = tr(row.label);
        // The map holds every navigation button, which lets a page switch clear the other
        // selections.
        m_navMap.insert(button, {label, row.glyph});
        button->init(label, row.glyph, false);
        connect(button, &SettingsDlgNavBtn::sigClicked, this, &SettingsDlg::onNavBtnClicked);
    }
    ui->pushButton_title->init(tr("Settings"), -1, true);
    connect(ui->pushButton_title, &SettingsDlgNavBtn::sigMove, this, [this](QPoint delta) {
        if (BaseDlg* f = frame())
            f->move(f->pos() + delta);
    });
    // The title bar must receive mouse events itself, because dragging is handled in eventFilter.
    ui->widget_titlebar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    ui->widget_titlebar->installEventFilter(this);
    ui->stackedWidget->setFrameStyle(0);
    ui->pushButton_close->setFocusPolicy(Qt::NoFocus);
    ui->pushButton_close->setText(QObject::tr("Cancel"));
    connect(ui->pushButton_close, &QPushButton::clicked, this, &SettingsDlg::onCloseClicked);
    ui->pushButton_confirm->setFocusPolicy(Qt::NoFocus);
    ui->pushButton_confirm->setText(QObject::tr("Okay"));
    connect(ui->pushButton_confirm, &QPushButton::clicked, this, &SettingsDlg::onConfirmClicked);
    updateTheme(app_theme::currentTheme());
    onDpiChanged();
    ui->pushButton_general->setSelected(true);
    loadGeneralPage(true);
    // The system page is set up ahead of its first visit, because the two connections below need
    // both pages to exist.
    showPage(true, m_system, ui->stackedWidget, false);
    // The two connections mirror the autostart switch in both directions, so the General and
    // System pages show the same state.
    connect(m_general, &SettingsWndGeneral::sigAutostartToggled, m_system,
            &SettingsWndSystemIntegration::setAutostartChecked);
    connect(m_system, &SettingsWndSystemIntegration::sigAutostartToggled, m_general,
            &SettingsWndGeneral::setAutostartChecked);
}

// Clears the other buttons' selection, then finds the clicked button's row by object name and
// calls its loader. A click on pushButton_script, for example, runs loadPropertiesPage.
void SettingsDlg::onNavBtnClicked()
{
    auto* sender = qobject_cast<SettingsDlgNavBtn*>(QObject::sender());
    if (!sender || !m_navMap.contains(sender))
        return;
    for (auto it = m_navMap.cbegin(); it != m_navMap.cend(); ++it)
        if (it.key() != sender && it.key()->isSelected())
            it.key()->setSelected(false);
    for (const NavRow& row : kNavRows) {
        if (sender->objectName() == QLatin1String(row.name)) {
            (this->*row.load)(true);
            return;
        }
    }
}

// Switches pages from code, as a click would. There is no clicked button here, so the matching one
// is looked up and the selection of all buttons is set explicitly.
void SettingsDlg::switchToPluginPage(PluginSettingsPage page)
{
    QWidget* current = ui->stackedWidget->currentWidget();
    const QWidget* existing = page == Viewers      ? static_cast<QWidget*>(m_viewers)
                              : page == Controls   ? static_cast<QWidget*>(m_controls)
                              : page == Properties ? static_cast<QWidget*>(m_properties)
                                                   : nullptr;
    // A page already on show is not loaded again. A page not yet created is null and goes on to be
    // loaded.
    if (existing && existing == current)
        return;
    SettingsDlgNavBtn* picked = page == Viewers      ? ui->pushButton_plugins
                                : page == Controls   ? ui->pushButton_controls
                                : page == Properties ? ui->pushButton_script
                                                     : nullptr;
    // Any value other than the three plug-in pages leaves selection and page as they are.
    if (!picked)
        return;
    for (auto it = m_navMap.cbegin(); it != m_navMap.cend(); ++it)
        it.key()->setSelected(it.key() == picked);
    if (page == Viewers)
        loadViewersPage(true);
    else if (page == Controls)
        loadControlsPage(true);
    else
        loadPropertiesPage(true);
}

// Switching comes first because it loads the page that takes the file. accepted is written only
// when a page was asked; otherwise the caller's value stands, so it should start as false.
void SettingsDlg::routeImport(const QString& path, PluginSettingsPage page, bool& accepted)
{
    if (page != Viewers && page != Controls && page != Properties)
        return;
    switchToPluginPage(page);
    if (page == Viewers && m_viewers)
        accepted = m_viewers->importPluginFile(path);
    else if (page == Controls && m_controls)
        accepted = m_controls->importFile(path);
    else if (page == Properties && m_properties)
        accepted = m_properties->importFile(path);
}

// Archives go through the viewers page whichever page asked; source tells it where the request
// came from. The page is set up first because the next line calls it directly.
void SettingsDlg::routeArchiveImport(const QString& path, PluginSettingsPage source, bool& accepted)
{
    showPage(true, m_viewers, ui->stackedWidget, false);
    accepted = m_viewers->importArchive(path, source);
}

// Opens the page before selecting, so the imported item is looked for on a loaded page.
void SettingsDlg::routeShowImported(PluginSettingsPage page, const QString& id)
{
    if (page != Viewers && page != Controls && page != Properties)
        return;
    switchToPluginPage(page);
    if (page == Viewers && m_viewers)
        m_viewers->selectPlugin(id, QString());
    else if (page == Controls && m_controls)
        m_controls->locateAction(id);
    else if (page == Properties && m_properties)
        m_properties->locateProperty(id);
}

// Replaces whatever the bar shows. A duration of 0 keeps the text until it is replaced or
// dismissed, 3000 clears it after three seconds, and an empty text just clears the bar.
void SettingsDlg::showMsg(const QString& text, ushort durationMs)
{
    m_importMessage = false;
    qCDebug(lcSettingsDlg) << "[settings_dlg]"
                           << "showMsg" << text << durationMs;
    if (!m_msgTimer) {
        m_msgTimer = new QTimer(this);
        m_msgTimer->setSingleShot(true);
        connect(m_msgTimer, &QTimer::timeout, this, [this] {
            m_importMessage = false;
            ui->label_msg->clear();
            ui->label_msg->setToolTip(QString());
            ui->label_msg_close->clear();
        });
    }
    // Without this stop, the timer of an earlier message would clear the new one too soon.
    m_msgTimer->stop();
    ui->label_msg->clear();
    // The tool tip holds the full text. elideMessage reads it from there, and eventFilter takes an
    // empty one to mean that no message is showing.
    ui->label_msg->setToolTip(text);
    // A message that stays offers its own way out.
    ui->label_msg_close->setText(!text.isEmpty() && durationMs == 0 ? QString(QChar(0x2715)) : QString());
    ui->label_msg_close->setToolTip(ui->label_msg_close->text().isEmpty() ? QString() : tr("Dismiss"));
    if (text.isEmpty())
        return;
    elideMessage();
    if (durationMs > 0)
        m_msgTimer->start(durationMs);
}

void SettingsDlg::showImportMessage(const QString& text, ushort durationMs)
{
    // An empty import text may clear only an import message. Another message, such as the lasting
    // one about blocked package writes, stays.
    if (text.isEmpty() && !m_importMessage)
        return;
    // A refused plug-in's reason stays until the next message or a click on it: it is often longer than the bar
    // (the whole text is its tool tip) and read only after a look at the page.
    Q_UNUSED(durationMs);
    showMsg(text, 0);
    // Must follow showMsg, which resets the flag on each call.
    m_importMessage = !text.isEmpty();
}

// Shortens the full text from the tool tip, not the text on display, so a label that grows wider
// gets its cut words back.
void SettingsDlg::elideMessage()
{
    QLabel* label = ui->label_msg;
    label->setText(label->fontMetrics().elidedText(label->toolTip(), Qt::ElideRight, label->contentsRect().width()));
}

// QDialog closes itself on Escape, so the key must be caught before the base class sees it.
void SettingsDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore(); // the frame has close-on-Escape off: Escape closes nothing
        return;
    }
    QDialog::keyPressEvent(event);
}

bool SettingsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Does not return, so the label still handles its own resize or font change.
    if (watched == ui->label_msg && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        elideMessage();
    // A left click on the text or on the mark dismisses a message, timed or lasting. With an empty
    // bar the click does nothing here.
    if ((watched == ui->label_msg || watched == ui->label_msg_close) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !ui->label_msg->toolTip().isEmpty())
        showMsg(QString(), 0);
    if (watched == frame() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        qCDebug(lcSettingsDlg) << "[settings_dlg]"
                               << "Escape ignored";
        return true;
    }
    // Until m_closed is set, closing the frame takes the same path as the Cancel button. The event
    // must be ignored explicitly, because Qt creates it accepted and returning true keeps the
    // frame's own handler from seeing it.
    if (watched == frame() && event->type() == QEvent::Close && !m_closed) {
        event->ignore();
        onCloseClicked();
        return true;
    }
    if (watched == ui->widget_titlebar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && ui->widget_titlebar->rect().contains(me->position().toPoint())) {
                m_dragging = true;
                // The anchor is in screen coordinates, since positions within the title bar would
                // shift as the window moves.
                m_dragAnchor = me->globalPosition().toPoint();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_dragging = false;
            return true;
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                BaseDlg* f = frame();
                // Without a window manager the system move is refused: move the frame by hand then.
                if (f && f->windowHandle() && !f->windowHandle()->startSystemMove()) {
                    // Moves by the pointer's step since the anchor: with the frame at (100, 100),
                    // the anchor at (300, 300) and the pointer at (305, 298), the frame goes to
                    // (105, 98).
                    f->move(f->pos() + me->globalPosition().toPoint() - m_dragAnchor);
                }
                // The anchor follows the pointer after each step; otherwise the next move would
                // add the distance already covered once more.
                m_dragAnchor = me->globalPosition().toPoint();
            }
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
