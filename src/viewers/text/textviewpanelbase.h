#pragma once
// The base of every text panel: it parses its file on a worker thread, maps it read-only as a whole and decodes
// single lines on demand, never beyond a character cap; the text of a file never exists in memory as a whole.
// Drawing belongs to the subclasses.

#include "utilities/sharedreadfile.h"
#include "viewers/text/linebreaker.h"

#include <QString>
#include <QWidget>

#include <memory>

class IconvConverter;

class TextViewPanelBase : public QWidget {
    Q_OBJECT
public:
    explicit TextViewPanelBase(QWidget* parent = nullptr);
    ~TextViewPanelBase() override;

    virtual qint64 lineCount() const;
    virtual qint64 charCount() const = 0;
    virtual QWidget* viewport() = 0;

    // Applied once, right after construction; ends in initUI.
    void setCommonProperties(bool lineNumVisible, bool darkTheme, double dpr, int fontPixelSize, int lineLimit,
                             bool showMinimap, double minimapScale);
    bool startParsing(const QString& path);
    // Line `line`, decoded to at most maxChars characters (terminator included). False past the last line, for a
    // line that starts beyond the mapped file, or when its bytes can no longer be read.
    bool getTextByLine(quint64 line, unsigned maxChars, QString& text, bool& truncated, qint64* remainingBytes);
    // The same with the file's readable size taken once by a caller that reads many lines in a row (see
    // currentMappedSize); a shrink after that is still read safely, as zeros.
    bool getTextByLine(quint64 line, unsigned maxChars, QString& text, bool& truncated, qint64* remainingBytes,
                       qint64 validSize);
    // Lines [first, end) joined, as getTextByLine gives them one by one, in one decode; false where that isn't
    // sure to give the same text (then nothing is read and the caller goes line by line).
    bool getTextOfLines(quint64 first, quint64 end, unsigned maxChars, QString& text, qint64 validSize);
    // How much of the mapping the file still covers now; 0 when nothing is mapped.
    qint64 currentMappedSize() const;
    void releaseFile();
    // Replaces the line index, for a panel whose text did not come from its file.
    void setLineOffsets(const LineBreaker& offsets) { m_lineBreaker = offsets; }

    void setLineNumVisible(bool visible);
    void setTheme(int theme);
    void setDPR(double dpr);
    void setMinimapVisible(bool visible);
    void setShowWhitespace(bool show);
    void setCustomTheme(const QString& name);
    bool zoomFont(bool zoomIn);
    void syncFont();

    QString path() const { return m_path; }
    quint8 loadState() const { return m_loadState; }
    // Why the file is not shown, in words for the user, when the parser knows (a picture under a text name, a file
    // that could not be read).
    QString failureReason() const { return m_failureReason; }
    // What the user is told with the text shown, when the parser had to say something (a file cut short); else empty.
    QString loadNote() const { return m_loadNote; }
    bool isLoading() const { return m_loadState == 1; }
    QString charset() const { return m_charset; }
    glim_text::LineEnding lineEnding() const { return m_lineEnding; }
    const LineBreaker& lineBreaker() const { return m_lineBreaker; }
    int lineLimit() const { return m_lineLimit; }
    bool lineNumVisible() const { return m_lineNumVisible; }
    bool showMinimap() const { return m_showMinimap; }
    // The minimap as the panel's state and settings want it: hidden (false) until the text is loaded or while the
    // settings hide it; otherwise made by `make` on first use, shown, and true.
    template <class Map, class Make> bool presentMinimap(Map*& map, Make&& make)
    {
        return presentMinimap(map, make, loadState() == 2);
    }
    // The same for text that is complete once the step under way has put it in (`textComplete`).
    template <class Map, class Make> bool presentMinimap(Map*& map, Make&& make, bool textComplete)
    {
        if (!textComplete)
            return false;
        if (!showMinimap()) {
            if (map && map->isVisible())
                map->hide();
            return false;
        }
        if (!map)
            map = make();
        if (map->isHidden())
            map->show();
        return true;
    }
    double minimapScale() const { return m_minimapScale; }
    int theme() const { return m_theme; }
    double dpr() const { return m_dpr; }
    bool showWhitespace() const { return m_showWhitespace; }
    QString customTheme() const { return m_customTheme; }
    // The whole file's bytes while they are mapped, or held for a file that cannot be mapped; null otherwise (also
    // for an empty file).
    const uchar* mappedData() const
    {
        return m_holdsBytes ? (m_held.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(m_held.constData()))
                            : m_file.data();
    }
    qint64 mappedSize() const { return m_holdsBytes ? m_held.size() : m_file.data() ? m_file.mappedSize() : 0; }
    // The open file that is mapped, for readers that read it through handles of their own; null when the bytes
    // are held instead or nothing is open.
    const ReadOnlyFile* mappedFile() const { return !m_holdsBytes && m_file.data() ? &m_file : nullptr; }

public slots:
    void onTextParsed(const QString& path, const LineBreaker& br, const QString& charset, glim_text::LineEnding ending);

signals:
    void sigReady2Show(bool is_ready);
    // After sigReady2Show(true) when the text comes with a note (loadNote).
    void sigLoadNote(const QString& note);
    void sigFontChanged();

protected:
    virtual void initUI() = 0;
    virtual void onFileMapped() = 0;
    virtual void beforeFileMapped() {}
    virtual void onMinimapVisibleChanged() {}
    virtual void onDPRChanged() {}
    virtual void onFontChanged() {}
    virtual void onThemeChanged() {}
    virtual void onLineNumVisibleChanged() {}
    virtual void onShowWhitespaceChanged() {}

    void changeEvent(QEvent* e) override;
    void setLoadState(quint8 state) { m_loadState = state; }

private:
    // onFileMapped, then the note.
    void showMapped();

    QString m_path;
    quint8 m_loadState = 0;
    QString m_failureReason;
    QString m_loadNote;
    std::shared_ptr<const ReadOnlyFile> m_parsedFile; // the file the parser indexed, until it is mapped here
    bool m_holdsBytes = false;
    QByteArray m_held;
    LineBreaker m_lineBreaker;
    QString m_charset = QStringLiteral("UTF-8");
    glim_text::LineEnding m_lineEnding = glim_text::LineEnding::Unknown;
    std::unique_ptr<IconvConverter> m_converter;
    MapReadFile m_file;
    int m_lineLimit = 10000;
    bool m_showMinimap = false;
    bool m_showWhitespace = false;
    double m_minimapScale = 1.0;
    QString m_customTheme;
    bool m_lineNumVisible = true;
    int m_theme = 0;
    double m_dpr = 1.0;
};
