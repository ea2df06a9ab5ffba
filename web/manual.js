// Renders the manual under docs/ as the site's manual, one self-contained
// page beside the form (its pictures inlined, so that it opens from disk as
// well as from a web host): node manual.js docs/manual.md OUT.html.  The
// manual's first page lists its chapters; the page holds that first page,
// then every chapter it lists, in its order, and a link from one chapter to
// another becomes a link within the page.  markdown-it comes from
// web/node_modules, as the lockfile pins it.
'use strict';

const fs = require('fs');
const path = require('path');
const MarkdownIt = require('markdown-it');

// A heading's anchor as the manual's own links spell it, as the code hosts
// make it: lower case, punctuation dropped, blanks as dashes.
function slug(text) {
  return text.toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').trim().replace(/\s/g, '-');
}

const isExternal = (href) => /^[a-z]+:/i.test(href);

// The first page and the chapters it links, in order of their first link.
function chapters(md, index) {
  const files = [index];
  const walk = (tokens) => {
    for (const t of tokens) {
      if (t.children) walk(t.children);
      if (t.type !== 'link_open') continue;
      const href = t.attrGet('href') || '';
      if (isExternal(href) || !href.split('#')[0].endsWith('.md')) continue;
      const file = path.resolve(path.dirname(index), href.split('#')[0]);
      if (!files.includes(file) && fs.existsSync(file)) files.push(file);
    }
  };
  walk(md.parse(fs.readFileSync(index, 'utf8'), {}));
  return files;
}

const headingText = (inline) => inline.children.filter((t) => t.type === 'text' || t.type === 'code_inline').map((t) => t.content).join('');

// Every chapter parsed, each heading given an id that is unique in the
// page: its own anchor where no chapter before took it, else the anchor
// after the chapter's name.  `ids` maps "file#anchor" (and "file", its
// first heading) to the id in the page.
function parse(md, files) {
  const taken = new Set(['contents']);
  const ids = new Map();
  const docs = files.map((file) => {
    const tokens = md.parse(fs.readFileSync(file, 'utf8'), {});
    const local = new Map();
    for (let i = 0; i < tokens.length; ++i) {
      if (tokens[i].type !== 'heading_open') continue;
      const text = headingText(tokens[i + 1]);
      // Within one chapter a repeated anchor is numbered, as the hosts do.
      let anchor = slug(text);
      const seen = local.get(anchor) || 0;
      local.set(anchor, seen + 1);
      if (seen) anchor += `-${seen}`;
      let id = anchor;
      for (let n = 1; taken.has(id); ++n) id = `${slug(path.basename(file, '.md'))}-${anchor}${n > 1 ? `-${n}` : ''}`;
      taken.add(id);
      tokens[i].attrSet('id', id);
      tokens[i].meta = { text };
      ids.set(`${file}#${anchor}`, id);
      if (!ids.has(file)) ids.set(file, id);
    }
    return { file, tokens };
  });
  return { docs, ids };
}

// Links between chapters point into the page; links to files of the source
// tree, which the site does not carry, are kept as their text; pictures
// are inlined.
function rewrite(tokens, file, ids) {
  const dir = path.dirname(file);
  for (const t of tokens) {
    if (!t.children) continue;
    for (let i = 0; i < t.children.length; ++i) {
      const c = t.children[i];
      if (c.type === 'image') {
        const src = c.attrGet('src');
        const picture = path.join(dir, src);
        if (!isExternal(src) && fs.existsSync(picture)) {
          const type = path.extname(picture) === '.svg' ? 'image/svg+xml' : 'image/png';
          c.attrSet('src', `data:${type};base64,${fs.readFileSync(picture).toString('base64')}`);
        }
      }
      if (c.type !== 'link_open') continue;
      const href = c.attrGet('href') || '';
      if (isExternal(href)) continue;
      const [target, anchor] = href.split('#');
      const key = target ? path.resolve(dir, target) : file;
      const id = ids.get(anchor === undefined ? key : `${key}#${anchor}`);
      if (id) {
        c.attrSet('href', `#${id}`);
        continue;
      }
      c.tag = 'span';
      c.attrs = null;
      for (let k = i + 1; k < t.children.length; ++k) {
        if (t.children[k].type === 'link_close') {
          t.children[k].tag = 'span';
          break;
        }
      }
    }
  }
}

function render(index) {
  const md = new MarkdownIt({ html: false, linkify: false, typographer: false });
  const { docs, ids } = parse(md, chapters(md, path.resolve(index)));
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
  // The contents: every chapter (after the first page) and its sections.
  const toc = [];
  let body = '';
  docs.forEach(({ file, tokens }, n) => {
    rewrite(tokens, file, ids);
    for (const t of tokens) {
      if (n === 0 || t.type !== 'heading_open') continue;
      if (t.tag === 'h1') toc.push({ id: t.attrGet('id'), text: t.meta.text, sections: [] });
      else if (t.tag === 'h2' && toc.length) toc[toc.length - 1].sections.push({ id: t.attrGet('id'), text: t.meta.text });
    }
    body += md.renderer.render(tokens, md.options, {});
  });
  // Code that scrolls sideways can be reached from the keyboard.
  return { body: body.replace(/<pre>/g, '<pre tabindex="0">'), toc };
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
nav li { break-inside: avoid; }
nav ul ul { columns: auto; padding-left: 1rem; font-size: .92em; }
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

function page(index) {
  const { body, toc } = render(index);
  const escape = MarkdownIt().utils.escapeHtml;
  const item = ({ id, text }) => `<a href="#${id}">${escape(text)}</a>`;
  const items = toc.map((c) => `<li>${item(c)}${c.sections.length ? `\n<ul>\n${c.sections.map((s) => `<li>${item(s)}</li>`).join('\n')}\n</ul>` : ''}</li>`).join('\n');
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
  const [index, out] = process.argv.slice(2);
  if (!index || !out) {
    console.error('usage: node manual.js docs/manual.md OUT.html');
    process.exit(2);
  }
  fs.writeFileSync(out, page(index));
}

module.exports = { page, slug };
