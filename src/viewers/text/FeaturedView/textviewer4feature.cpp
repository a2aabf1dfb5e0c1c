/*
 * Shows a text file with syntax support on a stack of pages: the source page, and a second page
 * with pretty-printed JSON or XML once formatting is asked for. load() builds the source page,
 * then the control bar, and starts parsing; the panel answers with a ready signal, which starts
 * the reading, and later with a fully loaded signal, which unlocks the position button and
 * formatting. The caret position, copy, focus and search work on the page in front, looked up
 * through currentViewport(). Formatting runs on a worker and comes back through
 * applyFormatResult(). Flags keep reading from starting twice, format runs from overlapping, and
 * the wait cursor balanced.
 */
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/textlog.h"

#include "framework/viewercontext.h"
#include "framework/viewerselector.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/smallprogresswgt.h"
#include "viewers/picture/picturesuffixes.h"
#include "viewers/text/FeaturedView/featuredsearch.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/formattask.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewlimits.h"
#include "viewers/web/websuffixes.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QTextOption::WrapMode wrapModeFor(bool wrap)
{
    // Between words where there is room, inside a word only when it is wider than the view.
    return wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
}

// Null when there is no page, when the page is another kind of widget, or when its viewport is of
// another type: qobject_cast passes null through, so callers need a single check.
FeaturedViewport* viewportOf(QWidget* page)
{
    auto* panel = qobject_cast<TextViewPanel4Feature*>(page);
    return panel ? qobject_cast<FeaturedViewport*>(panel->viewport()) : nullptr;
}

} // namespace

// The search gets callbacks instead of pointers, because neither the pages nor the control bar
// exist yet and the page in front changes later. The stack starts without a parent; setupPanel()
// puts it into the layout.
TextViewer4Feature::TextViewer4Feature(ViewerContext* context)
    : TextViewerBase(context), m_search(std::make_unique<FeaturedSearch>(
                                   this, [this] { return currentViewport(); }, [this] { return findBar(); })),
      m_pageStack(new QStackedWidget(nullptr))
{
    qCDebug(lcText) << "[text]"
                    << "[code.featured]" << this;
}

TextViewer4Feature::~TextViewer4Feature()
{
    // Override cursors form an application-wide stack. A view destroyed during a format run never
    // gets to applyFormatResult(), so the cursor pushed by formatCode() is popped here; otherwise
    // the whole application would keep the wait cursor.
    if (m_waitCursorSet)
        QApplication::restoreOverrideCursor();
    qCDebug(lcText) << "[text]"
                    << "[code.featured]"
                    << "~" << this;
    // The pages report caret moves and page switches to this view; it is past answering them.
    disconnect(m_pageStack, nullptr, this, nullptr);
    for (TextViewPanelBase* panel : panels())
        if (QWidget* text = panel->viewport())
            disconnect(text, nullptr, this, nullptr);
    // The pages go while the members they may refer to still exist. With the pointer nulled,
    // currentViewport() returns null, so the search can't reach a deleted page while it is being
    // torn down.
    delete m_pageStack;
    m_pageStack = nullptr;
    m_search.reset();
}

// ---- loading

void TextViewer4Feature::load(QHBoxLayout* controlBar)
{
    // The order matters: initActions(), run from initCtrlbar(), reads the wrap mode of the source
    // viewport, so the panel has to exist first. Scaling and theme come after the control bar
    // because they act on the widgets it creates.
    setupPanel();
    initCtrlbar(controlBar);
    updateDPR(viewer() ? viewer()->devicePixelRatio() : 1.0);
    updateTheme(viewer() ? viewer()->theme() : 0);
    m_pageStack->setCurrentWidget(m_sourcePanel);
    // A start that fails at once is reported with the same state, 2, that onReady(false) sends.
    if (!m_sourcePanel->startParsing(viewer() ? viewer()->path() : QString()))
        emit sigCmd(VCT_StateChange, 2);
}

void TextViewer4Feature::setupPanel()
{
    contentLayout()->addWidget(m_pageStack);
    m_sourcePanel = new TextViewPanel4Feature(this);
    addPanel(m_sourcePanel);
    connect(m_sourcePanel, &TextViewPanelBase::sigReady2Show, this, &TextViewer4Feature::onReady);
    connect(m_sourcePanel, &TextViewPanel4Feature::sigFullyLoaded, this, &TextViewer4Feature::onPanelFullyLoaded);
    connect(m_sourcePanel, &TextViewPanel4Feature::sigLoadProgress, this, [this](int percent) {
        if (m_progressWgt)
            m_progressWgt->setValue(percent);
    });
    // Connected after the source panel is added, since the first page put into an empty stack
    // becomes current and would fire this at once. From here on, each page switch refreshes what
    // depends on the page in front.
    connect(m_pageStack, &QStackedWidget::currentChanged, this, [this] {
        updatePositionText();
        m_search->refreshSearch();
    });
}

