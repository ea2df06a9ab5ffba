// Command lines as a shell reads them and as the program reads its flags;
// shared by the page and its worker.
'use strict';

// Words of a line, as a POSIX shell hands them to the program and with
// nothing of a shell's own besides (no expansions, no operators): only the
// shell's blanks, space, tab and newline, separate words.  Any other space
// (a no-break space, a byte-order mark, U+3000) belongs to its word, as it
// does in a terminal, where the program then says what it makes of it
// ("Command '\u00a0wire' not found").  '...' keeps everything, "..." all
// but \" \\ \$ \` escapes, and a backslash outside quotes keeps the next
// character; a backslash before a newline, in "..." or outside quotes,
// joins the lines.
const BLANKS = ' \t\n';
function splitWords(line) {
  const words = [];
  let cur = null;
  let i = 0;
  while (i < line.length) {
    const c = line[i];
    if (BLANKS.includes(c)) {
      if (cur !== null) words.push(cur);
      cur = null;
      ++i;
      continue;
    }
    if (c === '\\' && line[i + 1] === '\n') {
      i += 2;
      continue;
    }
    if (cur === null) cur = '';
    if (c === "'") {
      const j = line.indexOf("'", i + 1);
      cur += j < 0 ? line.slice(i + 1) : line.slice(i + 1, j);
      i = j < 0 ? line.length : j + 1;
    } else if (c === '"') {
      for (++i; i < line.length && line[i] !== '"'; ++i) {
        if (line[i] === '\\' && line[i + 1] === '\n') {
          ++i;
          continue;
        }
        if (line[i] === '\\' && i + 1 < line.length && '"\\$`'.includes(line[i + 1])) ++i;
        cur += line[i];
      }
      ++i;
    } else if (c === '\\' && i + 1 < line.length) {
      cur += line[i + 1];
      i += 2;
    } else {
      cur += c;
      ++i;
    }
  }
  if (cur !== null) words.push(cur);
  return words;
}

function quoteWord(w) {
  return /^[A-Za-z0-9_.,:=+/@%-]+$/.test(w) ? w : "'" + w.replace(/'/g, "'\\''") + "'";
}

const commandLine = (args) => args.map(quoteWord).join(' ');

// The flags at the front of `args` (after the command word), as the program
// reads them: {name, at, len, value}; reading stops at the first word that
// is no flag, or after "--".  A flag named by `isBool` takes a value only
// in the "=" form (value null otherwise).
function leadingFlags(args, isBool = () => false) {
  const found = [];
  let i = 1;
  while (i < args.length) {
    const a = args[i];
    if (a.length < 2 || a[0] !== '-' || a === '--') break;
    const body = a.replace(/^--?/, '');
    const eq = body.indexOf('=');
    const name = eq < 0 ? body : body.slice(0, eq);
    const len = eq < 0 && !isBool(name) ? 2 : 1;
    const value = eq >= 0 ? body.slice(eq + 1) : len === 2 ? args[i + 1] ?? null : null;
    found.push({ name, at: i, len, value });
    i += len;
  }
  return found;
}

if (typeof module === 'object' && module.exports) module.exports = { splitWords, quoteWord, commandLine, leadingFlags };
