#include "settingsdialog/keys/settingswndkey.h"
#include "settingsdialog/keys/keycapdisplay.h"
#include "settingsdialog/keys/keycaplayout.h"
#include "settingsdialog/keys/settingswndkeyform.h"
#include "settingsdialog/settingsstyle.h"

#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
int px(double v)
{
    return static_cast<int>(v); // truncated toward zero
}

bool stored(const char* key)
{
    return SettingsHelper::instance()->getIni(key).toBool();
}

void store(const char* key, bool value)
{
    SettingsHelper::instance()->setIni(QLatin1String(key), value);
}
} // namespace

SettingsWndKey::SettingsWndKey(QWidget* parent) : SettingsPage(parent), ui(new SettingsWndKeyForm)
{
    // The form's column fills the page: the tabs take the height below the trigger group.
    m_column->setAlignment(Qt::Alignment());
    ui->setupUi(this);
}

SettingsWndKey::~SettingsWndKey()
{
    delete ui;
}

QString SettingsWndKey::triggerText(const QCheckBox* c, const QCheckBox* s, const QCheckBox* a)
{
    QString t;
    if (c->isChecked())
        t += QStringLiteral("Ctrl+");
    if (s->isChecked())
        t += QStringLiteral("Shift+");
    if (a->isChecked())
        t += QStringLiteral("Alt+");
    return t + QStringLiteral("Space");
}

QString SettingsWndKey::storedTriggerText()
{
    QString t;
    if (stored("key_ctrl"))
        t += QStringLiteral("Ctrl+");
    if (stored("key_shift"))
        t += QStringLiteral("Shift+");
    if (stored("key_alt"))
        t += QStringLiteral("Alt+");
    return t + QStringLiteral("Space");
}

QString SettingsWndKey::capText(const QLabel* label) const
{
    return label->property(KeyCapDisplay::kTextProperty).toString();
}

void SettingsWndKey::init(double dpr)
{
    m_dpr = dpr;
    ui->tabWidget->setCurrentWidget(ui->tab_common);
    initTriggerKeys();
    initSC();
    ui->frame_trigger->setFrameStyle(QFrame::StyledPanel);
    ui->label_key_res_normal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->label_key_res_fullscreen->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QScrollArea* area : ui->tabWidget->findChildren<QScrollArea*>()) {
        area->setFrameShape(QFrame::NoFrame);
        area->verticalScrollBar()->setProperty("is_readonly", true);
    }
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

void SettingsWndKey::initTriggerKeys()
{
    if (SettingsHelper::instance()->getIni(QLatin1String("use_trigger_key_close")).toBool())
        ui->label_right_close->setText(ui->label_right_close->text() + QStringLiteral(" / ") + storedTriggerText());
    ui->label_group_trigger_key->setText(trSettings("Trigger Keys"));
    KeyCapDisplay::apply(ui->label_key_res_normal, QStringLiteral("Space"), dark(), false, false);
    setFullscreenKeyText(QStringLiteral("Space"));
    for (QLabel* label : KeyCapDisplay::findFixedLabels(ui->tabWidget))
        KeyCapDisplay::apply(label, label->text(), dark(), false, false);
    updateKeyCapSize();

    // Stored sets are applied by clicking, so the caps follow exactly as for the user's clicks.
    m_fullOff = false;
    restoreTriggerRow(ui->widget_key,
                      {{ui->checkBox_trigger_a, "key_alt"},
                       {ui->checkBox_trigger_c, "key_ctrl"},
                       {ui->checkBox_trigger_s, "key_shift"}},
                      &SettingsWndKey::onNormalTriggerClicked);
    restoreTriggerRow(ui->widget_full,
                      {{ui->checkBox_trigger_a_f, "key_alt_f"},
                       {ui->checkBox_trigger_c_f, "key_ctrl_f"},
                       {ui->checkBox_trigger_s_f, "key_shift_f"}},
                      &SettingsWndKey::onFullscreenTriggerClicked);
    if (capText(ui->label_key_res_normal) == capText(ui->label_key_res_fullscreen))
        setFullscreenKeyText(trSettings("Invalid"));
    m_fullOff = triggerText(ui->checkBox_trigger_c, ui->checkBox_trigger_s, ui->checkBox_trigger_a) ==
                triggerText(ui->checkBox_trigger_c_f, ui->checkBox_trigger_s_f, ui->checkBox_trigger_a_f);
}

void SettingsWndKey::restoreTriggerRow(QWidget* row, std::initializer_list<std::pair<QCheckBox*, const char*>> boxes,
                                       void (SettingsWndKey::*onClicked)())
{
    for (QCheckBox* box : row->findChildren<QCheckBox*>())
        connect(box, &QCheckBox::clicked, this, onClicked);
    for (const auto& [box, key] : boxes)
        if (stored(key))
            box->click();
}

void SettingsWndKey::onNormalTriggerClicked()
{
    const QString t = triggerText(ui->checkBox_trigger_c, ui->checkBox_trigger_s, ui->checkBox_trigger_a);
    // The full-screen row keeps its own meaning: off stays off (its boxes no longer matching the normal ones must not
    // turn it into a trigger), and a set of its own shows again once the normal set no longer collides with it.
    const QString full = triggerText(ui->checkBox_trigger_c_f, ui->checkBox_trigger_s_f, ui->checkBox_trigger_a_f);
    const QString fullShown = m_fullOff || full == t ? trSettings("Invalid") : full;
    if (fullShown != capText(ui->label_key_res_fullscreen))
        setFullscreenKeyText(fullShown);
    KeyCapDisplay::apply(ui->label_key_res_normal, t, dark(), true, true);
    updateKeyCapSize();
}

