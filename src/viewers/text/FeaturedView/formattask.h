#pragma once
// Pretty-printing of JSON and XML for the featured view's format page. Parsing and serialising run on a worker
// thread of their own (one task per run); the editors are only touched on the user-interface thread, before the run
// to take the text and after it to show the result or place the caret on the error.

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QTextDocument;

// The outcome of one run. The task is its only writer (on the worker thread) and the finish handler its only reader,
// after the thread has finished.
struct FormatResult {
    bool ok = false;
    QByteArray text;      // the formatted text, UTF-8
    QString reason;       // the parser's message
    int errorOffset = -1; // JSON: UTF-16 units from the start of the text; -1 when the parser gave none
    int errorLine = 0;    // XML: 1-based
    int errorColumn = 0;  // XML: 1-based
};

// One run. Lives without parent on its own thread; run() is bound to the thread's start and deletes the task later
// when done, which ends the thread.
class FormatTask : public QObject {
public:
    FormatTask();
    ~FormatTask() override;

    void run();

    // The work itself, without thread or logging around it.
    static void format(const QByteArray& input, bool isJson, FormatResult& result);

    // Deeper documents are refused as a format error: the DOM writer and destructor recurse once per level.
    static constexpr int MaxNestingDepth = 512;
    // Nor is a document whose indentation would add more than this many bytes: each level adds four spaces to every
    // line within it, so a small document of deep elements could otherwise grow into gigabytes.
    static constexpr qint64 MaxIndentBytes = qint64(32) << 20;

    QByteArray input;
    // When set, the input is read from this file (in this encoding) on the worker instead.
    QString path;
    QByteArray charset;
    bool isJson = false;
    QSharedPointer<FormatResult> result;
};

namespace glim_text {

// The editor's whole text as UTF-8 with "\n" between lines and every other character as shown, the input of a run
// (with a "[fmt] get plain text" timing line).
QByteArray formatInput(const QPlainTextEdit* source);

// Starts one run on a new GlimThread. onFinished gets the result on owner's thread once the thread has finished; it
// is not called when owner is gone by then (owner's destruction asks the thread to stop). Returns the result the
// task fills, for the caller to watch; it is only complete once onFinished runs.
QSharedPointer<FormatResult> startFormatTask(const QByteArray& input, bool isJson, QObject* owner,
                                             std::function<void(QSharedPointer<FormatResult>)> onFinished);
// The same for a whole file, read as UTF-8 from `charset` on the worker (files larger than the fully loaded view
// takes at most, or that are not regular files, fail with a reason).
QSharedPointer<FormatResult> startFormatFileTask(const QString& path, const QByteArray& charset, bool isJson,
                                                 QObject* owner,
                                                 std::function<void(QSharedPointer<FormatResult>)> onFinished);
// Reads a file whole as UTF-8 without its byte-order mark; false with a reason when it can't.
bool readFormatInput(const QString& path, const QByteArray& charset, QByteArray* text, QString* reason);

// 1-based line and column a failed run points to: a JSON offset is placed in the source document (so the column
// counts UTF-16 units, as the caret column does), an XML position is taken as the parser gave it; 0 and 0 when the
// parser gave no position.
struct FormatErrorPosition {
    int line = 0;
    int column = 0;
};
FormatErrorPosition formatErrorPosition(const FormatResult& result, const QTextDocument* source);

// The text the format page shows for a failed run.
QString formatFailureText(const QString& reason, int line, int column);

// Failure handling on the source editor: computes the position, puts the caret at the start of the error's line and
// returns the text for the format page.
QString applyFormatFailure(const FormatResult& result, QPlainTextEdit* source);

} // namespace glim_text
