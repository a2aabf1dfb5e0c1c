/*
 * Supplies the renderer base's defaults; setLatestGeneration ignores the generation unless
 * overridden.
 */
#include "viewers/pdf/pdfview/pdfpagerenderer.h"

PDFPageRenderer::PDFPageRenderer(QObject* parent) : QObject(parent) {}

PDFPageRenderer::~PDFPageRenderer() = default;

void PDFPageRenderer::setLatestGeneration(quint64) {}
