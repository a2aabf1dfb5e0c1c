#include "settingsdialog/capability/readmecontent.h"

#include "utilities/sharedreadfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

bool isDisplayableReadme(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    // Stateless: a sequence cut off at the end is an error too, not input still to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

ReadmeFile readReadmeFile(const QString& folder)
{
    ReadmeFile out;
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("README.md")}, QDir::Files, QDir::NoSort);
    if (found.isEmpty())
        return out;
    const QString path = found.first().absoluteFilePath();
    // Refused unless it is a regular file: a FIFO put in its place can't hang us.
    const CappedFileRead file = readCappedFile(path, kReadmeMaxBytes);
    if (file.outcome != CappedFileRead::Read || !isDisplayableReadme(file.bytes))
        return out;
    out.ok = true;
    out.text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(file.bytes);
    out.bytes = file.bytes;
    out.baseUrl = QUrl::fromLocalFile(path);
    return out;
}

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

QString renderReadmeHtml(const QString& text, const QUrl& baseUrl, const QFont& font, const QColor& linkColor)
{
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(font);
    {
        // Imported inside one edit block: otherwise every piece of text inserted works out its cursor's x position,
        // laying out the whole paragraph again, so that a long paragraph of many spans costs its length squared.
        QTextCursor batch(&doc);
        batch.beginEditBlock();
        doc.setMarkdown(text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                              QTextDocument::MarkdownNoHTML));
        batch.endEditBlock();
    }
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            const QUrl resolved = baseUrl.resolved(QUrl(format.anchorHref(), QUrl::TolerantMode));
            const bool web = isWebLink(resolved);
            format.setAnchor(web);
            format.setAnchorHref(web ? resolved.toString() : QString());
            if (web) {
                format.setForeground(QBrush(linkColor, Qt::SolidPattern));
            } else {
                format.clearForeground();
                format.setFontUnderline(false);
            }
            changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    // One edit block for all links: the document settles once, not once per link.
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (const Change& c : std::as_const(changes)) {
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
    cursor.endEditBlock();
    static const QRegularExpression images(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString html = doc.toHtml();
    html.remove(images);
    return html;
}
