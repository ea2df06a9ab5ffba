// Renders the README as the site's manual, one self-contained page beside
// the form (its pictures inlined, so that it opens from disk as well as
// from a web host): node manual.js README.md OUT.html.  markdown-it comes
// from web/node_modules, as the lockfile pins it.
'use strict';

const fs = require('fs');
const path = require('path');
const MarkdownIt = require('markdown-it');

// A heading's anchor as the README's own links spell it: lower case,
// punctuation dropped, blanks as dashes.
function slug(text) {
  return text.toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').trim().replace(/\s/g, '-');
}

function render(markdown, baseDir) {
  const md = new MarkdownIt({ html: false, linkify: false, typographer: false });
  const used = new Map();
  const toc = [];
  const headingOpen = md.renderer.rules.heading_open || ((tokens, i, options, env, self) => self.renderToken(tokens, i, options));
  md.renderer.rules.heading_open = (tokens, i, options, env, self) => {
    const text = tokens[i + 1].children.filter((t) => t.type === 'text' || t.type === 'code_inline').map((t) => t.content).join('');
    let id = slug(text);
    const seen = used.get(id) || 0;
    used.set(id, seen + 1);
    if (seen) id += `-${seen}`;
    tokens[i].attrSet('id', id);
    if (tokens[i].tag === 'h2') toc.push([id, text]);
    return headingOpen(tokens, i, options, env, self);
  };
  // Pictures inlined; links to files of the source tree, which the site
  // does not carry, kept as their text.
  const image = md.renderer.rules.image;
  md.renderer.rules.image = (tokens, i, options, env, self) => {
    const src = tokens[i].attrGet('src');
    const file = path.join(baseDir, src);
    if (!/^[a-z]+:/i.test(src) && fs.existsSync(file)) {
      const type = path.extname(file) === '.svg' ? 'image/svg+xml' : 'image/png';
      tokens[i].attrSet('src', `data:${type};base64,${fs.readFileSync(file).toString('base64')}`);
    }
    return image(tokens, i, options, env, self);
  };
  const linkOpen = md.renderer.rules.link_open || ((tokens, i, options, env, self) => self.renderToken(tokens, i, options));
  md.renderer.rules.link_open = (tokens, i, options, env, self) => {
    const href = tokens[i].attrGet('href') || '';
    if (!href.startsWith('#') && !/^[a-z]+:/i.test(href)) {
      tokens[i].tag = 'span';
      tokens[i].attrs = null;
      for (let k = i + 1; k < tokens.length; ++k) {
        if (tokens[k].type === 'link_close') {
          tokens[k].tag = 'span';
          break;
        }
      }
    }
    return linkOpen(tokens, i, options, env, self);
  };
  // Each table in a box of its own that scrolls sideways on a narrow
  // screen; a header cell left empty is a plain cell.
  let tables = 0;
  md.renderer.rules.table_open = () => `<div class="scroll" tabindex="0" role="region" aria-label="Table ${++tables} (scrolls sideways)"><table>\n`;
  md.renderer.rules.table_close = () => '</table></div>\n';
  const emptyHeader = (tokens, i) => tokens[i + 1] && tokens[i + 1].type === 'inline' && tokens[i + 1].content.trim() === '';
  md.renderer.rules.th_open = (tokens, i, options, env, self) => {
    if (emptyHeader(tokens, i)) {
      tokens[i].tag = 'td';
      tokens[i + 2].tag = 'td';
    }
    return self.renderToken(tokens, i, options);
  };
  // Code that scrolls sideways can be reached from the keyboard.
  const body = md.render(markdown).replace(/<pre>/g, '<pre tabindex="0">');
  return { body, toc };
}

const STYLE = `
:root { color-scheme: light dark; --ink: #1d232a; --paper: #fff; --muted: #5b6570; --rule: #d5dbe1; --link: #0b5cad; --code: #f3f5f7; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e4e8ec; --paper: #15191d; --muted: #a3adb7; --rule: #39424b; --link: #8cc4ff; --code: #20262c; }
}
body { margin: 0; background: var(--paper); color: var(--ink); font: 16px/1.55 system-ui, sans-serif; }
header, main { max-width: 52rem; margin: 0 auto; padding: 0 1rem; }
header { border-bottom: 1px solid var(--rule); padding-top: .75rem; padding-bottom: .75rem; }
a { color: var(--link); }
a:focus-visible { outline: 2px solid var(--link); outline-offset: 2px; }
nav ul { columns: 2 14rem; padding-left: 1.2rem; }
code, pre { font: 14px/1.45 ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; background: var(--code); }
code { padding: 0 .2em; border-radius: 3px; }
pre { padding: .6rem .8rem; overflow-x: auto; border-radius: 4px; }
pre code { padding: 0; }
img { max-width: 100%; height: auto; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; margin: .5rem 0; }
th, td { border: 1px solid var(--rule); padding: .25rem .5rem; text-align: left; vertical-align: top; }
.back { display: inline-block; min-height: 44px; line-height: 44px; }
`;

function page(markdown, baseDir) {
  const { body, toc } = render(markdown, baseDir);
  const items = toc.map(([id, text]) => `<li><a href="#${id}">${MarkdownIt().utils.escapeHtml(text)}</a></li>`).join('\n');
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>zorim: the manual</title>
<style>${STYLE}</style>
</head>
<body>
<header><a class="back" href="index.html">Back to the calculator</a></header>
<main>
<nav aria-label="Contents"><h2 id="contents">Contents</h2>
<ul>
${items}
</ul></nav>
${body}</main>
</body>
</html>
`;
}

if (require.main === module) {
  const [readme, out] = process.argv.slice(2);
  if (!readme || !out) {
    console.error('usage: node manual.js README.md OUT.html');
    process.exit(2);
  }
  fs.writeFileSync(out, page(fs.readFileSync(readme, 'utf8'), path.dirname(readme)));
}

module.exports = { page, slug };
