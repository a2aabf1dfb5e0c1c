// "~text~" becomes <sub> and "^text^" <sup>; the text may not begin or end with a space and is parsed inline.
// "~~" stays strikethrough.
(function () {
  'use strict';
  function make(name, mark, tag) {
    const m = mark === '^' ? '\\^' : mark;
    const rule = new RegExp('^' + m + '(?!' + m + ')(?=\\S)((?:\\\\.|[^' + m + '\\n])*?\\S)' + m + '(?!' + m + ')');
    return {
      name,
      level: 'inline',
      start(src) { const i = src.indexOf(mark); return i < 0 ? undefined : i; },
      tokenizer(src) {
        const r = rule.exec(src);
        if (!r) return undefined;
        return { type: name, raw: r[0], tokens: this.lexer.inlineTokens(r[1]) };
      },
      renderer(token) { return '<' + tag + '>' + this.parser.parseInline(token.tokens) + '</' + tag + '>'; },
    };
  }
  window.markedExtended = { subscript: make('subscript', '~', 'sub'), superscript: make('superscript', '^', 'sup') };
})();
