// Renders the page's Markdown: decode the raw block, convert with marked and its extensions, sanitise with
// DOMPurify, then draw diagrams after the load event. Nothing reaches the article unsanitised.
(function () {
  'use strict';

  // The page builder writes "<\" as "<\\", "</" as "<\/" and "<!" as "<\!" so the text cannot close or re-open
  // the script block; this reverses exactly that.
  function decodeRaw(text) {
    return text.replace(/<\\([\\\/!])/g, '<$1');
  }

  function showPlain(article, text, note) {
    article.textContent = '';
    if (note) {
      const box = document.createElement('div');
      box.className = 'glim-page-note';
      box.textContent = note;
      article.appendChild(box);
    }
    const pre = document.createElement('pre');
    pre.className = 'glim-raw-markdown';
    pre.textContent = text;
    article.appendChild(pre);
  }

  function windowsPathToFileUrl(href) {
    if (typeof href !== 'string' || !/^[A-Za-z]:[\\/]/.test(href)) return href;
    return 'file:///' + href.replace(/\\/g, '/');
  }

  // marked may scan what is left of a paragraph at each of its inline steps: a paragraph of thousands of unclosed
  // emphasis marks takes minutes, and the whole page waits. The characters offered to each step are counted, for
  // each run of inline text and for the page. Real pages stay under a million a run; a long paragraph of closed
  // marks can pass the bound and still convert in a fraction of a second, since most steps fail at their first
  // character. So the page goes to plain text only once a bound is passed and the conversion has also taken longer
  // than kSlowMs.
  const kRunScan = 1e7;
  const kPageScan = 1e8;
  const kSlowMs = 5000;
  class TooCostly extends Error {}

  function scanBound() {
    const runs = new WeakMap();
    const started = performance.now();
    let page = 0;
    return {
      name: 'glimScanBound',
      level: 'inline',
      tokenizer(src, tokens) {
        const run = (runs.get(tokens) || 0) + src.length;
        runs.set(tokens, run);
        page += src.length;
        if ((run > kRunScan || page > kPageScan) && performance.now() - started > kSlowMs)
          throw new TooCostly('inline scan bound');
        return undefined;
      },
    };
  }

  // Every token of the tree, children included: those of table cells, list items and any token with tokens.
  function eachToken(tokens, visit) {
    const lists = [tokens];
    while (lists.length) {
      for (const token of lists.pop()) {
        visit(token);
        if (token.type === 'table') {
          for (const cell of token.header) lists.push(cell.tokens);
          for (const row of token.rows) for (const cell of row) lists.push(cell.tokens);
        } else if (token.type === 'list') {
          lists.push(token.items);
        } else if (Array.isArray(token.tokens)) {
          lists.push(token.tokens);
        }
      }
    }
  }

  function configureMarked(baseUrl) {
    const m = window.marked;
    m.setOptions({ gfm: true, breaks: false });
    // Links and pictures get file URLs for Windows paths, then the file's folder as their base. marked's own
    // walkTokens gathers its callbacks' results by copying them again at every token, which is quadratic in the
    // page's tokens (a minute for 20,000 short paragraphs): the tokens are walked here, once.
    const resolveBase = window.markedBaseUrl && baseUrl ? window.markedBaseUrl.baseUrl(baseUrl).walkTokens : null;
    m.use({
      hooks: {
        processAllTokens(tokens) {
          eachToken(tokens, (token) => {
            if ((token.type !== 'image' && token.type !== 'link') || !token.href) return;
            token.href = windowsPathToFileUrl(token.href);
            if (resolveBase) resolveBase(token);
          });
          return tokens;
        },
      },
    });
    if (window.markedEmoji && window.emojiMap) {
      m.use(window.markedEmoji.markedEmoji({ emojis: window.emojiMap, renderer: (t) => t.emoji }));
    }
    if (window.markedKatex && window.katex) m.use(window.markedKatex({ nonStandard: true, throwOnError: false }));
    if (window.markedHighlight) m.use(window.markedHighlight);
    if (window.markedExtended) m.use({ extensions: [window.markedExtended.subscript, window.markedExtended.superscript] });
    if (window.markedAlerts) m.use(window.markedAlerts);
    // Last, so that it is asked first at every inline step (the last registered is tried first); it never matches.
    m.use({ extensions: [scanBound()] });
  }

  function sanitize(html) {
    // Markup only: no scripts, frames, forms or event handlers; diagrams are drawn later by mermaid itself.
    return window.DOMPurify.sanitize(html, {
      USE_PROFILES: { html: true, svg: true, mathMl: true },
      FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed', 'base', 'meta', 'link'],
      FORBID_ATTR: ['srcset', 'action', 'formaction'],
      ALLOW_DATA_ATTR: false,
      // DOMPurify's own list of schemes, and file: besides: the links and pictures beside the file come as file URLs
      // (the request interceptor keeps them to the file's folder).
      ALLOWED_URI_REGEXP: /^(?:(?:(?:f|ht)tps?|file|mailto|tel|callto|sms|cid|xmpp):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i,
    });
  }

  // mermaid is large; pages without diagrams never load it.
  function loadMermaid() {
    if (window.mermaid) return Promise.resolve(true);
    return new Promise((resolve) => {
      const s = document.createElement('script');
      s.src = 'qrc:/mermaid.min.js';
      s.onload = () => resolve(!!window.mermaid);
      s.onerror = () => resolve(false);
      document.head.appendChild(s);
    });
  }

  // Diagrams are drawn one after another, each shown as it comes. mermaid bounds one diagram (500 edges take it
  // seconds) but not a page of them: once the diagrams drawn have taken this long, the rest stay as their source.
  const kDiagramBudgetMs = 15000;

  async function renderDiagrams() {
    const blocks = Array.from(document.querySelectorAll('pre > code.language-mermaid'))
      .filter((code) => code.textContent.trim());
    if (!blocks.length || !(await loadMermaid())) return;
    if (document.fonts && document.fonts.ready) await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const dark = document.documentElement.getAttribute('data-darkmode') === 'dark';
    window.mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: dark ? 'dark' : 'default' });
    // Tests give a smaller budget.
    const budget = typeof window.glimDiagramBudgetMs === 'number' ? window.glimDiagramBudgetMs : kDiagramBudgetMs;
    let spent = 0;
    for (let i = 0; i < blocks.length; ++i) {
      const code = blocks[i];
      const source = code.textContent;
      const pre = code.parentElement;
      if (spent > budget) {
        const note = document.createElement('div');
        note.className = 'glim-page-note';
        const after = blocks.length - i - 1;
        note.textContent = 'The diagrams before this point took too long to draw: '
          + (after ? 'this one and the ' + after + ' after it are shown as text.' : 'this one is shown as text.');
        pre.before(note);
        window.glimDiagramsLeft = blocks.length - i;
        break;
      }
      const started = performance.now();
      const div = document.createElement('div');
      div.className = 'mermaid-block';
      div.dataset.source = source;
      pre.replaceWith(div);
      try {
        const { svg, bindFunctions } = await window.mermaid.render('mermaid-preview-' + Date.now() + '-' + i, source);
        div.innerHTML = svg;
        if (bindFunctions) bindFunctions(div);
        div.classList.add('loaded');
      } catch (e) {
        div.textContent = source;
        div.classList.add('error');
        console.error('Failed to render mermaid block', e);
        // mermaid leaves its error drawing at the end of the body.
        document.querySelectorAll('body > [id^="dmermaid-preview-"]').forEach((n) => n.remove());
      }
      if (window.addCodeCopyButton) window.addCodeCopyButton(div, () => source);
      spent += performance.now() - started;
      // The page draws what it has, and answers the user, between diagrams.
      await new Promise((r) => setTimeout(r, 0));
    }
  }

  // The first frame with content on screen, for the log (the load's end comes before the page is drawn).
  if (window.PerformanceObserver) {
    try {
      new PerformanceObserver((list, observer) => {
        if (!list.getEntriesByName('first-contentful-paint').length) return;
        observer.disconnect();
        console.info('first contentful paint');
      }).observe({ type: 'paint', buffered: true });
    } catch (e) {
      // No paint timing in this engine: nothing to report.
    }
  }

  window.glimRenderMarkdown = function (baseUrl) {
    const article = document.getElementById('markdown-body');
    const rawNode = document.getElementById('markdown-raw');
    const text = decodeRaw(rawNode ? rawNode.textContent : '');
    // The room beside an open table of contents is there from the first frame.
    if (window.initialTocVisible) document.documentElement.classList.add('glim-toc-open');
    window.glimMarkdownSource = text;
    if (!window.marked || !window.DOMPurify) {
      showPlain(article, text, 'Page libraries missing: the Markdown is shown as plain text.');
      window.glimRenderState = 'libraries-missing';
      return;
    }
    if (!text.trim()) {
      showPlain(article, '', 'This Markdown file is empty.');
      window.glimRenderState = 'rendered';
      return;
    }
    try {
      configureMarked(baseUrl);
      article.innerHTML = sanitize(window.marked.parse(text));
      window.glimRenderState = 'rendered';
    } catch (e) {
      if (e instanceof TooCostly) {
        console.warn('Markdown too costly to lay out');
        showPlain(article, text, 'This Markdown takes too long to lay out as a page: it is shown as plain text.');
        window.glimRenderState = 'too-costly';
      } else {
        console.error('Markdown rendering failed:', e);
        showPlain(article, text, '');
        window.glimRenderState = 'failed';
      }
    }
    const startDiagrams = () =>
      renderDiagrams()
        .catch((e) => console.error('Failed to render mermaid block', e))
        .then(() => { window.glimDiagramsDone = true; });
    if (document.readyState === 'complete') startDiagrams();
    else window.addEventListener('load', startDiagrams);
  };
})();
