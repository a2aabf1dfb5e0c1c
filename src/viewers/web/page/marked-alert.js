// GitHub alerts: a block quote whose first line is [!NOTE], [!TIP], [!IMPORTANT], [!WARNING] or [!CAUTION].
(function () {
  'use strict';
  const icons = {
    note: 'i', tip: '\u2731', important: '!', warning: '\u26a0', caution: '\u2716',
  };
  const titles = { note: 'Note', tip: 'Tip', important: 'Important', warning: 'Warning', caution: 'Caution' };
  const rule = /^ {0,3}> ?\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\][ \t]*([^\n]*)(?:\n|$)((?: {0,3}>[^\n]*(?:\n|$))*)/i;
  window.markedAlerts = {
    extensions: [{
      name: 'githubAlert',
      level: 'block',
      // No start(): an alert is a block quote, which ends the paragraph before it anyway; a start() would search
      // the rest of the file at every block.
      tokenizer(src) {
        const m = rule.exec(src);
        if (!m) return undefined;
        const kind = m[1].toLowerCase();
        const body = (m[2] ? m[2] + '\n' : '') + m[3].replace(/^ {0,3}> ?/gm, '');
        return { type: 'githubAlert', raw: m[0], kind, tokens: this.lexer.blockTokens(body, []) };
      },
      renderer(token) {
        return '<div class="markdown-alert markdown-alert-' + token.kind + '"><p class="markdown-alert-title">' +
          '<span class="markdown-alert-icon">' + icons[token.kind] + '</span>' + titles[token.kind] + '</p>' +
          this.parser.parse(token.tokens) + '</div>\n';
      },
    }],
  };
})();
