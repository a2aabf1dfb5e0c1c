#pragma once
// Text in any encoding iconv knows, turned into UTF-8: whole files (static convert) and pieces of text for display
// (a converter object made once per encoding).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <iconv.h>
#include <string>

class QFile;

class IconvConverter {
public:
    explicit IconvConverter(const QString& encoding);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // Why the descriptor could not be opened; empty when it did (pieces are then read as UTF-8).
    QString errorString() const;

    // At most maxChars UTF-16 units of the piece; bad bytes become U+FFFD. truncated tells whether the text was cut;
    // consumed (optional) estimates the source bytes behind the returned text.
    QString convertBuffer(const char* src, quint64 size, quint32 maxChars, bool& truncated, qint64* consumed = nullptr);

    // Converts the whole open file from a mapping; output is replaced only on success. A few bad bytes are skipped;
    // more than 10 in a row fail. A file truncated by another program meanwhile fails instead of crashing.
    static bool convert(const QString& encoding, QFile* file, QByteArray& output);

private:
    iconv_t m_cd;
    std::string m_error;
};

QString iconvErrorText(int errnum);
