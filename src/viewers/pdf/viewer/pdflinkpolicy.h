#pragma once
// What a click on a link of the main page view may do: only web, mail and telephone addresses leave the program, a
// page link must name a page of the document, and links to other files or programs are never followed.

#include "viewers/pdf/pdfrecords.h"

#include <QString>
#include <QUrl>

// True for a valid URL whose scheme is one of http, https, mailto, tel (any case).
bool isLinkSchemeAllowed(const QUrl& url);

namespace glim_pdf::links {

// A refused address as the toast shows it: whole up to 120 characters, else its first 117 and "...".
QString shownBlockedAddress(const QString& address);

struct LinkDecision {
    enum class Kind { Nothing, OpenUrl, GotoPage, Toast };
    Kind kind = Kind::Nothing;
    QUrl url;        // OpenUrl
    int page = -1;   // GotoPage
    QString message; // Toast, untranslated source text with its argument filled in
    bool rejectedByScheme = false;
};

// The decision for a link of a document of pageCount pages. Toast texts are the English source strings, already
// translated through the viewer's context.
LinkDecision decide(const glim_pdf::PdfLink& link, int pageCount);

} // namespace glim_pdf::links
