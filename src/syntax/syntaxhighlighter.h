#pragma once
// QSyntaxHighlighter on top of the engine: keeps the state and the folding regions of every block.

#include "syntax/abstracthighlighter.h"

#include <QHash>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

namespace glim_syntax {

class SyntaxHighlighter : public QSyntaxHighlighter, public AbstractHighlighter {
    Q_OBJECT
public:
    explicit SyntaxHighlighter(QObject* parent = nullptr);
    explicit SyntaxHighlighter(QTextDocument* document);
    ~SyntaxHighlighter() override;

    // Setting a definition re-highlights the document; setting a theme does not (the caller re-highlights).
    void setDefinition(const Definition& def) override;
    void setTheme(const Theme& theme) override;

    // The block begins a folding region that does not end within the same block.
    bool startsFoldingRegion(const QTextBlock& startBlock) const;
    // The block where the last region left open by startBlock ends; invalid when it never ends.
    QTextBlock findFoldingRegionEnd(const QTextBlock& startBlock) const;
    // The folding regions recorded for a block, in the order they were reported.
    static QList<FoldingRegion> foldingRegions(const QTextBlock& block);

protected:
    void highlightBlock(const QString& text) override;
    void applyFormat(int offset, int length, const Format& format) override;
    void applyFolding(int offset, int length, FoldingRegion region) override;

private:
    QTextCharFormat charFormat(const Format& format);

    QList<FoldingRegion> m_pendingRegions;
    QHash<int, QTextCharFormat> m_formatCache;
};

} // namespace glim_syntax
