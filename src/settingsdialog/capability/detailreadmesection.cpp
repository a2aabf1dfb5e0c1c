// Reads, converts and shows the README section; the disclosure label that opens it.
#include "settingsdialog/capability/detailreadmesection.h"
#include "settingsdialog/capability/readmecontent.h"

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

// No lock guards it, so it has to be used on the GUI thread, as the section's handlers do.
bool g_renderedPreference = false;

// "README.md" with a chevron that turns by 90 degrees when the section opens; Space, Return, Enter or a left click
// toggles it.
class ReadmeDisclosureLabel : public QLabel {
public:
    explicit ReadmeDisclosureLabel(QWidget* parent) : QLabel(QStringLiteral("README.md"), parent)
    {
        // A plain label takes no focus and so would get no key events.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        animation.setDuration(150);
        animation.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle = value.toDouble();
            update();
        });
    }
    ~ReadmeDisclosureLabel() override = default;

    // Stops a running turn first, so the next one starts at the angle reached: closing while the
    // chevron is at 50 degrees turns it from 50 back to 0. A label that is not visible jumps
    // straight to the target.
    void setExpanded(bool expanded, bool animated)
    {
        animation.stop();
        const double target = expanded ? 90.0 : 0.0;
        if (!animated || !isVisible()) {
            angle = target;
            update();
            return;
        }
        animation.setStartValue(angle);
        animation.setEndValue(target);
        animation.start();
    }

    // May be empty; the mouse and key handlers check it before the call.
    std::function<void()> onActivate;
    QVariantAnimation animation;
    double angle = 0.0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to happen inside the label, so dragging off it before letting go toggles
        // nothing.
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
            // A held key sends repeats that would flip the section open and shut; they are
            // accepted without effect.
            if (!event->isAutoRepeat() && onActivate)
                onActivate();
            event->accept();
            return;
        }
        QLabel::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The left margin doubles as the side of the chevron's square. The origin moves to the
        // middle of that square before the rotation, so the glyph turns about its own centre: a
        // margin of 18 draws it from -9 to 9.
        const int m = contentsMargins().left();
        p.translate(m * 0.5, height() * 0.5);
        p.rotate(angle);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(app_theme::iconFont(m));
        p.drawText(QRectF(-m * 0.5, -m * 0.5, m, m), Qt::AlignCenter, QString(QChar(char16_t(0xE929))));
        // The focus frame is laid out in widget coordinates, so the shift and rotation have to be
        // undone first.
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

