#!/usr/bin/env python3
"""Generates a tree of web-application-like files for bench/engine_bench.sh.

Usage: engine_bench_gen.py OUT_DIR [COUNT]

The files are PHP, JavaScript, HTML, CSS and JSON text assembled from
templates with varying identifiers, in folders of about 40 files, with a size
mix like that of real sites: most files small, some of tens of kilobytes, a
few large. The output is the same for the same COUNT.
"""
import os
import random
import sys

WORDS = ("user post comment order item cart price name title content author date status value key "
         "config option setting cache session request response query result data list table field "
         "record page view model controller service helper plugin theme widget menu link image file "
         "upload download export import filter search index admin login logout token hash mail").split()


def ident(r):
    return r.choice(WORDS) + r.choice(WORDS).capitalize() + (str(r.randint(1, 99)) if r.random() < 0.3 else "")


def php_snippet(r):
    k = r.randint(0, 5)
    fn, a, b = ident(r), ident(r), ident(r)
    if k == 0:
        return (f"/**\n * {r.choice(WORDS).capitalize()} the {r.choice(WORDS)} of the {r.choice(WORDS)}.\n"
                f" *\n * @param array ${a}\n * @return string\n */\n"
                f"function {fn}(array ${a}, ${b} = null)\n{{\n    if (empty(${a}['{r.choice(WORDS)}'])) {{\n"
                f"        return '';\n    }}\n    $out = array();\n    foreach (${a} as $k => $v) {{\n"
                f"        $out[] = htmlspecialchars($k . '=' . $v, ENT_QUOTES, 'UTF-8');\n    }}\n"
                f"    return implode('&amp;', $out);\n}}\n\n")
    if k == 1:
        cls = fn[0].upper() + fn[1:]
        return (f"class {cls} extends Base{r.choice(WORDS).capitalize()}\n{{\n    protected ${a};\n"
                f"    private ${b} = array();\n\n    public function __construct(${a})\n    {{\n"
                f"        $this->{a} = ${a};\n    }}\n\n    public function get{b.capitalize()}($id)\n    {{\n"
                f"        return isset($this->{b}[$id]) ? $this->{b}[$id] : null;\n    }}\n}}\n\n")
    if k == 2:
        t = r.choice(WORDS) + "s"
        return (f"$sql = \"SELECT id, {r.choice(WORDS)}, {r.choice(WORDS)} FROM {{$prefix}}{t} WHERE "
                f"{r.choice(WORDS)}_id = %d ORDER BY {r.choice(WORDS)} DESC LIMIT %d\";\n"
                f"$rows = $db->get_results($db->prepare($sql, ${a}, {r.randint(5, 50)}));\n\n")
    if k == 3:
        return (f"${a} = array(\n" + "".join(f"    '{ident(r)}' => '{r.choice(WORDS)} {r.choice(WORDS)}',\n"
                                            for _ in range(r.randint(3, 12))) + ");\n\n")
    if k == 4:
        return (f"if (isset($_POST['{a}']) && current_user_can('{r.choice(WORDS)}')) {{\n"
                f"    ${b} = sanitize_text_field(wp_unslash($_POST['{a}']));\n"
                f"    update_option('{fn}', ${b});\n}}\n\n")
    return f"// {' '.join(r.choice(WORDS) for _ in range(r.randint(4, 14)))}\n"


def js_snippet(r):
    k = r.randint(0, 3)
    fn, a, b = ident(r), ident(r), ident(r)
    if k == 0:
        return (f"function {fn}({a}, {b}) {{\n  var el = document.getElementById('{a}');\n"
                f"  if (!el) {{ return false; }}\n  el.addEventListener('click', function (e) {{\n"
                f"    e.preventDefault();\n    {b}.call(this, el.dataset.{r.choice(WORDS)});\n  }});\n"
                f"  return true;\n}}\n\n")
    if k == 1:
        return (f"$.ajax({{ url: '/api/{r.choice(WORDS)}/{r.choice(WORDS)}', type: 'POST', data: {{ {a}: {b} }},\n"
                f"  success: function (res) {{ $('#{a}').html(res.{r.choice(WORDS)}); }} }});\n\n")
    if k == 2:
        return f"var {a} = {{ {', '.join(f'{ident(r)}: {r.randint(0, 999)}' for _ in range(r.randint(2, 8)))} }};\n"
    return f"/* {' '.join(r.choice(WORDS) for _ in range(r.randint(4, 14)))} */\n"


def html_snippet(r):
    k = r.randint(0, 3)
    a = ident(r)
    if k == 0:
        return (f"<div class=\"{r.choice(WORDS)}-{r.choice(WORDS)}\" id=\"{a}\">\n"
                f"  <h2>{r.choice(WORDS).capitalize()} {r.choice(WORDS)}</h2>\n"
                f"  <p>{' '.join(r.choice(WORDS) for _ in range(r.randint(10, 40)))}.</p>\n</div>\n")
    if k == 1:
        return (f"<form method=\"post\" action=\"/{r.choice(WORDS)}.php\">\n"
                f"  <label for=\"{a}\">{r.choice(WORDS).capitalize()}</label>\n"
                f"  <input type=\"text\" name=\"{a}\" id=\"{a}\" value=\"\">\n"
                f"  <button type=\"submit\">{r.choice(WORDS).capitalize()}</button>\n</form>\n")
    if k == 2:
        return "<ul>\n" + "".join(f"  <li><a href=\"/{r.choice(WORDS)}/{r.randint(1, 999)}\">{r.choice(WORDS)}</a></li>\n"
                                  for _ in range(r.randint(3, 10))) + "</ul>\n"
    return f"<!-- {' '.join(r.choice(WORDS) for _ in range(r.randint(4, 10)))} -->\n"


def css_snippet(r):
    return (f".{r.choice(WORDS)}-{r.choice(WORDS)} {{ margin: {r.randint(0, 20)}px; padding: {r.randint(0, 20)}px; "
            f"color: #{r.randint(0, 0xFFFFFF):06x}; }}\n")


def json_snippet(r):
    return f"  \"{ident(r)}\": \"{r.choice(WORDS)} {r.choice(WORDS)}\",\n"


KINDS = [(".php", 50, php_snippet, "<?php\n"), (".js", 18, js_snippet, ""), (".html", 20, html_snippet, "<!DOCTYPE html>\n<html>\n<body>\n"),
         (".css", 7, css_snippet, ""), (".json", 5, json_snippet, "{\n")]


def pick_size(r):
    x = r.random()
    if x < 0.70:
        return r.randint(300, 6000)
    if x < 0.95:
        return r.randint(6000, 32000)
    if x < 0.995:
        return r.randint(32000, 128000)
    return r.randint(128000, 1000000)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    r = random.Random(count)
    pools = {ext: [fn(r) for _ in range(3000)] for ext, _, fn, _ in KINDS}
    weights = [w for _, w, _, _ in KINDS]
    for i in range(count):
        ext, _, _, head = r.choices(KINDS, weights)[0]
        d = os.path.join(out, f"site{i // 4000}", ident(r).lower()[:6] + str((i // 40) % 100))
        os.makedirs(d, exist_ok=True)
        size = pick_size(r)
        parts, n = [head], len(head)
        pool = pools[ext]
        while n < size:
            s = r.choice(pool)
            parts.append(s)
            n += len(s)
        with open(os.path.join(d, f"{ident(r).lower()}_{i}{ext}"), "w") as f:
            f.write("".join(parts))


main()
