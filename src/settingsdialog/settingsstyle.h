#pragma once
// Metrics, texts, colours and the page fade shared by the settings dialog and every settings page, so that all pages
// line up.

#include <QColor>
#include <QString>

class QStackedWidget;
class QWidget;

// The page's layout: margins 0, spacing 16 x scale, a 12 x scale font; with styleAllLabels every label gets that
// font and exactly its text's width plus 6 x scale; with styleGroupLabels the "label_group..." headings become bold
// 15 x scale. The page must have a layout.
void applySettingsPageStyle(QWidget* page, double scale, bool styleGroupLabels, bool styleAllLabels);
// A scrolled page (General, System, Advanced): `page` without margins, its `contents` styled as above with every
// label, and the same room on the right for a scroll bar, so that the panels' right edges stay put from one page to
// the next.
void applyScrolledPageStyle(QWidget* page, QWidget* contents, double scale);
// A framed group's layout (margins 16/14/16/14, spacing 18) and a header's height (30), times the scale; either
// widget may be null.
void applySettingsFrameMetrics(QWidget* frame, QWidget* header, double scale);
// Texts the settings pages share, translated in the context "Settings".
QString trSettings(const char* text);
// Warnings and messages: amber on dark (any theme but 0), a deeper orange on light.
QColor warningTextColor(int theme);
// The width a label or button needs for its own text at ratio r, unrounded (the caller truncates).
double buttonTextWidth(const QWidget* widget, double r);
// Makes `page` the stack's current page, its opacity easing from 0 to 1 over `ms`; the effect goes when the fade ends,
// unless a newer fade of the page has put its own.
void fadeInStackPage(QStackedWidget* stack, QWidget* page, int ms);