// Gives the source page and the formatted page the same setup. Word wrap counts as on when the
// setting was never stored.
void TextViewer4Feature::addPanel(TextViewPanel4Feature* panel)
{
    m_pageStack->addWidget(panel);
    initViewerCommonProperty(panel, glim_text::kFeaturedLineLimit);
    if (auto* viewport = qobject_cast<FeaturedViewport*>(panel->viewport())) {
        const QVariant wrap = setting(QStringLiteral("Text/wrap"));
        viewport->setWordWrap(wrapModeFor(wrap.isValid() ? wrap.toBool() : true));
        connect(viewport, &QPlainTextEdit::cursorPositionChanged, this, &TextViewer4Feature::updatePositionText);
    }
}

void TextViewer4Feature::onReady(bool ready)
{
    if (ready)
        statusLabel()->setText(m_sourcePanel->charset());
    // Slots connected to sigCmd may delete this view during the emit. The guard turns null in that
    // case, and it is tested after each emit before any member is touched again.
    QPointer<TextViewer4Feature> guard(this);
    // The reason goes first: the host may replace this view as soon as it hears of the failure.
    if (!ready && !m_sourcePanel->failureReason().isEmpty()) {
        emit sigCmd(VCT_ShowToastMsg, m_sourcePanel->failureReason());
        if (!guard)
            return;
    }
    emit sigCmd(VCT_StateChange, ready ? 1 : 2);
    // The host has placed and shown the view in answer; the first step of text goes in now, so the first frame
    // paints text instead of an empty page followed by a second frame after the post-load event.
    if (ready && guard) {
        startReading();
        // The window's paint was queued when the host released it, ahead of the layouts that the text's arrival asks
        // for (the minimap's width, the status line): applied first, the first frame is the settled one.
        if (guard)
            TextViewPanel4Feature::activateLayouts(window());
    }
}

// When onReady() has already started the reading, this does nothing; it matters only if the
// reading has not begun by then.
void TextViewer4Feature::onPostLoaded()
{
    qCDebug(lcText) << "[text]"
                    << "[code.featured]"
                    << "onPostLoaded startReading";
    startReading();
}

void TextViewer4Feature::startReading()
{
    if (!m_sourcePanel || m_readingStarted)
        return;
    // Set before the call, so that a nested call arriving from within readingFile() returns early
    // instead of starting a second read.
    m_readingStarted = true;
    m_sourcePanel->readingFile();
}

void TextViewer4Feature::onPanelFullyLoaded()
{
    if (m_progressWgt)
        m_progressWgt->setValue(100);
    statusLabel()->setText(m_sourcePanel->charset());
    updateStatusLabel(int(m_sourcePanel->lineEnding()));
    if (m_positionButton) {
        // Has to come before updatePositionText(), which blanks the text as long as the button is
        // disabled.
        m_positionButton->setEnabled(true);
        m_positionButton->show();
    }
    updatePositionText();

    const QLocale locale = QLocale::system();
    QList<std::pair<QString, QString>> rows;
    rows.append({textViewerTr("Character count"), locale.toString(m_sourcePanel->charCount())});
    rows.append({textViewerTr("Line count"), locale.toString(m_sourcePanel->lineCount())});
    emit sigCmd(VCT_AppendProperty, QVariant::fromValue(rows));

    // A cut line does not stop formatting: the formatter then reads the whole file itself.
    if (m_formatButton)
        if (QAction* format = action(FormatCode))
            format->setEnabled(true);
    m_search->refreshSearch();
}

// ---- control bar and actions

