#pragma once
// The text view that loads the whole file into a read-only code editor. It owns a stack of pages (the source panel
// that reads the file and, after the first formatting, a second panel with the formatted text), builds its part of
// the control bar (format and render buttons, the caret position, charset and line-ending labels, a progress ring),
// registers its keyboard actions, reports load state and file properties to the host and answers the find bar on
// the page that is shown.

#include "uikit/widgets/smallprogresswgt.h"
#include "viewers/text/textviewerbase.h"

#include <QPointer>
#include <QSharedPointer>
#include <QToolButton>

#include <memory>

class FeaturedSearch;
class FeaturedViewport;
class QStackedWidget;
class TextViewPanel4Feature;
struct FormatResult;

class TextViewer4Feature : public TextViewerBase {
    Q_OBJECT
public:
    // The ids this view adds to the shared ones of TextViewerBase.
    enum FeaturedActionId {
        FormatCode = 4,
        WordWrap = 5,
        RenderMarkdown = 6,
        RenderHtml = 7,
        RenderImage = 8,
        LocateCursor = 9,
    };

    explicit TextViewer4Feature(ViewerContext* context);
    ~TextViewer4Feature() override;

    QSize getPreferredSize() override;
    void appendProperties() override {}
    void onCopyTriggered() override;
    void updateDPR(double ratio) override;
    void updateTheme(int theme) override;
    void load(QHBoxLayout* controlBar) override;
    void onPostLoaded() override;
    void initCtrlbar(QBoxLayout* controlBar) override;
    void initActions() override;
    void focusView() override;
    void appendContextMenu(QMenu* menu) override;
    bool isSearchable() override { return true; }
    void search(const QString& text, bool caseSensitive) override;
    void findNext(bool caseSensitive) override;
    void findPrev(bool caseSensitive) override;
    void endSearch() override;

    // Starts formatting, or shows the formatted page when it exists already.
    void formatCode();
    // The viewport of the page the stack shows; null when that page is no featured panel.
    FeaturedViewport* currentViewport() const;

    TextViewPanel4Feature* sourcePanel() const { return m_sourcePanel; }
    TextViewPanel4Feature* formatPanel() const { return m_formatPanel; }
    QStackedWidget* pageStack() const { return m_pageStack; }
    SmallProgressWgt* progressWgt() const { return m_progressWgt; }
    QToolButton* positionButton() const { return m_positionButton; }
    QToolButton* formatButton() const { return m_formatButton; }
    QToolButton* markdownButton() const { return m_markdownButton; }
    QToolButton* htmlButton() const { return m_htmlButton; }
    QToolButton* imageButton() const { return m_imageButton; }
    bool isFormatting() const { return m_formatting; }
    const FeaturedSearch& searchState() const { return *m_search; }

private:
    void setupPanel();
    void addPanel(TextViewPanel4Feature* panel);
    void onReady(bool ready);
    // Reads the source panel's text into the editor, once: when the host has shown the view, or at its post-load
    // event, whichever comes first.
    void startReading();
    void onPanelFullyLoaded();
    void updatePositionText();
    void onLocate();
    void onWordWrapToggled(bool checked);
    void onFormatToggled(bool checked);
    void applyFormatResult(const QSharedPointer<FormatResult>& result);

    // The control-bar widgets live in the host's bar, which may go before the view does.
    QPointer<SmallProgressWgt> m_progressWgt;
    QPointer<QToolButton> m_positionButton;
    QPointer<QToolButton> m_formatButton;
    QPointer<QToolButton> m_markdownButton;
    QPointer<QToolButton> m_htmlButton;
    QPointer<QToolButton> m_imageButton;
    TextViewPanel4Feature* m_sourcePanel = nullptr;
    TextViewPanel4Feature* m_formatPanel = nullptr;
    bool m_formatting = false;
    bool m_waitCursorSet = false;
    bool m_readingStarted = false;
    std::unique_ptr<FeaturedSearch> m_search;
    QStackedWidget* m_pageStack = nullptr;
};
