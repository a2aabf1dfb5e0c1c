#pragma once
// The chunk panel's line numbers: exactly the lines the chunk viewport shows, with its row height and first-row
// offset, so the numbers line up with the text without the sidebar knowing the file.

#include "viewers/text/textsidebarbase.h"

class ChunkSidebar : public TextSidebarBase {
    Q_OBJECT
public:
    explicit ChunkSidebar(TextViewPanelBase* panel);
    void setRange(qint64 firstLine, qint64 endLine, qint16 firstLineTop);
    qint64 firstLine() const { return m_firstLine; }
    qint64 endLine() const { return m_endLine; }
    qint16 firstLineTop() const { return m_firstLineTop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_firstLine = 0;
    qint64 m_endLine = 0;
    qint16 m_firstLineTop = 0;
};