void TextViewer4Feature::initCtrlbar(QBoxLayout* controlBar)
{
    if (!controlBar) {
        // Without a host bar the widgets still need a home: a hidden row owned by the view.
        auto* holder = new QWidget(this);
        holder->hide();
        controlBar = new QHBoxLayout(holder);
    }
    // Actions come before buttons: the loop below looks each action up by its id and makes a
    // button just for those that were registered.
    initActions();
    TextViewerBase::initCtrlbar(controlBar);

    // The buttons of the registered actions, each a glyph of the icon font with the action's text as tooltip.
    struct ButtonSpec {
        int id;
        char16_t glyph;
        // Points at the view's own member, so the loop can store the new button there. For a
        // suffix without the action the member stays null, which is why later code tests these
        // pointers.
        QPointer<QToolButton>* member;
    };
    // The order here is the order of the buttons in the bar. A JSON file, for example, gets the
    // format button and none of the three render buttons.
    const ButtonSpec buttons[] = {{FormatCode, 0xE92F, &m_formatButton},
                                  {RenderMarkdown, 0xE926, &m_markdownButton},
                                  {RenderHtml, 0xE925, &m_htmlButton},
                                  {RenderImage, 0xE902, &m_imageButton}};
    for (const ButtonSpec& b : buttons) {
        QAction* a = action(b.id);
        if (!a)
            continue;
        *b.member = actionRegistry().createButton(b.id, QString(QChar(b.glyph)), a->text());
        controlBar->addWidget(*b.member);
    }

    m_positionButton = new QToolButton();
    m_positionButton->setAutoRaise(true);
    m_positionButton->setFocusPolicy(Qt::NoFocus);
    // The enabled state also tells the rest of the class that loading is complete:
    // updatePositionText(), the locate action and the context menu all test it.
    // onPanelFullyLoaded() turns it on.
    m_positionButton->setEnabled(false);
    m_positionButton->hide();
    connect(m_positionButton, &QToolButton::clicked, this, &TextViewer4Feature::onLocate);

    m_progressWgt = new SmallProgressWgt();
    QHBoxLayout* row = addCtrlbarRow(controlBar);
    row->addWidget(m_positionButton);
    row->addWidget(lineEndingLabel());
    row->addWidget(statusLabel());
    row->addWidget(m_progressWgt);
}

void TextViewer4Feature::initActions()
{
    TextViewerBase::initActions();
    auto shortcut = [](const char* key) { return setting(QLatin1String(key)).toString(); };
    ViewerActionRegistry<int>& registry = actionRegistry();
    const QString suffix = viewer() ? viewer()->suffix() : QString();

    if (glim_text::isJsonSuffix(suffix) || glim_text::isXmlSuffix(suffix)) {
        QAction* format =
            registry.addAction(FormatCode, shortcut("Keyboard/text_format"), textViewerTr("Format Code"), true);
        // Formatting needs the complete text, so the action stays disabled until
        // onPanelFullyLoaded(). It is disabled again while a run is under way.
        format->setEnabled(false);
    }
    // A render switch is offered only when the viewer it switches to is there.
    const bool htmlOn = ViewerSelector::isViewerAvailable(QStringLiteral("HTML"));
    if (glim_web::isMarkdownSuffix(suffix)) {
        if (htmlOn)
            registry.addAction(RenderMarkdown, shortcut("Keyboard/text_render"), textViewerTr("Render Markdown"),
                               false);
    } else if (glim_web::isHtmlSuffix(suffix) && !glim_image::isSvgSuffix(suffix) && htmlOn) {
        // The web list holds "svg" too, but an SVG file renders as a picture (below), not as a page.
        registry.addAction(RenderHtml, shortcut("Keyboard/text_render"), textViewerTr("Render HTML"), false);
    }
    if (glim_image::isSvgSuffix(suffix) && ViewerSelector::isViewerAvailable(QStringLiteral("Image")))
        registry.addAction(RenderImage, shortcut("Keyboard/text_render"), textViewerTr("Render Image"), false);
    QAction* wrap = registry.addAction(WordWrap, shortcut("Keyboard/text_wrap"), textViewerTr("Word Wrap"), true);
    FeaturedViewport* source = m_sourcePanel ? qobject_cast<FeaturedViewport*>(m_sourcePanel->viewport()) : nullptr;
    // The check mark mirrors the mode addPanel() gave the source viewport. Setting it from code
    // does not emit triggered(), the signal connected below, so the setting is not written back.
    wrap->setChecked(source && source->wordWrapMode() != QTextOption::NoWrap);
    QAction* locate =
        registry.addAction(LocateCursor, shortcut("Keyboard/text_locate"), textViewerTr("Locate Cursor"), false);

    if (QAction* format = action(FormatCode))
        connect(format, &QAction::triggered, this, &TextViewer4Feature::onFormatToggled);
    // Pairs each render action with the viewer type the host is asked to load; Markdown and HTML
    // share one. Ids that were not registered for this suffix are skipped in the loop.
    const std::pair<int, const char*> renders[] = {
        {RenderMarkdown, "HTML"}, {RenderHtml, "HTML"}, {RenderImage, "Image"}};
    for (const auto& [id, type] : renders)
        if (QAction* a = action(id))
            connect(a, &QAction::triggered, this,
                    [this, type = QString::fromLatin1(type)] { emit sigCmd(VCT_LoadViewerWithNewType, type); });
    connect(wrap, &QAction::triggered, this, &TextViewer4Feature::onWordWrapToggled);
    // The shortcut goes through the button's clicked signal and thus ends in onLocate(), just like
    // a click. The enabled check is needed because emitting the signal by hand would work on a
    // disabled button too.
    connect(locate, &QAction::triggered, this, [this] {
        if (m_positionButton && m_positionButton->isEnabled())
            emit m_positionButton->clicked();
    });
}

