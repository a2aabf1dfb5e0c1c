// The README section of the detail panel: a collapsible view of the "README.md" in the shown plug-in's folder, as
// Markdown source or rendered. The file is read and converted on a worker thread (readmecontent.h); the panel only
// shows the results that still belong to the detail it shows.
#include "settingsdialog/capability/settingswndpluginsdetail.h"

#include "platform/core/files.h"
#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "utilities/utilitiesprj.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Shared by all panels for as long as the program runs, and not saved here. It starts with the
// Markdown source.
bool g_renderedPreference = false;

// "README.md" with a chevron that turns by 90 degrees when the section opens; Space, Return, Enter or a left click
// toggles it.
class ReadmeDisclosureLabel : public QLabel {
public:
    explicit ReadmeDisclosureLabel(QWidget* parent) : QLabel(QStringLiteral("README.md"), parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        animation.setDuration(150);
        animation.setEasingCurve(QEasingCurve::OutCubic);
        // Each step of the animation only stores the angle and asks for a repaint; paintEvent()
        // does the turning.
        QObject::connect(&animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle = value.toDouble();
            update();
        });
    }
    ~ReadmeDisclosureLabel() override = default;

    // Turns the chevron to 90 degrees for open or 0 for closed. It does not call onActivate, so
    // the panel can set the state without starting a toggle.
    void setExpanded(bool expanded, bool animated)
    {
        animation.stop();
        const double target = expanded ? 90.0 : 0.0;
        // Nobody can see a hidden label turn, so it jumps to the final angle.
        if (!animated || !isVisible()) {
            angle = target;
            update();
            return;
        }
        // Starts from the present angle and not from the other end. A click that closes the
        // section while the chevron is at 40 degrees turns it from 40 back to 0 without a jump.
        animation.setStartValue(angle);
        animation.setEndValue(target);
        animation.start();
    }

    std::function<void()> onActivate;
    QVariantAnimation animation;
    double angle = 0.0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only inside the label, so the user can still cancel by
        // dragging the pointer away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            if (onActivate)
                onActivate();
            event->accept();
            return;
        }
        QLabel::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A key held down would otherwise open and close the section over and over. The
            // repeats are still accepted, so they do not travel on to the parent widget.
            if (!event->isAutoRepeat() && onActivate)
                onActivate();
            event->accept();
            return;
        }
        QLabel::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        // The label paints its text first and is finished with it before the painter below opens
        // on the same widget.
        QLabel::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The left margin is both the room for the chevron and its size. With a margin of 20 and a
        // height of 30, the origin moves to (10, 15) and the sign is drawn in a 20 by 20 square
        // around it, so that it turns about its own centre.
        const int m = contentsMargins().left();
        p.translate(m * 0.5, height() * 0.5);
        p.rotate(angle);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(app_theme::iconFont(m));
        p.drawText(QRectF(-m * 0.5, -m * 0.5, m, m), Qt::AlignCenter, QString(QChar(char16_t(0xE929))));
        // Without this the focus frame would be moved and turned along with the chevron.
        p.resetTransform();
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect();
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
        }
    }
};

} // namespace

bool readmeRenderedPreference()
{
    return g_renderedPreference;
}

void setReadmeRenderedPreference(bool rendered)
{
    g_renderedPreference = rendered;
}

