/*
 * Carries a page from filling to restyling: init lets the derived class add its groups in fill,
 * then applies colours and metrics to what is there. Both passes look frames up by the object name
 * frame_group, which addGroup sets, so a frame under another name gets neither.
 */
#include "settingsdialog/settingspage.h"
#include "settingsdialog/settingsstyle.h"

#include "uikit/themes/apptheme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setAlignment(Qt::AlignTop);
}

void SettingsPage::init(double dpr)
{
    fill();
    // Comes after fill so that the stretch lies below the last group and takes the spare height. A
    // second init would fill the page and add a stretch again.
    m_column->addStretch(1);
    updateTheme(app_theme::currentTheme());
    updateDPR(dpr);
}

void SettingsPage::updateDPR(double dpr)
{
    m_dpr = dpr;
    applySettingsPageStyle(this, dpr, true, false);
    for (QFrame* frame : findChildren<QFrame*>(QStringLiteral("frame_group")))
        applySettingsFrameMetrics(frame, nullptr, dpr);
}

void SettingsPage::updateTheme(int theme)
{
    m_theme = theme;
    for (QFrame* frame : findChildren<QFrame*>(QStringLiteral("frame_group"))) {
        frame->setProperty("theme_background_color", app_theme::getColorForTheme(5, theme));
        frame->setProperty("theme_border_color", app_theme::getColorForTheme(26, theme));
        frame->setStyleSheet(QStringLiteral("QFrame#frame_group{border:1px solid %1;border-radius:6px;}")
                                 .arg(app_theme::getColorForTheme(26, theme).name()));
    }
}

QVBoxLayout* SettingsPage::addGroup(const QString& key, const QString& title)
{
    auto* heading = new QLabel(title, this);
    // The label_group prefix is what applySettingsPageStyle looks for when it makes headings bold.
    heading->setObjectName(QStringLiteral("label_group_") + key);
    m_column->addWidget(heading);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame_group"));
    auto* body = new QVBoxLayout(frame);
    m_column->addWidget(frame);
    return body;
}