// Called for caret moves, page switches and the end of loading. The setup can trigger it before
// the button exists, hence the null check.
void TextViewer4Feature::updatePositionText()
{
    if (!m_positionButton)
        return;
    if (!m_positionButton->isEnabled()) {
        if (!m_positionButton->text().isEmpty())
            m_positionButton->setText(QString());
        return;
    }
    FeaturedViewport* viewport = currentViewport();
    if (!viewport)
        return;
    const QTextCursor cursor = viewport->textCursor();
    m_positionButton->setText(QStringLiteral("%1 %2, %3 %4")
                                  .arg(textViewerTr("Ln"))
                                  .arg(cursor.blockNumber() + 1)
                                  .arg(textViewerTr("Col"))
                                  .arg(cursor.positionInBlock() + 1));
}

void TextViewer4Feature::onLocate()
{
    if (!m_positionButton || m_positionButton->text().isEmpty())
        return;
    if (FeaturedViewport* viewport = currentViewport()) {
        // Two steps, because centerCursor() only centres vertically; ensureCursorVisible() also
        // scrolls sideways to a caret far along an unwrapped line.
        viewport->ensureCursorVisible();
        viewport->centerCursor();
    }
}

void TextViewer4Feature::onWordWrapToggled(bool checked)
{
    if (!m_sourcePanel || m_sourcePanel->isLoading())
        return;
    const QTextOption::WrapMode mode = wrapModeFor(checked);
    if (auto* source = qobject_cast<FeaturedViewport*>(m_sourcePanel->viewport()))
        source->setWordWrap(mode);
    // The formatted page exists only after the first format run. Both pages are kept in the same
    // mode, so switching between them doesn't change the wrapping.
    if (m_formatPanel)
        if (auto* formatted = qobject_cast<FeaturedViewport*>(m_formatPanel->viewport()))
            formatted->setWordWrap(mode);
    // Only the main window changes the stored preference; elsewhere the toggle holds for this view
    // alone.
    if (isMainWnd())
        storeSetting(QStringLiteral("Text/wrap"), checked);
}

FeaturedViewport* TextViewer4Feature::currentViewport() const
{
    return m_pageStack ? viewportOf(m_pageStack->currentWidget()) : nullptr;
}

// ---- view operations

QSize TextViewer4Feature::getPreferredSize()
{
    const QString path = viewer() ? viewer()->path() : QString();
    // The width is counted in columns of the letter M. A file with a known syntax, the minimap at
    // its default scale and line numbers shown gets 90 + 15 + 5 = 110 columns; an unrecognised
    // file with both turned off gets 60.
    int columns = glim_text::definitionNameForFile(path) != QLatin1String("none") ? 90 : 60;
    const QVariant minimap = setting(QStringLiteral("Text/show_minimap"));
    if (!minimap.isValid() || minimap.toBool()) {
        const QVariant stored = setting(QStringLiteral("Text/minimap_scale"));
        // The scale is held between 0.5 and 2.0, so the minimap adds from 7 columns (7.5 cut down)
        // to 30.
        const double scale = qBound(0.5, stored.isValid() ? stored.toDouble() : 1.0, 2.0);
        columns += int(15 * scale);
    }
    const QVariant lineNum = setting(QStringLiteral("Text/line_num"));
    if (!lineNum.isValid() || lineNum.toBool())
        columns += 5;
    if (!m_sourcePanel)
        return {};
    auto* source = qobject_cast<FeaturedViewport*>(m_sourcePanel->viewport());
    const QFontMetricsF fm(source->fontMetrics());
    const double width = fm.horizontalAdvance(QString(columns, QLatin1Char('M')));
    const double lineHeight = fm.height();
    const qint64 lines = m_sourcePanel->lineCount();
    if (source->wordWrapMode() != QTextOption::NoWrap && lineHeight > 0) {
        // How many lines fit into the greatest height the host allows. Only a document with fewer
        // lines than that needs the estimate below; a longer one fills the height even without
        // wrapping.
        const qint64 visible = qint64(viewerContextSizeMax(viewer()).height() / lineHeight);
        if (visible > lines) {
            qint64 rows = 4;
            // Estimates the wrapped rows of each line, on top of four spare ones. length()
            // includes the block separator: at 110 columns a line of 250 characters gives 251 /
            // 110 + 1 = 3 rows, and an empty line gives 1 / 110 + 1 = 1.
            for (QTextBlock b = source->document()->firstBlock(); b.isValid() && b.blockNumber() < visible;
                 b = b.next())
                rows += b.length() / columns + 1;
            return QSizeF(width, double(rows) * lineHeight).toSize();
        }
    }
    // Reached without wrapping, with a font height of zero, or when the lines alone fill the
    // height: one row per line plus four spare.
    return QSizeF(width, double(lines + 4) * lineHeight).toSize();
}