void SettingsWndKey::onFullscreenTriggerClicked()
{
    QString t = triggerText(ui->checkBox_trigger_c_f, ui->checkBox_trigger_s_f, ui->checkBox_trigger_a_f);
    m_fullOff = t == capText(ui->label_key_res_normal);
    if (m_fullOff)
        t = trSettings("Invalid");
    setFullscreenKeyText(t);
}

void SettingsWndKey::setFullscreenKeyText(const QString& text)
{
    KeyCapDisplay::apply(ui->label_key_res_fullscreen, text, dark(), true, true);
    updateKeyCapSize();
}

void SettingsWndKey::updateKeyCapTheme()
{
    KeyCapDisplay::refresh(ui->label_key_res_normal, dark());
    KeyCapDisplay::refresh(ui->label_key_res_fullscreen, dark());
    for (QLabel* label : KeyCapDisplay::findFixedLabels(ui->tabWidget))
        KeyCapDisplay::refresh(label, dark());
}

void SettingsWndKey::updateKeyCapSize()
{
    QLabel* normal = ui->label_key_res_normal;
    QLabel* full = ui->label_key_res_fullscreen;
    const QString invalid = trSettings("Invalid");
    QSize s = KeyCapLayout(invalid, normal->font()).size;
    for (const KeyCapLayout& l : {KeyCapLayout(invalid, full->font()), KeyCapLayout(capText(normal), normal->font()),
                                  KeyCapLayout(capText(full), full->font())})
        s = s.expandedTo(l.size);
    for (QLabel* cap : {normal, full}) {
        cap->setProperty(KeyCapDisplay::kWidthProperty, s.width());
        cap->setProperty(KeyCapDisplay::kHeightProperty, s.height());
        cap->setFixedSize(s);
    }
}

void SettingsWndKey::updateTheme(int theme)
{
    m_theme = theme;
    ui->frame_trigger->setProperty("theme_background_color", app_theme::getColorForTheme(24, theme));
    ui->frame_trigger->setProperty("theme_border_color", app_theme::getColorForTheme(25, theme));
    for (QScrollArea* area : ui->tabWidget->findChildren<QScrollArea*>())
        area->verticalScrollBar()->setProperty("theme_background_color", QColor(Qt::transparent));
    updateKeyCapTheme();
    updateKeyCapSize();
    ui->frame_trigger->update();
}

void SettingsWndKey::updateDPR(double dpr)
{
    m_dpr = dpr;
    applySettingsPageStyle(this, dpr, true, true);
    const QFontMetricsF fm(ui->label_full->font());
    const int w =
        px(std::max(fm.horizontalAdvance(ui->label_normal->text()), fm.horizontalAdvance(ui->label_full->text())));
    ui->label_normal->setFixedWidth(w);
    ui->label_full->setFixedWidth(w);
    updateKeyCapTheme();
    updateKeyCapSize();
    applySettingsFrameMetrics(ui->frame_trigger, ui->label_group_trigger_key, dpr);
    // One width for all six boxes, so the rows line up: 65 x dpr, or what the widest label needs where the font runs
    // wider than that.
    const QList<QCheckBox*> boxes = ui->frame_trigger->findChildren<QCheckBox*>();
    int boxWidth = px(65 * dpr);
    for (QCheckBox* box : boxes) {
        box->setMinimumWidth(0);
        box->setMaximumWidth(QWIDGETSIZE_MAX);
        boxWidth = std::max(boxWidth, box->sizeHint().width());
    }
    for (QCheckBox* box : boxes)
        box->setFixedWidth(boxWidth);

    const int rowHeight = px(30 * dpr);
    const double gap = px(6 * dpr);
    double captionWidth = 0;
    QList<QLabel*> captions;
    for (QScrollArea* area : ui->tabWidget->findChildren<QScrollArea*>()) {
        QWidget* contents = area->widget();
        if (!contents || !contents->layout())
            continue;
        contents->layout()->setContentsMargins(px(16 * dpr), px(14 * dpr), px(16 * dpr), px(14 * dpr));
        contents->layout()->setSpacing(px(12 * dpr));
        for (QLabel* label : contents->findChildren<QLabel*>()) {
            if (!label->objectName().startsWith(QLatin1String("fixed_width")))
                continue;
            captions.append(label);
            captionWidth = std::max(captionWidth, QFontMetricsF(label->font()).horizontalAdvance(label->text()) + gap);
        }
        for (QLineEdit* edit : contents->findChildren<QLineEdit*>())
            edit->setFixedHeight(rowHeight);
    }
    // One caption width over all tabs, so the editors of every tab start at the same place.
    for (QLabel* label : captions)
        label->setFixedSize(px(captionWidth), rowHeight);
}

void SettingsWndKey::save()
{
    store("key_shift", ui->checkBox_trigger_s->isChecked());
    store("key_alt", ui->checkBox_trigger_a->isChecked());
    store("key_ctrl", ui->checkBox_trigger_c->isChecked());
    // A full-screen row shown as off is stored as the normal set, which is how the trigger knows it is off: its
    // boxes as they stand would make a bare Space (or another set nobody chose) open full screen.
    QCheckBox* const c = m_fullOff ? ui->checkBox_trigger_c : ui->checkBox_trigger_c_f;
    QCheckBox* const sh = m_fullOff ? ui->checkBox_trigger_s : ui->checkBox_trigger_s_f;
    QCheckBox* const a = m_fullOff ? ui->checkBox_trigger_a : ui->checkBox_trigger_a_f;
    store("key_shift_f", sh->isChecked());
    store("key_alt_f", a->isChecked());
    store("key_ctrl_f", c->isChecked());
    saveShortcuts();
}
