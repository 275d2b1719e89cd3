/* PHP-5 syntax that PHP 8 refuses; see compat5_syntax.h. */
// The interpreter's headers need php.h first; keep this order.
// clang-format off
#include "php.h"
#include "zend_smart_str.h"
#include "phpengine/compat5_syntax.h"

#include <string.h>
// clang-format on

/* What an open parenthesis belongs to: the argument list of a call (where a
 * leading & was a call-time reference), or anything else (a declaration's
 * parameters, a closure's use list, array(), list(), foreach, a condition). */
enum { kParenOther = 0, kParenCall = 1 };
#define kMaxParens 256
#define kMaxKeys 64

typedef struct {
  char *s; /* the copy being rewritten */
  size_t n;
  size_t i;
  bool changed;
  /* The last three significant tokens: an identifier (lower case, cut at
   * 31 bytes) or a one-character punctuation mark. */
  char tok[3][32];
  unsigned char parens[kMaxParens];
  int depth;
  /* Where bare keys that are keywords now start (8 bytes each). */
  size_t keys[kMaxKeys];
  int nkeys;
} qz_rw;

static bool rw_ident_start(unsigned char c) {
  return c == '_' || c >= 0x80 || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
static bool rw_ident(unsigned char c) { return rw_ident_start(c) || (c >= '0' && c <= '9'); }
static bool rw_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static void rw_push_token(qz_rw *r, const char *t, size_t len) {
  size_t k;
  memmove(r->tok[2], r->tok[1], sizeof(r->tok[0]));
  memmove(r->tok[1], r->tok[0], sizeof(r->tok[0]));
  if (len > sizeof(r->tok[0]) - 1) len = sizeof(r->tok[0]) - 1;
  for (k = 0; k < len; k++) r->tok[0][k] = (char)tolower((unsigned char)t[k]);
  r->tok[0][len] = '\0';
}

static bool rw_tok_is(const qz_rw *r, int k, const char *t) { return strcmp(r->tok[k], t) == 0; }
static bool rw_tok_ident(const qz_rw *r, int k) { return rw_ident_start((unsigned char)r->tok[k][0]); }

static size_t rw_skip_space(const qz_rw *r, size_t i) {
  while (i < r->n && rw_space((unsigned char)r->s[i])) i++;
  return i;
}

/* Past a quoted string opening at i; double-quoted ones may hold {$a["k"]}. */
static size_t rw_string(const qz_rw *r, size_t i) {
  char q = r->s[i];
  int braces = 0;
  for (i++; i < r->n; i++) {
    char c = r->s[i];
    if (c == '\\') {
      i++;
      continue;
    }
    if (q != '\'' && c == '{' && i + 1 < r->n && r->s[i + 1] == '$') {
      braces++;
      continue;
    }
    if (braces > 0) {
      if (c == '}') braces--;
      continue; /* quotes inside an interpolation belong to it */
    }
    if (c == q) return i + 1;
  }
  return r->n;
}

/* Past a heredoc or nowdoc whose "<<<" is at i. */
static size_t rw_heredoc(const qz_rw *r, size_t i) {
  size_t j = i + 3, id, idlen, nl;
  while (j < r->n && (r->s[j] == ' ' || r->s[j] == '\t')) j++;
  if (j < r->n && (r->s[j] == '\'' || r->s[j] == '"')) j++;
  id = j;
  while (j < r->n && rw_ident((unsigned char)r->s[j])) j++;
  idlen = j - id;
  if (idlen == 0) return i + 3;
  for (nl = j; nl < r->n; nl++) {
    size_t k;
    if (r->s[nl] != '\n') continue;
    k = rw_skip_space(r, nl + 1);
    if (k + idlen <= r->n && memcmp(r->s + k, r->s + id, idlen) == 0 &&
        (k + idlen == r->n || !rw_ident((unsigned char)r->s[k + idlen]))) {
      return k + idlen;
    }
  }
  return r->n;
}

/* The code from i (just after an opening tag) to past its closing tag. */
static void rw_code(qz_rw *r) {
  while (r->i < r->n) {
    size_t i = r->i;
    char c = r->s[i];
    if (rw_space((unsigned char)c)) {
      r->i++;
      continue;
    }
    if (c == '?' && i + 1 < r->n && r->s[i + 1] == '>') {
      r->i = i + 2;
      rw_push_token(r, ";", 1);
      return;
    }
    if (c == '#' || (c == '/' && i + 1 < r->n && r->s[i + 1] == '/')) {
      if (c == '#' && i + 1 < r->n && r->s[i + 1] == '[') {
        /* A comment to PHP 5, an attribute to PHP 8. */
        r->s[i + 1] = ' ';
        r->changed = true;
      }
      while (r->i < r->n && r->s[r->i] != '\n' && !(r->s[r->i] == '?' && r->i + 1 < r->n && r->s[r->i + 1] == '>')) {
        r->i++;
      }
      continue;
    }
    if (c == '/' && i + 1 < r->n && r->s[i + 1] == '*') {
      const char *end = zend_memnstr(r->s + i + 2, "*/", 2, r->s + r->n);
      r->i = end ? (size_t)(end - r->s) + 2 : r->n;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      r->i = rw_string(r, i);
      rw_push_token(r, "\"", 1);
      continue;
    }
    if (c == '<' && i + 2 < r->n && r->s[i + 1] == '<' && r->s[i + 2] == '<') {
      r->i = rw_heredoc(r, i);
      rw_push_token(r, "\"", 1);
      continue;
    }
    if (c == '$') {
      size_t j = i + 1;
      while (j < r->n && rw_ident((unsigned char)r->s[j])) j++;
      r->i = j;
      rw_push_token(r, "$", 1);
      continue;
    }
    if (rw_ident_start((unsigned char)c)) {
      size_t j = i;
      while (j < r->n && rw_ident((unsigned char)r->s[j])) j++;
      if (j - i == 8 && !strncasecmp(r->s + i, "readonly", 8) && rw_tok_is(r, 0, "[") && r->nkeys < kMaxKeys) {
        /* $_REQUEST[readonly]: a bare key (PHP 5 read the undefined constant
         * as the string 'readonly') that is a keyword now; it gets quotes. */
        size_t k = rw_skip_space(r, j);
        if (k < r->n && r->s[k] == ']') {
          r->keys[r->nkeys++] = i;
          r->changed = true;
        }
      }
      rw_push_token(r, r->s + i, j - i);
      r->i = j;
      continue;
    }
    if (c == '(') {
      /* A call: after a name that is no declaration or construct keyword,
       * after a variable, a closing bracket or parenthesis. */
      unsigned char kind = kParenCall;
      if (rw_tok_is(r, 0, "function") || rw_tok_is(r, 0, "fn") || rw_tok_is(r, 0, "use") || rw_tok_is(r, 0, "array") ||
          rw_tok_is(r, 0, "list") || rw_tok_is(r, 0, "foreach") || rw_tok_is(r, 0, "for") || rw_tok_is(r, 0, "if") ||
          rw_tok_is(r, 0, "elseif") || rw_tok_is(r, 0, "while") || rw_tok_is(r, 0, "switch") ||
          rw_tok_is(r, 0, "catch") || rw_tok_is(r, 0, "declare") ||
          (rw_tok_ident(r, 0) && rw_tok_is(r, 1, "function")) ||
          (rw_tok_ident(r, 0) && rw_tok_is(r, 1, "&") && rw_tok_is(r, 2, "function")) ||
          !(rw_tok_ident(r, 0) || rw_tok_is(r, 0, "$") || rw_tok_is(r, 0, ")") || rw_tok_is(r, 0, "]") ||
            rw_tok_is(r, 0, "\""))) {
        kind = kParenOther;
      }
      if (r->depth < kMaxParens) r->parens[r->depth] = kind;
      r->depth++;
      rw_push_token(r, "(", 1);
      r->i++;
      continue;
    }
    if (c == ')') {
      if (r->depth > 0) r->depth--;
      rw_push_token(r, ")", 1);
      r->i++;
      continue;
    }
    if (c == '&' && i + 1 < r->n && r->s[i + 1] != '&' && r->s[i + 1] != '=' && !(i > 0 && r->s[i - 1] == '&')) {
      size_t k = rw_skip_space(r, i + 1);
      bool in_call = r->depth > 0 && r->depth <= kMaxParens && r->parens[r->depth - 1] == kParenCall;
      if (k < r->n && r->s[k] == '$' && in_call && (rw_tok_is(r, 0, "(") || rw_tok_is(r, 0, ","))) {
        /* f(&$x): a call-time reference, gone since PHP 5.4; the argument is
         * passed as the function declares. */
        r->s[i] = ' ';
        r->changed = true;
      } else if (k + 3 <= r->n && !strncasecmp(r->s + k, "new", 3) &&
                 (k + 3 == r->n || !rw_ident((unsigned char)r->s[k + 3])) && rw_tok_is(r, 0, "=")) {
        /* $o = &new C: the object is assigned as such. */
        r->s[i] = ' ';
        r->changed = true;
      }
      rw_push_token(r, "&", 1);
      r->i++;
      continue;
    }
    {
      char t[2] = {c, '\0'};
      rw_push_token(r, t, 1);
    }
    r->i++;
  }
}

zend_string *qz_compat5_syntax(const char *src, size_t len, bool in_code) {
  qz_rw r;
  zend_string *out;

  memset(&r, 0, sizeof(r));
  out = zend_string_init(src, len, 0);
  r.s = ZSTR_VAL(out);
  r.n = len;
  if (in_code) rw_code(&r);
  while (r.i < r.n) {
    const char *open = zend_memnstr(r.s + r.i, "<?", 2, r.s + r.n);
    if (!open) break;
    r.i = (size_t)(open - r.s) + 2;
    if (r.i + 3 <= r.n && !strncasecmp(r.s + r.i, "php", 3)) {
      r.i += 3;
    } else if (r.i < r.n && r.s[r.i] == '=') {
      r.i++;
    }
    rw_code(&r);
  }
  if (!r.changed) {
    zend_string_release(out);
    return NULL;
  }
  if (r.nkeys > 0) {
    smart_str quoted = {0};
    size_t at = 0;
    int k;
    for (k = 0; k < r.nkeys; k++) {
      smart_str_appendl(&quoted, r.s + at, r.keys[k] - at);
      smart_str_appendc(&quoted, '\'');
      smart_str_appendl(&quoted, r.s + r.keys[k], 8);
      smart_str_appendc(&quoted, '\'');
      at = r.keys[k] + 8;
    }
    smart_str_appendl(&quoted, r.s + at, r.n - at);
    zend_string_release(out);
    out = smart_str_extract(&quoted);
  }
  return out;
}
