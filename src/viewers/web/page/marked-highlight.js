// "==text==" becomes <mark>text</mark>; the text may not begin or end with a space.
(function () {
  'use strict';
  const rule = /^==(?=\S)([\s\S]*?\S)==(?!=)/;
  window.markedHighlight = {
    extensions: [{
      name: 'highlightMark',
      level: 'inline',
      start(src) { const i = src.indexOf('=='); return i < 0 ? undefined : i; },
      tokenizer(src) {
        const m = rule.exec(src);
        if (!m) return undefined;
        return { type: 'highlightMark', raw: m[0], tokens: this.lexer.inlineTokens(m[1]) };
      },
      renderer(token) { return '<mark>' + this.parser.parseInline(token.tokens) + '</mark>'; },
    }],
  };
})();
