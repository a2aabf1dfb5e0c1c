#pragma once
// The text view for large files: one chunk panel, the load result and line count for the host, the preferred
// window size, copy, the find bar's requests, and the reading position remembered per file.

#include "viewers/text/textviewerbase.h"

#include <QVariantMap>

class TextViewPanel4Chunk;

class TextViewer4Chunk : public TextViewerBase {
    Q_OBJECT
public:
    // Most bytes of UTF-8 a copy puts on the clipboard.
    static constexpr qint64 kCopyLimit = 10485760;
    static constexpr int kMaxRecent = 64;

    explicit TextViewer4Chunk(ViewerContext* context);
    ~TextViewer4Chunk() override;

    QSize getPreferredSize() override;
    void appendProperties() override;
    void onCopyTriggered() override;
    void load(QHBoxLayout* controlBar) override;
    void onPostLoaded() override;
    void initCtrlbar(QBoxLayout* controlBar) override;
    bool isSearchable() override { return true; }
    void search(const QString& text, bool caseSensitive) override;
    void findNext(bool caseSensitive) override;
    void findPrev(bool caseSensitive) override;
    void endSearch() override;

    void createPanel();
    void saveRecentPosition();
    QVariantMap findRecentEntry(const QString& path) const;
    void restoreFromRecent(const QVariantMap& entry) const;
    TextViewPanel4Chunk* panel() const { return m_panel; }

private:
    void onReady(bool ready);
    void onSearchStatus(const QString& query, int active, int count);
    void onSearchFailed(const QString& query, const QString& reason);

    TextViewPanel4Chunk* m_panel = nullptr;
    // The host reported "loaded" before the text was ready: restore the position once it is.
    bool m_restorePending = false;
};
