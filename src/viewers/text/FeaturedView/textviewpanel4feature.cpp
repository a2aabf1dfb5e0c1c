#include "viewers/text/FeaturedView/textviewpanel4feature.h"

#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/FeaturedView/texthighlighting.h"
#include "viewers/text/syntax/syntaxhighlighter.h"
#include "viewers/text/syntax/theme.h"

#include <QFileInfo>
#include <QVBoxLayout>

TextViewPanel4Feature::TextViewPanel4Feature(QWidget* parent) : TextViewPanelBase(parent)
{
    m_editor.setReadOnly(true);
    m_editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor.setFrameShape(QFrame::NoFrame);
}

TextViewPanel4Feature::~TextViewPanel4Feature()
{
    m_editor.setParent(nullptr);
}

qint64 TextViewPanel4Feature::lineCount() const
{
    return loadState() == 2 ? m_lineCount : TextViewPanelBase::lineCount();
}

void TextViewPanel4Feature::initUI()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_editor);
    m_highlighter = new glim_syntax::SyntaxHighlighter(m_editor.document());
    onThemeChanged();
}

void TextViewPanel4Feature::onFileMapped()
{
    const qint64 lines = TextViewPanelBase::lineCount();
    QString all;
    QString line;
    for (qint64 i = 0; i < lines; ++i) {
        bool truncated = false;
        if (!getTextByLine(quint64(i), unsigned(lineLimit()), line, truncated, nullptr))
            break;
        all += line;
        if (truncated)
            all += QLatin1Char('\n');
    }
    m_lineCount = lines;
    releaseFile();
    auto def = glim_text::highlighting::repository().definitionForFileName(QFileInfo(path()).fileName());
    m_editor.setPlainText(all);
    if (def.isValid())
        m_highlighter->setDefinition(def);
    setLoadState(2);
    emit sigReady2Show(true);
}

void TextViewPanel4Feature::onFontChanged()
{
    syncFont();
}

void TextViewPanel4Feature::onDPRChanged()
{
    syncFont();
}

void TextViewPanel4Feature::onThemeChanged()
{
    auto& repo = glim_text::highlighting::repository();
    KSyntaxHighlighting::Theme t = repo.theme(defaultTextThemeName(theme()));
    if (!customTheme().isEmpty())
        for (const auto& candidate : repo.themes())
            if (candidate.name().compare(customTheme(), Qt::CaseInsensitive) == 0)
                t = candidate;
    QPalette pal = m_editor.palette();
    pal.setColor(QPalette::Base, QColor::fromRgba(t.editorColor(KSyntaxHighlighting::Theme::BackgroundColor)));
    pal.setColor(QPalette::Text, QColor::fromRgba(t.textColor(KSyntaxHighlighting::Theme::Normal)));
    pal.setColor(QPalette::Highlight, QColor::fromRgba(t.editorColor(KSyntaxHighlighting::Theme::TextSelection)));
    m_editor.setPalette(pal);
    if (m_highlighter) {
        m_highlighter->setTheme(t);
        m_highlighter->rehighlight();
    }
}