void SettingsWndPluginsDetail::buildReadmeSection(QVBoxLayout* info)
{
    m_readmeSection = new QWidget(m_info);
    auto* section = new QVBoxLayout(m_readmeSection);
    section->setContentsMargins(0, 18, 0, 0);
    section->setSpacing(5);
    m_readmeHeader = new QWidget(m_readmeSection);
    m_readmeHeader->setObjectName(QStringLiteral("readme_header"));
    auto* row = new QHBoxLayout(m_readmeHeader);
    row->setContentsMargins(0, 0, 0, 0);
    auto* disclosure = new ReadmeDisclosureLabel(m_readmeHeader);
    disclosure->setObjectName(QStringLiteral("button_readme"));
    disclosure->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    disclosure->setAccessibleName(QStringLiteral("README.md"));
    disclosure->onActivate = [this] { onReadmeActivated(); };
    // Kept as a pointer to a base type. resetReadme() and onReadmeActivated() cast it back with
    // static_cast, so it must always point to a ReadmeDisclosureLabel.
    m_readmeButton = disclosure;
    m_readmeRender = new QToolButton(m_readmeHeader);
    m_readmeRender->setObjectName(QStringLiteral("button_readme_render"));
    m_readmeRender->setCheckable(true);
    m_readmeRender->setText(QString(QChar(char16_t(0xE926))));
    row->addWidget(disclosure);
    row->addStretch();
    row->addWidget(m_readmeRender);
    m_readmeLabel = new QLabel(m_readmeSection);
    m_readmeLabel->setObjectName(QStringLiteral("label_readme"));
    m_readmeLabel->setWordWrap(true);
    m_readmeLabel->setTextFormat(Qt::RichText);
    m_readmeLabel->setOpenExternalLinks(false);
    m_readmeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    connect(m_readmeLabel, &QLabel::linkActivated, this, &SettingsWndPluginsDetail::openLink);
    connect(m_readmeRender, &QToolButton::toggled, this, &SettingsWndPluginsDetail::onReadmeRenderToggled);
    section->addWidget(m_readmeHeader);
    section->addWidget(m_readmeLabel);
    info->addWidget(m_readmeSection);
}

// Returns the section to hidden and closed, with no text and no cached HTML. It has to run before
// loadReadme() for another folder, since loadReadme() takes the generation as it finds it.
void SettingsWndPluginsDetail::resetReadme()
{
    ++m_readmeGeneration; // late answers for the previous detail are dropped
    m_readme = ReadmeState();
    m_readme.rendered = readmeRenderedPreference();
    m_readmeSource.clear();
    m_readmeHtml.clear();
    m_readmeHtmlKey.clear();
    // The toggled signal would run onReadmeRenderToggled() and, through renderReadme(), show the
    // section that is being hidden here.
    const bool blocked = m_readmeRender->blockSignals(true);
    m_readmeRender->setChecked(m_readme.rendered);
    m_readmeRender->blockSignals(blocked);
    m_readmeRender->hide();
    static_cast<ReadmeDisclosureLabel*>(m_readmeButton)->setExpanded(false, false);
    m_readmeLabel->clear();
    m_readmeLabel->hide();
    m_readmeSection->hide();
    m_readmeButton->hide();
}

// Nothing becomes visible until the file has been read. With no folder or no readable file the
// section stays hidden, as resetReadme() left it.
void SettingsWndPluginsDetail::loadReadme()
{
    const QString folder = m_data.packageDir;
    if (folder.isEmpty())
        return;
    const quint64 generation = m_readmeGeneration;
    auto* watcher = new QFutureWatcher<ReadmeFile>(this);
    connect(watcher, &QFutureWatcher<ReadmeFile>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const ReadmeFile file = watcher->result();
        // The generation was noted at the start; if another detail has been shown since, the
        // numbers differ and the text of the former plug-in is dropped.
        if (generation != m_readmeGeneration || !file.ok)
            return;
        // The source and its base address have to be stored before renderReadme(), which reads
        // both.
        m_readme.bytes = file.bytes;
        m_readme.baseUrl = file.baseUrl;
        m_readmeSource = file.text;
        renderReadme();
        refreshContentWidth();
    });
    watcher->setFuture(QtConcurrent::run(readReadmeFile, folder));
}

