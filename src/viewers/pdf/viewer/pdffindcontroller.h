#pragma once
// The PDF viewer's find bar and its search: asks the viewer's worker for matches in batches, keeps the hits of the
// current query and moves between them.

#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/viewer/pdfsearchstate.h"

#include <QObject>

class FindBar;
class PdfViewer;

class PdfFindController : public QObject {
    Q_OBJECT
public:
    explicit PdfFindController(PdfViewer* viewer);

    // Makes the find bar over the viewer's page view.
    void build();
    FindBar* bar() const { return m_bar; }
    const PdfSearchState& state() const { return m_search; }

    void start(const QString& text, bool caseSensitive);
    void next();
    void previous();
    void clear();
    void open();
    void place();

    void onMatches(quint64 generation, const QList<glim_pdf::PdfSearchMatch>& matches, bool append);
    void onSearchFinished(quint64 generation, int totalCount);

private:
    void gotoCurrentMatch();
    void updateMatchStatus();

    PdfViewer* v;
    FindBar* m_bar = nullptr;
    PdfSearchState m_search;
};
