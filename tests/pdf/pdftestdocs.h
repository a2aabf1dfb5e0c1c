#pragma once
// The PDF files the tests open, written once per test process into its private temporary folder.

#include <QString>

namespace pdftest {

// The folder that holds the written documents.
QString docDir();
// A document by name: "links", "outline", "annots", "sizes", "halves", "heavy", "blank" (100 GB of white space for
// content), "pages40", "empty", "garbage", "nopages", "unsupported-security".
QString doc(const QString& name);
// An encrypted copy of a plain document made by qpdf; empty when qpdf is not installed. bits: 40, 128 or 256.
QString encrypted(const QString& userPassword, int bits);
// A real document shipped by Debian, empty when absent.
QString debianPdf();

} // namespace pdftest
