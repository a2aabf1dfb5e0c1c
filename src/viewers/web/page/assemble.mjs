// Copies the page libraries out of node_modules under the names the Markdown page loads, inlines KaTeX's fonts,
// builds the emoji map and the heti page, and writes the resource list for rcc.
// Usage: node assemble.mjs <node_modules> <page source dir> <output dir>
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [nm, srcDir, out] = process.argv.slice(2);
const files = [];

function put(name, data) {
  const target = path.join(out, name);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.writeFileSync(target, data);
  files.push(name);
}
const read = (p) => fs.readFileSync(path.join(nm, p));
const readText = (p) => fs.readFileSync(path.join(nm, p), 'utf8');

put('marked.min.js', read('marked/marked.min.js'));
put('marked-base-url.js', read('marked-base-url/lib/index.umd.js'));
put('marked-emoji.js', read('marked-emoji/lib/index.umd.js'));
put('marked-katex-extension.js', read('marked-katex-extension/lib/index.umd.js'));
put('katex.min.js', read('katex/dist/katex.min.js'));
put('mermaid.min.js', read('mermaid/dist/mermaid.min.js'));
put('purify.min.js', read('dompurify/dist/purify.min.js'));
put('css/md_github.css', read('github-markdown-css/github-markdown-light.css'));
put('css/md_night.css', read('github-markdown-css/github-markdown-dark.css'));

// KaTeX with its woff2 fonts inline, so a page file needs no font files next to it.
const fontDir = path.join(nm, 'katex/dist/fonts');
let katexCss = readText('katex/dist/katex.min.css');
katexCss = katexCss.replace(/src:([^;}]*)/g, (whole, list) => {
  const m = /url\(fonts\/([^)]+\.woff2)\)/.exec(list);
  if (!m) return whole;
  const data = fs.readFileSync(path.join(fontDir, m[1])).toString('base64');
  return `src:url(data:font/woff2;base64,${data}) format("woff2")`;
});
put('css/katex.css', katexCss);

// GitHub's short names mapped to their emoji.
const { gemoji } = await import(pathToFileURL(path.join(nm, 'gemoji/index.js')).href);
const map = {};
for (const g of gemoji) for (const n of g.names) map[n] = g.emoji;
put('emoji_map.js', `window.emojiMap = ${JSON.stringify(map)};\n`);

// The heti page: the standard template's contract with heti's stylesheet inline.
const hetiCss = readText('heti/umd/heti.min.css');
const hetiTemplate = fs.readFileSync(path.join(srcDir, 'md_preview_heti.html.in'), 'utf8');
put('md_preview_heti.html', hetiTemplate.split('/* __HETI_CSS__ */').join(hetiCss));

const qrc = ['<RCC>', '  <qresource prefix="/">'];
for (const f of files) qrc.push(`    <file alias="${f}">${f}</file>`);
qrc.push('  </qresource>', '</RCC>', '');
fs.writeFileSync(path.join(out, 'weblibs.qrc'), qrc.join('\n'));
console.log(`assembled ${files.length} page library files, ${Object.keys(map).length} emoji names`);