// Copies from the page in front, source or formatted; without a selection no copy is requested.
void TextViewer4Feature::onCopyTriggered()
{
    FeaturedViewport* viewport = currentViewport();
    if (viewport && !viewport->textCursor().selectedText().isEmpty())
        viewport->copy();
}

void TextViewer4Feature::updateDPR(double ratio)
{
    TextViewerBase::updateDPR(ratio);
    // Sizes are scaled by hand from the ratio the base class holds. At 1.5 the icon buttons become
    // 45 pixels square with 33-pixel glyphs, and the position text is 21 pixels high. The lower
    // bound of 1 is there because a font's pixel size must be above zero.
    const double d = dpr();
    if (m_progressWgt)
        m_progressWgt->updateDPR(d);
    const int s = int(30 * d);
    if (m_positionButton) {
        QFont f = QApplication::font();
        f.setPixelSize(std::max(1, int(14 * d)));
        m_positionButton->setFont(f);
        m_positionButton->setFixedHeight(s);
    }
    for (QToolButton* b : {m_formatButton.data(), m_imageButton.data(), m_htmlButton.data(), m_markdownButton.data()}) {
        if (!b)
            continue;
        b->setFixedSize(s, s);
        b->setFont(app_theme::iconFont(std::max(1, int(22 * d))));
    }
}

void TextViewer4Feature::updateTheme(int theme)
{
    TextViewerBase::updateTheme(theme);
    // Theme 1 is the dark one; any other value gives the light look.
    if (m_progressWgt)
        m_progressWgt->setDark(theme == 1);
}

void TextViewer4Feature::focusView()
{
    if (FeaturedViewport* viewport = currentViewport())
        viewport->setFocus();
}

void TextViewer4Feature::appendContextMenu(QMenu* menu)
{
    if (!menu)
        return;
    QAction* format = action(FormatCode);
    if (format && m_formatButton && !m_formatButton->isHidden())
        menu->addAction(format);
    for (int id : {int(RenderMarkdown), int(RenderHtml), int(RenderImage)}) {
        QAction* registered = action(id);
        if (!registered)
            continue;
        // The menu gets an item of its own instead of the registered action. Its click triggers
        // that action from the event loop 200 ms later, after the menu's signal handling has
        // returned, since the action may make the host replace this view. With the action as the
        // timer's context, nothing fires if it is destroyed in the meantime.
        QAction* item = menu->addAction(registered->text());
        connect(item, &QAction::triggered, registered,
                [registered] { QTimer::singleShot(200, registered, [registered] { registered->trigger(); }); });
    }
    QAction* locate = action(LocateCursor);
    if (locate && m_positionButton && m_positionButton->isEnabled())
        menu->addAction(locate);
    auto* source = m_sourcePanel ? qobject_cast<FeaturedViewport*>(m_sourcePanel->viewport()) : nullptr;
    if (QAction* wrap = action(WordWrap); wrap && source && !m_sourcePanel->isLoading()) {
        // Read anew from the viewport, because the action's check mark can flip during loading
        // while onWordWrapToggled() leaves the wrap mode as it was.
        wrap->setChecked(source->wordWrapMode() != QTextOption::NoWrap);
        menu->addAction(wrap);
    }
}

// ---- formatting

void TextViewer4Feature::onFormatToggled(bool checked)
{
    // Unchecking only brings the source page back to the front; the formatted page is kept for the
    // next check.
    if (checked)
        formatCode();
    else
        m_pageStack->setCurrentWidget(m_sourcePanel);
}