// Puts the README into the label in the chosen mode. It runs after loading, after a switch of the
// mode, and on opening when the preference has changed. It shows the header but not the label,
// whose visibility onReadmeActivated() controls.
void SettingsWndPluginsDetail::renderReadme()
{
    m_readme.loaded = true;
    m_readmeSection->show();
    m_readmeButton->show();
    const QString tip = m_readme.rendered ? pluginTr("Show Markdown source") : pluginTr("Show rendered Markdown");
    {
        const bool blocked = m_readmeRender->blockSignals(true);
        m_readmeRender->setChecked(m_readme.rendered);
        m_readmeRender->blockSignals(blocked);
    }
    m_readmeRender->setToolTip(tip);
    m_readmeRender->setAccessibleName(tip);
    QFont font = m_readme.rendered ? QApplication::font() : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 12 pixels at a ratio of 1, and 18 at 1.5. setPixelSize() needs a value above zero, hence the
    // lower limit.
    font.setPixelSize(std::max(1, qRound(12 * m_dpr)));
    m_readmeLabel->setFont(font);
    if (!m_readme.rendered) {
        // As plain text, tags in the Markdown source are shown as they are written instead of
        // being interpreted.
        m_readmeLabel->setTextFormat(Qt::PlainText);
        m_readmeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_readmeLabel->setText(m_readmeSource);
        return;
    }
    m_readmeLabel->setTextFormat(Qt::RichText);
    m_readmeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    const QColor linkColor = app_theme::getColorForTheme(10, m_theme);
    // The HTML depends on the link colour and the font size, so a key such as "#ff3366cc/18" tells
    // whether the cached text still fits. Going to the source and back reuses it; a new colour or
    // scale converts again. The key says nothing about the plug-in, which is why resetReadme()
    // clears it.
    const QString key = QStringLiteral("%1/%2").arg(linkColor.name(QColor::HexArgb)).arg(font.pixelSize());
    if (key == m_readmeHtmlKey) {
        m_readmeLabel->setText(m_readmeHtml);
        return;
    }
    // Converted on a worker; until then the label stays empty rather than showing the other mode.
    m_readmeLabel->clear();
    const quint64 generation = m_readmeGeneration;
    // The generation sorts out answers for an earlier detail, and the token those for an earlier
    // conversion of the same detail, such as one begun before the scale changed.
    const quint64 token = ++m_readmeRenderToken;
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, generation, token, key] {
        watcher->deleteLater();
        if (generation != m_readmeGeneration || token != m_readmeRenderToken)
            return;
        m_readmeHtml = watcher->result();
        m_readmeHtmlKey = key;
        // The user may have gone back to the source in the meantime. The result is still cached
        // for the next switch, but the label is left alone.
        if (m_readme.rendered) {
            m_readmeLabel->setText(m_readmeHtml);
            refreshContentWidth();
        }
    });
    // The task works on copies of its arguments, so a reset during the conversion does not disturb
    // it.
    watcher->setFuture(QtConcurrent::run(renderReadmeHtml, m_readmeSource, m_readme.baseUrl, font, linkColor));
}

void SettingsWndPluginsDetail::onReadmeActivated()
{
    m_readme.expanded = !m_readme.expanded;
    static_cast<ReadmeDisclosureLabel*>(m_readmeButton)->setExpanded(m_readme.expanded, true);
    // The preference may have been changed from another panel while this one was closed. It is
    // taken over on opening, before the label is shown.
    if (m_readme.expanded && m_readme.rendered != readmeRenderedPreference()) {
        m_readme.rendered = readmeRenderedPreference();
        renderReadme();
    }
    m_readmeLabel->setVisible(m_readme.expanded);
    m_readmeRender->setVisible(m_readme.expanded);
    refreshContentWidth();
}

// Only the user's click gets here, because the code that sets the button blocks its signals. The
// choice becomes the preference for details shown later as well.
void SettingsWndPluginsDetail::onReadmeRenderToggled(bool rendered)
{
    setReadmeRenderedPreference(rendered);
    m_readme.rendered = rendered;
    renderReadme();
    refreshContentWidth();
}
