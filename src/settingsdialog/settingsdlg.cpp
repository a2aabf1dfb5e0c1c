#include "settingsdialog/settingsdlg.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/basedlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
struct NavEntry {
    const char* name;
    const char* label;
};
// The navigation rows, top to bottom; labels translated in the context of SettingsDlg.
constexpr NavEntry kNav[] = {
    {"pushButton_general", QT_TRANSLATE_NOOP("SettingsDlg", "General")},
    {"pushButton_keyboard", QT_TRANSLATE_NOOP("SettingsDlg", "Keyboard")},
    {"pushButton_file_type", QT_TRANSLATE_NOOP("SettingsDlg", "Types")},
    {"pushButton_plugins", QT_TRANSLATE_NOOP("SettingsDlg", "Viewers")},
    {"pushButton_controls", QT_TRANSLATE_NOOP("SettingsDlg", "Controls")},
    {"pushButton_script", QT_TRANSLATE_NOOP("SettingsDlg", "Properties")},
    {"pushButton_system", QT_TRANSLATE_NOOP("SettingsDlg", "System")},
    {"pushButton_explorers", QT_TRANSLATE_NOOP("SettingsDlg", "Advanced")},
};
} // namespace

SettingsDlg::SettingsDlg(QWidget* parent)
    : QWidget(parent), m_navGroup(new QButtonGroup(this)), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("SettingsDlg"));
    auto* nav = new QVBoxLayout;
    m_navGroup->setExclusive(true);
    int index = 0;
    for (const NavEntry& e : kNav) {
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(e.name));
        button->setCheckable(true);
        button->setFlat(true);
        nav->addWidget(button);
        m_navGroup->addButton(button, index++);
        m_nav.insert(QLatin1String(e.name), button);
        m_pages->addWidget(new QWidget(m_pages));
    }
    nav->addStretch();
    connect(m_navGroup, &QButtonGroup::idClicked, m_pages, &QStackedWidget::setCurrentIndex);
    m_nav.value(QLatin1String(kNav[0].name))->setChecked(true);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* right = new QVBoxLayout;
    right->addWidget(m_pages, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(nav);
    layout->addLayout(right, 1);
    connect(ok, &QPushButton::clicked, this, &SettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &SettingsDlg::reject);
}

QStringList SettingsDlg::navNames()
{
    QStringList names;
    for (const NavEntry& e : kNav)
        names << QLatin1String(e.name);
    return names;
}

int SettingsDlg::currentPage() const
{
    return m_pages->currentIndex();
}

void SettingsDlg::setExtensionServices(const ExtensionSourceRefreshResult* snapshot, ExtensionStateService* service,
                                       const QList<ExtensionRegistryReference>* retained)
{
    m_snapshot = snapshot;
    m_extensionService = service;
    m_retained = retained;
}

void SettingsDlg::retranslateNav()
{
    for (const NavEntry& e : kNav)
        m_nav.value(QLatin1String(e.name))->setText(QCoreApplication::translate("SettingsDlg", e.label));
    if (auto* frame = property("BaseDlg").value<BaseDlg*>()) {
        frame->setAttribute(Qt::WA_DeleteOnClose, true);
        frame->setCloseOnEsc(true);
    }
}

void SettingsDlg::updateTheme(int theme)
{
    setProperty("theme", theme);
    // The text colour of the navigation follows the theme; the pages recolour themselves when they exist.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::ButtonText, app_theme::getColorForTheme(3, theme));
    for (QPushButton* b : std::as_const(m_nav))
        b->setPalette(pal);
}

void SettingsDlg::accept()
{
    emit sigAccepted();
    closeFrame();
}

void SettingsDlg::reject()
{
    closeFrame();
}

void SettingsDlg::closeFrame()
{
    if (auto* frame = property("BaseDlg").value<BaseDlg*>())
        frame->close();
}