void TextViewer4Feature::formatCode()
{
    if (m_formatting || !m_sourcePanel)
        return;
    // The document is formatted once per view. Later toggles show the page as it stands, including
    // one that holds a failure message.
    if (m_formatPanel) {
        m_pageStack->setCurrentWidget(m_formatPanel);
        return;
    }
    qCDebug(lcText) << "+++++++++++++++++++++++"
                    << "format code" << (viewer() ? viewer()->devicePixelRatio() : 1.0);
    m_formatPanel = new TextViewPanel4Feature(m_pageStack);
    m_formatPanel->setLineOffsets(m_sourcePanel->lineBreaker());
    // Adding the page doesn't bring it to the front, as the stack already has a current one. The
    // source stays visible until applyFormatResult() switches over.
    addPanel(m_formatPanel);
    if (viewer())
        qobject_cast<FeaturedViewport*>(m_formatPanel->viewport())->setSyntaxForFile(viewer()->path());

    // The flag and the disabled action both bar a second run before the worker starts;
    // applyFormatResult() lifts them.
    m_formatting = true;
    if (QAction* format = action(FormatCode))
        format->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Records that one restoreOverrideCursor() is owed. Either applyFormatResult() or the
    // destructor settles it, never both.
    m_waitCursorSet = true;

    // The action is registered for JSON and XML suffixes only, so anything that is not JSON is
    // formatted as XML.
    const bool isJson = glim_text::isJsonSuffix(viewer() ? viewer()->suffix() : QString());
    // Capturing the bare pointer works because this view is passed as the owner: the callback is
    // tied to it and is not called once the view is gone.
    auto done = [this](QSharedPointer<FormatResult> result) { applyFormatResult(result); };
    if (m_sourcePanel->hasTruncatedLines() && viewer()) {
        // The page shows a shortened line: the whole file is read and formatted on the worker.
        qCDebug(lcText) << "[text]"
                        << "[code.featured]"
                        << "[fmt] from the file, a line is cut";
        glim_text::startFormatFileTask(viewer()->path(), m_sourcePanel->charset().toLatin1(), isJson, this, done);
        return;
    }
    // The editor may be read only on the user-interface thread, so its text is taken here and the
    // worker gets the bytes.
    const QByteArray input = glim_text::formatInput(qobject_cast<FeaturedViewport*>(m_sourcePanel->viewport()));
    glim_text::startFormatTask(input, isJson, this, done);
}

void TextViewer4Feature::applyFormatResult(const QSharedPointer<FormatResult>& result)
{
    // Clears the flag in the same step, so the destructor won't pop the cursor a second time.
    if (std::exchange(m_waitCursorSet, false))
        QApplication::restoreOverrideCursor();
    m_formatting = false;
    // Done before the early return, so that the action becomes usable again even when there is no
    // result to show.
    if (QAction* format = action(FormatCode))
        format->setEnabled(true);
    if (!result || !m_formatPanel)
        return;
    if (result->ok) {
        m_formatPanel->resetText(QString::fromUtf8(result->text));
        qCDebug(lcText) << "[text]"
                        << "[code.featured]"
                        << "[fmt] set new text";
    } else {
        // On failure the formatted page shows the reason and position, while the caret of the
        // source editor moves to the start of the faulty line, where the user finds it after
        // switching back.
        auto* source = qobject_cast<FeaturedViewport*>(m_sourcePanel->viewport());
        m_formatPanel->resetText(glim_text::applyFormatFailure(*result, source));
    }
    // Hits found earlier don't belong to the text just put into the page, so they are dropped
    // before the page is shown.
    m_search->resetHits();
    m_formatPanel->scrollToTop();
    // The switch comes last: it runs updatePositionText() and refreshSearch() through the stack's
    // signal, and these have to see the new text instead of an empty page.
    m_pageStack->setCurrentWidget(m_formatPanel);
}

// ---- search

void TextViewer4Feature::search(const QString& text, bool caseSensitive)
{
    // The search object gets its viewport through the callback from the constructor, so no page is
    // passed along here or in the calls below.
    m_search->search(text, caseSensitive);
}

void TextViewer4Feature::findNext(bool caseSensitive)
{
    m_search->findNext(caseSensitive);
}

void TextViewer4Feature::findPrev(bool caseSensitive)
{
    m_search->findPrev(caseSensitive);
}

void TextViewer4Feature::endSearch()
{
    m_search->clearSearch();
}
