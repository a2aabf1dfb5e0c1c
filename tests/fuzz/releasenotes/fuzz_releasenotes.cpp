// Fuzz target of the release notes in the update window: the rest of the bytes as the notes, HTML when the first
// byte is odd, Markdown when even; a first byte of 0 or 1 repeats the rest up to the largest notes fetched,
// so work that grows faster than the text shows as a time-out. The notes are laid out as the window would show them;
// they keep no picture, and a picture or style sheet they name is never read ("$FIFO" in the notes stands for a FIFO
// that would block any reader).
#include "updater/appupdater.h"
#include "updater/updatewnd.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString& fifoPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("notes.fifo"));
    return path;
}

UpdateWnd& window()
{
    // Made once and never destroyed: the fuzzer leaves through exit().
    static UpdateWnd* wnd = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        static int argc = 1;
        static char name[] = "fuzz_releasenotes";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        if (mkfifo(QFile::encodeName(fifoPath()).constData(), 0600) != 0)
            std::abort();
        return new UpdateWnd;
    }();
    return *wnd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    UpdateWnd& wnd = window();
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] < 2 && !bytes.isEmpty()) {
        const qsizetype copies = kMaxReleaseNotesBytes / bytes.size();
        bytes = bytes.repeated(copies > 0 ? copies : 1).left(kMaxReleaseNotesBytes);
    }
    bytes.replace("$FIFO", QFile::encodeName(fifoPath()));
    wnd.showUpdateAvailable(QStringLiteral("9.0"), QString::fromUtf8(bytes), (data[0] & 1) != 0, QUrl());
    QTextBrowser* browser = wnd.findChild<QTextBrowser*>();
    if (!browser)
        std::abort();
    QTextDocument* doc = browser->document();
    doc->setTextWidth(560);
    doc->size(); // lays the notes out, which is when pictures are asked for
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                std::abort();
    return 0;
}
