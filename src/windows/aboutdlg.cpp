#include "windows/aboutdlg.h"
#include "utilities/utilitieslog.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/basedlg.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDlg::AboutDlg(QWidget* parent) : QWidget(parent)
{
    qCDebug(lcWnd) << "[abt_dlg]" << this;
}

QString AboutDlg::versionLine(const QString& version, bool portable)
{
    return tr("Version") + QLatin1Char(' ') + version + (portable ? QStringLiteral(" P") : QString());
}

void AboutDlg::init()
{
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(QGuiApplication::applicationDisplayName(), this);
    m_title->setObjectName(QStringLiteral("label_head_text"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(18);
    f.setBold(true);
    m_title->setFont(f);
    m_version = new QLabel(versionLine(QCoreApplication::applicationVersion(), isPortableMode()), this);
    m_version->setObjectName(QStringLiteral("label_head_text_sub"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QPushButton(QCoreApplication::translate("QObject", "Close"), this);
    close->setObjectName(QStringLiteral("pushButton_close"));
    close->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_version);
    layout->addStretch();
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, [this] {
        if (auto* frame = property("BaseDlg").value<BaseDlg*>())
            frame->close();
    });
    if (auto* frame = property("BaseDlg").value<BaseDlg*>()) {
        frame->setAttribute(Qt::WA_DeleteOnClose, true);
        frame->setCloseOnEsc(true);
    }
}

void AboutDlg::updateTheme(int theme)
{
    setProperty("theme", theme);
    if (!m_title)
        return;
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::WindowText, app_theme::getColorForTheme(3, theme));
    m_title->setPalette(pal);
    pal.setColor(QPalette::WindowText, app_theme::getColorForTheme(10, theme));
    m_version->setPalette(pal);
}