// Builds the widgets without hiding any; reset puts the section into its hidden, collapsed start
// state.
DetailReadmeSection::DetailReadmeSection(QWidget* parent, QVBoxLayout* layout, QObject* owner) : QObject(owner)
{
    m_section = new QWidget(parent);
    auto* section = new QVBoxLayout(m_section);
    section->setContentsMargins(0, 18, 0, 0);
    section->setSpacing(5);
    m_header = new QWidget(m_section);
    m_header->setObjectName(QStringLiteral("readme_header"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* disclosure = new ReadmeDisclosureLabel(m_header);
    disclosure->setObjectName(QStringLiteral("button_readme"));
    disclosure->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    disclosure->setAccessibleName(QStringLiteral("README.md"));
    disclosure->onActivate = [this] { onActivated(); };
    // Kept as a QLabel because the label's class is local to this file. The static casts in reset
    // and onActivated rely on this being the only assignment.
    m_button = disclosure;
    m_render = new QToolButton(m_header);
    m_render->setObjectName(QStringLiteral("button_readme_render"));
    m_render->setCheckable(true);
    m_render->setText(QString(QChar(char16_t(0xE926))));
    row->addWidget(disclosure);
    row->addStretch();
    row->addWidget(m_render);
    m_label = new QLabel(m_section);
    m_label->setObjectName(QStringLiteral("label_readme"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::RichText);
    m_label->setOpenExternalLinks(false);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                     Qt::LinksAccessibleByKeyboard);
    connect(m_label, &QLabel::linkActivated, this, &DetailReadmeSection::sigLinkActivated);
    // toggled fires for setChecked too, so reset and render block the button's signals while they
    // set it. Without that, reset would reach render through onRenderToggled and mark an empty
    // README as loaded.
    connect(m_render, &QToolButton::toggled, this, &DetailReadmeSection::onRenderToggled);
    section->addWidget(m_header);
    section->addWidget(m_label);
    layout->addWidget(m_section);
}

DetailReadmeSection::~DetailReadmeSection() = default;

void DetailReadmeSection::applyMetrics(double ratio, const QFont& base, bool rerender)
{
    m_dpr = ratio;
    const double r = ratio;
    QFont disclosure = base;
    disclosure.setBold(true);
    m_button->setFont(disclosure);
    // Has to come before sizeHint is read: the hint includes this margin, and the fixed size would
    // otherwise leave too little room for the text.
    m_button->setContentsMargins(qRound(18 * r), 0, 0, 0);
    m_button->setFixedSize(m_button->sizeHint());
    m_render->setFont(app_theme::iconFont(int(22 * r)));
    m_render->setFixedSize(qRound(30 * r), qRound(30 * r));
    m_header->setFixedHeight(std::max(qRound(30 * r), m_button->sizeHint().height()));
    // render gives the label a font of its own, so a loaded README needs rerender to get that font
    // back after this line.
    m_label->setFont(base);
    m_section->layout()->setContentsMargins(0, qRound(18 * r), 0, 0);
    m_section->layout()->setSpacing(qRound(5 * r));
    if (rerender && m_readme.loaded)
        render();
}

void DetailReadmeSection::updateTheme(int theme)
{
    m_theme = theme;
    // The link colour is part of the HTML, so a theme with another one needs a new conversion;
    // render finds that out from its key.
    if (m_readme.loaded)
        render();
}

void DetailReadmeSection::reset()
{
    ++m_generation; // late answers for the previous detail are dropped
    m_readme = ReadmeState();
    m_readme.rendered = readmeRenderedPreference();
    m_source.clear();
    m_html.clear();
    // An empty key equals none that render builds, since those contain a slash, so the next README
    // is not shown with the HTML of this one.
    m_htmlKey.clear();
    const bool blocked = m_render->blockSignals(true);
    m_render->setChecked(m_readme.rendered);
    m_render->blockSignals(blocked);
    m_render->hide();
    static_cast<ReadmeDisclosureLabel*>(m_button)->setExpanded(false, false);
    m_label->clear();
    // A successful load shows the section and the disclosure label again; this label and the
    // render button wait for onActivated, so a README starts collapsed.
    m_label->hide();
    m_section->hide();
    m_button->hide();
}

// Call reset first for a new detail: it moves m_generation on, and two loads within one generation
// would both be accepted. After a failed read nothing is shown and no signal is sent.
void DetailReadmeSection::load(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<ReadmeFile>(this);
    connect(watcher, &QFutureWatcher<ReadmeFile>::finished, this, [this, watcher, generation] {
        // Deferred, because the watcher is the sender of the running signal and its result is read
        // next. It stands before the early return so that dropped answers free their watcher too.
        watcher->deleteLater();
        const ReadmeFile file = watcher->result();
        if (generation != m_generation || !file.ok)
            return;
        m_readme.bytes = file.bytes;
        m_readme.baseUrl = file.baseUrl;
        m_source = file.text;
        render();
        emit sigContentChanged();
    });
    watcher->setFuture(QtConcurrent::run(readReadmeFile, folder));
}

// Shows the source at once, or the HTML from the cache or a worker. Callers that change the
// content emit sigContentChanged themselves; the worker's answer emits it again, because the label
// gets its text only then.
void DetailReadmeSection::render()
{
    m_readme.loaded = true;
    m_section->show();
    m_button->show();
    const QString tip = m_readme.rendered ? pluginTr("Show Markdown source") : pluginTr("Show rendered Markdown");
    {
        const bool blocked = m_render->blockSignals(true);
        m_render->setChecked(m_readme.rendered);
        m_render->blockSignals(blocked);
    }
    m_render->setToolTip(tip);
    m_render->setAccessibleName(tip);
    QFont font = m_readme.rendered ? QApplication::font() : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A pixel size must be above zero, so a tiny ratio still gives 1; a ratio of 1.5 gives 18.
    font.setPixelSize(std::max(1, qRound(12 * m_dpr)));
    m_label->setFont(font);
    if (!m_readme.rendered) {
        // Set explicitly so that tags inside the Markdown source are shown as typed.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_label->setText(m_source);
        return;
    }
    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                     Qt::LinksAccessibleByKeyboard);
    const QColor linkColor = app_theme::getColorForTheme(10, m_theme);
    // Opaque red at 12 pixels gives "#ffff0000/12". The source and base URL are not part of the
    // key, so a new README relies on reset having cleared m_htmlKey.
    const QString key = QStringLiteral("%1/%2").arg(linkColor.name(QColor::HexArgb)).arg(font.pixelSize());
    if (key == m_htmlKey) {
        m_label->setText(m_html);
        return;
    }
    // Converted on a worker; until then the label stays empty rather than showing the other mode.
    m_label->clear();
    const quint64 generation = m_generation;
    // When two theme changes start two conversions, only the later one's token still matches,
    // whichever worker ends last.
    const quint64 token = ++m_renderToken;
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, generation, token, key] {
        watcher->deleteLater();
        if (generation != m_generation || token != m_renderToken)
            return;
        m_html = watcher->result();
        m_htmlKey = key;
        // The user may have gone back to the source meanwhile: the HTML is then kept for the next
        // switch but not shown.
        if (m_readme.rendered) {
            m_label->setText(m_html);
            emit sigContentChanged();
        }
    });
    // The arguments are copied for the worker, so reset may clear the members while it runs. The
    // future is set after the connection so that an early finish is not missed.
    watcher->setFuture(QtConcurrent::run(renderReadmeHtml, m_source, m_readme.baseUrl, font, linkColor));
}

void DetailReadmeSection::onActivated()
{
    m_readme.expanded = !m_readme.expanded;
    static_cast<ReadmeDisclosureLabel*>(m_button)->setExpanded(m_readme.expanded, true);
    // Another panel may have changed the shared preference since this README was rendered, so
    // opening the section takes it over; closing leaves the view as it is.
    if (m_readme.expanded && m_readme.rendered != readmeRenderedPreference()) {
        m_readme.rendered = readmeRenderedPreference();
        render();
    }
    m_label->setVisible(m_readme.expanded);
    m_render->setVisible(m_readme.expanded);
    emit sigContentChanged();
}

void DetailReadmeSection::onRenderToggled(bool rendered)
{
    setReadmeRenderedPreference(rendered);
    m_readme.rendered = rendered;
    render();
    emit sigContentChanged();
}
