#include "viewers/text/simpleview.h"

#include "syntax/theme.h"
#include "viewers/text/clusterslices.h"
#include "viewers/text/texthighlighting.h"

#include <QVBoxLayout>

#include <cmath>

SimpleView::SimpleView(QWidget* parent) : TextViewPanelBase(parent) {}

SimpleView::~SimpleView()
{
    // The label is a member: take it out of the widget tree before the base deletes the children.
    m_label.setParent(nullptr);
}

void SimpleView::initUI()
{
    m_label.setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_label.setWordWrap(false);
    m_label.setTextFormat(Qt::PlainText);
    m_label.setTextInteractionFlags(Qt::NoTextInteraction);
    m_label.setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_label);
    onThemeChanged();
    onDPRChanged();
}

void SimpleView::onFileMapped()
{
    QString text;
    text.reserve(qsizetype(lineLimit()) * kMaxLines);
    QString line;
    for (int i = 0; i < kMaxLines; ++i) {
        bool truncated = false;
        if (!getTextByLine(quint64(i), unsigned(lineLimit()), line, truncated, nullptr))
            break;
        text += line;
        if (truncated)
            text += QLatin1Char('\n'); // the cut line lost its own terminator
    }
    // A plain label is laid out as one run per line: a long cluster would be shaped whole there.
    glim_text::cutLongClusters(text);
    m_label.setText(text);
    setLoadState(2);
    emit sigReady2Show(true);
}

void SimpleView::onDPRChanged()
{
    syncFont();
    if (layout()) {
        const int m = int(std::lround(12 * dpr()));
        layout()->setContentsMargins(m, 0, m, 0);
    }
}

void SimpleView::onThemeChanged()
{
    const KSyntaxHighlighting::Theme t = glim_text::highlighting::repository().defaultTheme(
        theme() != 0 ? KSyntaxHighlighting::Repository::DarkTheme : KSyntaxHighlighting::Repository::LightTheme);
    QPalette pal = m_label.palette();
    const QColor text = QColor::fromRgba(t.textColor(KSyntaxHighlighting::Theme::Normal));
    const QColor background = QColor::fromRgba(t.editorColor(KSyntaxHighlighting::Theme::BackgroundColor));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    m_label.setPalette(pal);
}
