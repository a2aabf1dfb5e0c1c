// Table of contents, scroll spy and copy buttons of the Markdown page, and its "content" channel object.
(function () {
  'use strict';
  let visible = false;
  let expanded = true;
  let bridge = null;
  let hideTimer = null;
  let spyStarted = false;
  let headings = [];
  let activeIndex = -1;

  const $ = (id) => document.getElementById(id);

  function escapeHtml(s) {
    return s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
  }

  function buildList() {
    headings = Array.from(document.querySelectorAll('#markdown-body h1, #markdown-body h2, #markdown-body h3, ' +
                                                   '#markdown-body h4, #markdown-body h5, #markdown-body h6'));
    const root = { level: 0, children: [] };
    const stack = [root];
    headings.forEach((h, i) => {
      h.id = 'toc-heading-' + i;
      const node = { level: Number(h.tagName.substring(1)), id: h.id, text: h.textContent, children: [] };
      while (stack.length > 1 && stack[stack.length - 1].level >= node.level) stack.pop();
      stack[stack.length - 1].children.push(node);
      stack.push(node);
    });
    const render = (nodes) => nodes.length === 0 ? '' :
      '<ul>' + nodes.map((n) => '<li><a href="#' + n.id + '" data-target="' + n.id + '">' + escapeHtml(n.text) +
                                  '</a>' + render(n.children) + '</li>').join('') + '</ul>';
    $('toc-content').innerHTML = render(root.children);
  }

  function attachEvents() {
    $('toc-content').addEventListener('click', (e) => {
      const a = e.target.closest('a[data-target]');
      if (!a) return;
      e.preventDefault();
      const h = document.getElementById(a.dataset.target);
      if (h) h.scrollIntoView({ behavior: 'smooth', block: 'start' });
    });
  }

  function spy() {
    if (!headings.length) return;
    const y = window.scrollY;
    let idx = 0;
    for (let i = 0; i < headings.length; ++i) {
      if (headings[i].getBoundingClientRect().top + y - 120 <= y) idx = i; else break;
    }
    if (idx === activeIndex) return;
    activeIndex = idx;
    const links = $('toc-content').querySelectorAll('a[data-target]');
    let activeLink = null;
    links.forEach((l) => {
      const on = l.dataset.target === headings[idx].id;
      l.classList.toggle('active', on);
      if (on) activeLink = l;
    });
    const panel = $('toc-container');
    if (activeLink && panel) {
      const off = activeLink.offsetTop;
      if (off < panel.scrollTop || off > panel.scrollTop + panel.clientHeight - 50)
        panel.scrollTo({ top: off - panel.clientHeight / 2, behavior: 'smooth' });
    }
  }

  function applyExpanded() {
    $('toc-content').style.display = expanded ? '' : 'none';
    $('toc-title').classList.toggle('collapsed', !expanded);
  }

  function apply() {
    const panel = $('toc-container');
    if (!panel) return;
    document.documentElement.classList.toggle('glim-toc-open', visible);
    if (visible) {
      if (hideTimer) { clearTimeout(hideTimer); hideTimer = null; }
      panel.style.display = '';
      // Let the display change land before the transition starts.
      requestAnimationFrame(() => { if (visible) panel.classList.add('visible'); });
      if (!$('toc-content').hasChildNodes()) {
        buildList();
        if (!spyStarted) {
          spyStarted = true;
          attachEvents();
          window.addEventListener('scroll', spy, { passive: true });
          spy();
        }
      }
      applyExpanded();
    } else {
      panel.classList.remove('visible');
      if (hideTimer) clearTimeout(hideTimer);
      hideTimer = setTimeout(() => { hideTimer = null; if (!visible) panel.style.display = 'none'; }, 200);
    }
  }

  const copyIcon = '<svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><path fill="currentColor" d="M0 6.75C0 5.78.78 5 1.75 5h1.5a.75.75 0 0 1 0 1.5h-1.5a.25.25 0 0 0-.25.25v7.5c0 .14.11.25.25.25h7.5a.25.25 0 0 0 .25-.25v-1.5a.75.75 0 0 1 1.5 0v1.5A1.75 1.75 0 0 1 9.25 16h-7.5A1.75 1.75 0 0 1 0 14.25ZM5 1.75C5 .78 5.78 0 6.75 0h7.5C15.22 0 16 .78 16 1.75v7.5A1.75 1.75 0 0 1 14.25 11h-7.5A1.75 1.75 0 0 1 5 9.25Zm1.75-.25a.25.25 0 0 0-.25.25v7.5c0 .14.11.25.25.25h7.5a.25.25 0 0 0 .25-.25v-7.5a.25.25 0 0 0-.25-.25Z"/></svg>';
  const checkIcon = '<svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><path fill="currentColor" d="M13.78 4.22a.75.75 0 0 1 0 1.06l-7.25 7.25a.75.75 0 0 1-1.06 0L2.22 9.28a.75.75 0 0 1 1.06-1.06L6 10.94l6.72-6.72a.75.75 0 0 1 1.06 0Z"/></svg>';

  function addCodeCopyButton(pre, getText) {
    if (!pre || pre.querySelector(':scope > .copy-code-btn')) return;
    const btn = document.createElement('button');
    btn.className = 'copy-code-btn';
    btn.type = 'button';
    btn.title = 'Copy code';
    btn.setAttribute('aria-label', 'Copy code');
    btn.innerHTML = copyIcon;
    btn.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (!bridge) return;
      let text = getText ? getText() : null;
      if (text == null) {
        const code = pre.querySelector('code');
        if (code) text = code.textContent;
        else {
          const clone = pre.cloneNode(true);
          clone.querySelectorAll('.copy-code-btn').forEach((b) => b.remove());
          text = clone.textContent;
        }
      }
      bridge.copyToClipboard(text, (ok) => {
        if (!ok) return;
        btn.classList.add('copied');
        btn.innerHTML = checkIcon;
        setTimeout(() => { btn.classList.remove('copied'); btn.innerHTML = copyIcon; }, 1000);
      });
    });
    pre.appendChild(btn);
  }

  function start() {
    document.querySelectorAll('#markdown-body pre').forEach((pre) => {
      if (!pre.classList.contains('mermaid-block')) addCodeCopyButton(pre);
    });
    if (typeof window.initialTocVisible !== 'undefined') visible = !!window.initialTocVisible;
    if (typeof window.initialTocExpanded !== 'undefined') expanded = !!window.initialTocExpanded;
    const title = $('toc-title');
    if (title) {
      title.addEventListener('click', () => {
        expanded = !expanded;
        applyExpanded();
        if (bridge) bridge.updateTocState(visible, expanded);
      });
    }
    apply();
    // Only the top document talks to the viewer.
    if (window === window.top && typeof QWebChannel !== 'undefined' && window.qt && qt.webChannelTransport) {
      new QWebChannel(qt.webChannelTransport, (channel) => { bridge = channel.objects.content || null; });
    }
  }

  window.updateTocState = function (v, e) {
    visible = !!v;
    expanded = !!e;
    apply();
  };
  window.addCodeCopyButton = addCodeCopyButton;

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
