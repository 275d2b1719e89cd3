// qz-test-libs: qz_engine
#include "engine/php_prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qz {
namespace {

// One source text and the result PhpNeedsDecoding must give for it.
struct Case {
  const char* name;
  std::string src;
  bool decode;
};

// False cases compute nothing and name no listed function. Names match as whole words in any case,
// so "my_eval_helper", "evaluate" and "$system" stay false while "EVAL (" is true. A listed name
// counts wherever it stands: in code, in a string, before a comment and paren, or in the page text
// outside the PHP tags.
TEST(PhpPrefilter, KeepsEveryFileTheInterpreterCouldShowMoreOf) {
  // In the true cases, a call whose target is computed at run time also counts. Examples are a
  // variable, an array element, a call result, a string, or a variable class after new, as well as
  // calls inside interpolation and heredocs, backticks, and includes of non-literal or non-PHP
  // paths.
  const Case cases[] = {
      // Nothing computed or run: matched as it is.
      {"plain page", "<html><?php echo htmlspecialchars($title); ?></html>", false},
      {"class with methods", "<?php class A { function get($k) { return $this->data[$k] ?? null; } }", false},
      {"method and static calls", "<?php $db->query($sql); Foo::bar($x); $a->b->c();", false},
      {"include of a literal path", "<?php require_once __DIR__ . '/lib/x.php'; include 'y.php';", false},
      {"string that mentions a paren", "<?php $s = \"Price $amount (net)\"; $t = 'a' . '(b)';", false},
      {"SQL in a string", "<?php $q = \"SELECT `id` FROM `t` WHERE x = '$v'\";", false},
      {"interpolated array element", "<?php echo \"{$row['name']} and ${name}\";", false},
      {"nowdoc", "<?php $x = <<<'EOT'\n{$a('b')} `ls`\nEOT;\necho $x;", false},
      {"name as part of another", "<?php function my_eval_helper($x) { return evaluate($x); } $system = 1;", false},
      {"no PHP at all", "just text, no tags", false},
      // Code execution, callbacks, sinks and decoders, in code or anywhere else.
      {"eval", "<?php eval($code);", true},
      {"eval in upper case with a blank", "<?php EVAL ($code);", true},
      {"assert", "<?php @assert($_POST['x']);", true},
      {"create_function", "<?php $f = create_function('', $b);", true},
      {"preg_replace", "<?php preg_replace('/x/e', $r, $s);", true},
      {"callback", "<?php array_map($f, $list);", true},
      {"command", "<?php system('ls');", true},
      {"file write", "<?php file_put_contents($p, $data);", true},
      {"mail", "<?php mail($to, $s, $b);", true},
      {"decoder", "<?php echo base64_decode('aGVsbG8=');", true},
      {"stand-in shell object", "<?php $w->Run($cmd);", true},
      {"sink named in a string", "<?php $s = 'system(';", true},
      {"callback named in a string", "<?php array_udiff_assoc(array($_REQUEST[$p]), array(1), \"assert\");", true},
      {"sink named alone in a string", "<?php $f = 'system'; $g = \"x\";", true},
      {"comment before the parenthesis", "<?php @eval/*x*/(\"/*y*/\" . $c);", true},
      {"include of a file that is not PHP", "<?php include 'image.jpg';", true},
      {"sink in the page around the code", "<p>eval($_POST[1])</p><?php echo 1;", true},
      // Computed calls and commands.
      {"variable function", "<?php $f($x);", true},
      {"variable function with a blank", "<?php $f ($x);", true},
      {"element called", "<?php $a['k']('x');", true},
      {"element of element called", "<?php $a[0][\"b\"] ($x);", true},
      {"variable variable called", "<?php $$n();", true},
      {"variable method", "<?php $obj->$m();", true},
      {"computed variable name", "<?php ${'_PO' . 'ST'}['x'];", true},
      {"string called", "<?php 'sys' . 'tem'; \"phpinfo\"();", true},
      {"call result called", "<?php (get_fn())('x');", true},
      {"new of a variable class", "<?php $o = new $cls();", true},
      {"backtick command", "<?php echo `ls -la`;", true},
      {"call inside a string", "<?php echo \"{$f('x')}\";", true},
      {"call inside a heredoc", "<?php echo <<<EOT\nhello {$f('x')}\nEOT;\n", true},
      {"include of a variable", "<?php include $page . '.php';", true},
      {"require of an interpolated path", "<?php require \"$dir/x.php\";", true},
      {"code after a closed block", "<html><?php echo 1; ?> text <?php $f(); ?>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PhpNeedsDecoding(c.src), c.decode) << c.name;
}

// A file that only declares runs nothing of what its bodies hold, so it needs
// no run however dynamic those bodies are; any statement at the top that the
// walk does not know, or text it cannot follow, keeps the run.
TEST(PhpPrefilter, FilesThatOnlyDeclareNeedNoRun) {
  // The body carries a callback, eval and a backtick. When it is appended to a declaration it must
  // be ignored, and any case turns true only through what stands at the top level beside it.
  const std::string body = " { $f = $this->cb; return call_user_func_array($f, $a) . eval($c) . `ls`; }";
  // The false cases hold at the top level only namespace, use, attributes, declarations, const,
  // declare, a defined() guard ending in exit, and require_once of paths built from constants,
  // dirname(__FILE__) and literals. A "?> ... <?php" inside a function body still belongs to that
  // body, and a heredoc's braces do not close it.
  const Case cases[] = {
      {"class file",
       "<?php\n/** doc */\nnamespace App\\Db;\nuse A\\B, C;\nuse function x\\y;\n"
       "#[Attr(1)]\nfinal class Q extends B implements C, D"
       "{ public function run(array $a): ?string"
       " { return array_map($this->f, $a); } }\n",
       false},
      {"function library with a guard and fixed includes",
       "<?php\ndefined('ABSPATH') || exit;\nrequire_once ABSPATH . WPINC . '/x.php';\n"
       "require_once dirname(__FILE__) . '/y.php';\nfunction f(&$a, $b = null)"
       " { $g = 'x' . \"{$a[\"k\"]}\"; ?> <b><?= $g ?></b> <?php return $b($a); }\n"
       "if ( ! defined( 'X' ) ) { exit; }\nconst V = 'a';\ndeclare(ticks=1);\n?>\n",
       false},
      {"interface, trait, enum and a braced namespace",
       "<?php namespace N { interface I { function a(); } trait T { function b() { eval($x); } }"
       " enum E: string { case A = 'a'; } }",
       false},
      {"heredoc in a body", "<?php function h() { $s = <<<EOT\n}}} {$x('y')}\nEOT;\nreturn $s(); }", false},
      // Something runs at the top.
      {"a call after the declarations", "<?php function f()" + body + " f();", true},
      {"a hook registered at the top", "<?php add_action('init', 'f'); function f()" + body, true},
      {"an object made at the top", "<?php class A" + body + " $a = new A;", true},
      {"a closure at the top", "<?php $f = function ()" + body + ";", true},
      {"an immediately called closure", "<?php (function ()" + body + ")();", true},
      {"a conditional declaration", "<?php if (!function_exists('f')) { function f()" + body + " }", true},
      {"include of a request path", "<?php include $_GET['p']; class A" + body, true},
      {"include of a remote path", "<?php include 'http://h/x.php'; class A" + body, true},
      {"include of a computed path", "<?php require_once get_path() . '/x.php'; class A" + body, true},
      {"a guard that does more", "<?php defined('A') or eval($_POST['x']); class A" + body, true},
      {"page text before the tag", "x<?php class A" + body, true},
      {"code after a closing tag", "<?php class A" + body + " ?> <?php eval($c);", true},
      {"a line comment that closes the tag", "<?php class A" + body + " // x ?> <?php eval($c);", true},
      {"halt compiler", "<?php class A" + body + " __halt_compiler(); eval($c);", true},
      {"an unterminated body", "<?php class A { function f() { eval($c); }", true},
      {"an unterminated string in a body", "<?php class A { function f() { eval(\"$c); } }", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PhpNeedsDecoding(c.src), c.decode) << c.name;
}

// The first and last PHP blocks of a larger file, as a planted backdoor sits
// in one: each returned only when it is a block of its own.
TEST(PhpPrefilter, EdgeBlocksOfALargerFile) {
  // lib is one PHP block padded past 4096 bytes, so no window holds all of it, and its opening tag
  // lies only in the head.
  const std::string lib =
      "<?php\nclass Walker { function walk($a) { return array_map('trim', $a); } }\n" + std::string(6000, ' ') + "\n";
  const std::string planted = "<?php @eval($_POST['x']); ?>";
  struct EdgeCase {
    const char* name;
    std::string file;
    std::vector<std::string> blocks;
  };
  // A block is returned only when its opening and closing tags both fall inside its window. For
  // that reason, 5000 bytes of filler in the first block yield nothing. The tail block runs to the
  // end of the file and keeps the trailing newline. A last block that closes a brace opened in
  // earlier code is not returned. The head block comes before the tail block in the result.
  const EdgeCase cases[] = {
      {"block before the code", planted + "\n" + lib, {planted}},
      {"block after the code", lib + "?>\n" + planted + "\n", {planted + "\n"}},
      {"short tag appended, no closing tag", lib + "?>\n<? system($_GET['c']);", {"<? system($_GET['c']);"}},
      {"both ends", planted + lib + "?><?php echo 1; ?>", {planted, "<?php echo 1; ?>"}},
      {"one block: the file itself", lib, {}},
      {"a closing tag followed by page text ends no last block", lib + "?>\n<p>footer</p>\n", {}},
      {"an xml declaration is no tag", lib + "?>\n<?xml version=\"1.0\"?>", {}},
      {"a first block longer than the limit", "<?php " + std::string(5000, 'x') + " ?>" + lib, {}},
      {"a closing tag in a doc comment or a string closes nothing",
       "<?php\n/** Example:\n * <?php $ssh->exec('ls'); ?>\n */\n$t = '?>';\n" + lib.substr(6),
       {}},
      {"a template block continuing earlier code is not self-contained",
       lib + "?><p><?php if ($a) { ?>x<?php\n}\nforeach ((array) $_GET['c'] as $c) { echo $c; }\n",
       {}},
      {"a line comment's closing tag ends the block",
       "<?php eval($_POST['a']); // ?>\n" + lib,
       {"<?php eval($_POST['a']); // ?>"}},
  };
  // The windows are built the same way as for server pages: the first and last min(k, size) bytes,
  // with the full size passed along.
  for (const EdgeCase& c : cases) {
    const size_t k = 4096;
    std::string_view f = c.file;
    std::vector<std::string_view> got =
        PhpEdgeBlocks(f.substr(0, std::min(k, f.size())), f.substr(f.size() - std::min(k, f.size())), f.size(), k);
    // The views point into c.file and are copied into strings before comparison.
    std::vector<std::string> blocks(got.begin(), got.end());
    EXPECT_EQ(blocks, c.blocks) << c.name;
  }
}

}  // namespace
}  // namespace qz
