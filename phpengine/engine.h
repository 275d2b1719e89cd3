// Binding to the embedded PHP interpreter (static libphp with the
// deobfuscation changes and the bubble extension).
//
// Usage, in the deep-decode worker:
//
//   auto eng = qz::phpengine::Engine::New();          // once per process
//   if (!eng.ok()) ... eng.err.Text() ...
//   auto out = eng.value->RunFile("/abs/path/x.php");  // one job
//   // out.value: everything the script and the interpreter changes printed
//
// or, with full control over one job:
//
//   auto ctx = eng.value->NewContext();
//   ctx.value->Output = &my_writer;                    // optional
//   Error e = ctx.value->Exec(path);
//   ctx.value->Destroy();                              // or let it go out of scope
//
// The interpreter is not thread safe and keeps its state in process globals:
// exactly one Engine may live in a process, and it must be used from one
// thread at a time. Each job runs in a fresh interpreter request (a Context),
// so no variables, functions, classes or constants survive from one job to
// the next.
//
// Everything the interpreter changes print (the "eval(...);" lines, the
// "assert(...)" and "preg_replace(...)" lines, the "$...()" lines of
// variable calls) is written straight into the context's Output, also while
// the script has output buffering active; the script's own output reaches
// Output through PHP's output layer (unbuffered unless the script buffers).
//
// A script that runs for ever is not stopped here: the caller bounds the run
// (the deep-decode client kills a worker that does not answer in time).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/io.h"

namespace qz::phpengine {

// Kind of a value returned by Eval.
enum class ValueKind { Null, Long, Double, Bool, Array, Object, String };

// A copy of an interpreter value. Scalars and strings keep their content;
// arrays and objects keep only their kind (and, for arrays, the element count
// in Long()).
class Value {
 public:
  ValueKind Kind() const { return kind_; }
  int64_t Long() const { return long_; }
  double Double() const { return double_; }
  bool Bool() const { return bool_; }
  const std::string& String() const { return string_; }

 private:
  friend class Context;
  ValueKind kind_ = ValueKind::Null;
  int64_t long_ = 0;
  double double_ = 0;
  bool bool_ = false;
  std::string string_;
};

class Engine;
class Context;

// Internal: the open context with the given interpreter-side handle, or null
// (used by the interpreter's callbacks).
Context* FindContext(void* handle);

// One interpreter request. Created by Engine::NewContext; destroyed by
// Destroy() or its destructor (whichever comes first).
class Context {
 public:
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Receives the script's output bytes; null: output is discarded.
  Writer* Output = nullptr;
  // Receives the interpreter's log messages; null: they are discarded.
  Writer* Log = nullptr;
  // Headers the script set, by canonical name ("X-Test"), in order of adding.
  std::map<std::string, std::vector<std::string>> Header;

  // Runs the PHP file at `path`. Parse errors, fatal errors, uncaught
  // exceptions and exit() are the script's business: their messages go to
  // Output and Exec still succeeds. Fails with "Error executing script '<path>'
  // in context" when the file cannot be read or the interpreter aborts past
  // the script runner.
  Error Exec(const std::string& path);
  // Runs a PHP file given by its bytes as Exec runs the file at `name`;
  // `name` is only the script's view of its own file name and is not opened.
  Error ExecSource(const std::string& name, const std::string& source);

  // Compiles `code` (code mode from the first byte, no opening tag) and runs
  // it. Returns its return value (null when it returns nothing); the Value is
  // owned by this context and lives until Destroy. Fails with "Error executing
  // script '<code>' in context" when the code does not compile (the parse
  // error is printed into Output first) or the run aborts (fatal error, exit).
  Result<const Value*> Eval(const std::string& code);

  // Ends the request and releases the context's values. Idempotent.
  void Destroy();

 private:
  friend class Engine;
  explicit Context(Engine* engine) : engine_(engine) {}
  Engine* engine_;
  void* handle_ = nullptr;  // identity in the engine's registry; SG(server_context)
  std::vector<std::unique_ptr<Value>> values_;
  bool destroyed_ = false;
};

// The process's single interpreter.
class Engine {
 public:
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the interpreter. Errors: "Cannot activate multiple engine
  // instances" when an engine is live in this process, "PHP engine failed to
  // initialize" when the interpreter does not start.
  static Result<std::unique_ptr<Engine>> New();

  // Opens a fresh request. Error: "Failed to initialize context for PHP engine".
  // Only one context should run a script at a time (the interpreter has one
  // current request); contexts are normally opened, used and destroyed in turn.
  Result<std::unique_ptr<Context>> NewContext();

  // Runs one file in a fresh context and returns everything it printed.
  Result<std::string> RunFile(const std::string& path);
  // Evaluates code in a fresh context and returns everything it printed.
  Result<std::string> RunCode(const std::string& code);

  // Destroys every open context and shuts the interpreter down. Idempotent.
  void Destroy();

  // The live engine of the process, or null.
  static Engine* Live();

 private:
  friend class Context;
  friend Context* FindContext(void* handle);
  Engine() = default;
  std::unordered_map<void*, Context*> registry_;
  char* ini_ = nullptr;  // heap copy of the built-in configuration text
  bool destroyed_ = false;
};

// The built-in configuration text applied after any other configuration.
extern const char kEngineIniDefaults[];

}  // namespace qz::phpengine
