#include "phpengine/engine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "phpengine/php_glue.h"
#include "phpengine/script_tags.h"

namespace qz::phpengine {

const char kEngineIniDefaults[] =
    "expose_php = 0\n"
    "default_mimetype =\n"
    "html_errors = 0\n"
    "register_argc_argv = 1\n"
    "implicit_flush = 1\n"
    "output_buffering = 0\n"
    // One second of CPU per script (each eval'd layer included): an endless
    // script ends with its output so far (the lines it printed before it
    // looped are the evidence), well before the caller's deadline, which
    // would drop everything. Scripts cannot change it (see the bubble
    // extension).
    "max_execution_time = 1\n"
    "max_input_time = -1\n"
    // Hostile scripts: no remote streams, no extension loading, bounded memory.
    "allow_url_fopen = 0\n"
    "allow_url_include = 0\n"
    "enable_dl = 0\n"
    "memory_limit = 256M\n";

namespace {

Engine* g_live = nullptr;

// One registry entry's identity; its address is the interpreter's server context.
struct Handle {
  Context* ctx;
};

std::string Canonical(std::string name) {
  bool upper = true;
  for (char& c : name) {
    c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = c == '-';
  }
  return name;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return std::string(s.substr(b, e - b));
}

Error ExecError(const std::string& what) { return Error::New("Error executing script '" + what + "' in context"); }

class StringWriter : public Writer {
 public:
  explicit StringWriter(std::string* out) : out_(out) {}
  Error Write(const char* buf, size_t n) override {
    out_->append(buf, n);
    return Error();
  }

 private:
  std::string* out_;
};

}  // namespace

// ---- callbacks from the interpreter (C side); no exception may leave them ----

// Writes to the context's Output or Log; a missing writer takes everything.
static long WriteTo(void* handle, Writer* Context::*which, const char* buf, size_t len) {
  try {
    Context* c = FindContext(handle);
    if (!c) return -1;
    Writer* w = c->*which;
    if (!w) return static_cast<long>(len);
    return w->Write(buf, len) ? -1 : static_cast<long>(len);
  } catch (...) {
    return -1;
  }
}

extern "C" long qz_host_write_out(void* handle, const char* buf, size_t len) {
  return WriteTo(handle, &Context::Output, buf, len);
}

extern "C" long qz_host_write_log(void* handle, const char* buf, size_t len) {
  return WriteTo(handle, &Context::Log, buf, len);
}

extern "C" void qz_host_set_header(void* handle, int op, const char* line, size_t len) {
  try {
    Context* c = FindContext(handle);
    if (!c || op < 0 || op > 2) return;
    std::string_view text(line, len);
    size_t colon = text.find(':');
    std::string name = Canonical(Trim(colon == std::string_view::npos ? text : text.substr(0, colon)));
    if (op == 2) {  // delete
      if (!name.empty()) c->Header.erase(name);
      return;
    }
    if (colon == std::string_view::npos) return;
    std::string value = Trim(text.substr(colon + 1));
    if (value.empty()) return;
    if (op == 0) {
      c->Header[name] = {value};
    } else {
      c->Header[name].push_back(value);
    }
  } catch (...) {
  }
}

Context* FindContext(void* handle) {
  if (!g_live || !handle) return nullptr;
  auto it = g_live->registry_.find(handle);
  return it == g_live->registry_.end() ? nullptr : it->second;
}

// ---- Engine ----

Engine* Engine::Live() { return g_live; }

Result<std::unique_ptr<Engine>> Engine::New() {
  if (g_live) return Error::New("Cannot activate multiple engine instances");
  std::unique_ptr<Engine> engine(new Engine());
  engine->ini_ = static_cast<char*>(std::malloc(sizeof(kEngineIniDefaults)));
  if (!engine->ini_) return Error::New("PHP engine failed to initialize");
  std::memcpy(engine->ini_, kEngineIniDefaults, sizeof(kEngineIniDefaults));
  if (qz_php_startup(engine->ini_) != 0) {
    std::free(engine->ini_);
    engine->ini_ = nullptr;
    engine->destroyed_ = true;
    return Error::New("PHP engine failed to initialize");
  }
  g_live = engine.get();
  return engine;
}

Engine::~Engine() { Destroy(); }

void Engine::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Destroy removes the entry, so take a copy of the contexts first.
  std::vector<Context*> open;
  for (auto& [handle, ctx] : registry_) open.push_back(ctx);
  for (Context* ctx : open) ctx->Destroy();
  registry_.clear();
  qz_php_shutdown();
  std::free(ini_);
  ini_ = nullptr;
  if (g_live == this) g_live = nullptr;
}

Result<std::unique_ptr<Context>> Engine::NewContext() {
  if (destroyed_) return Error::New("Failed to initialize context for PHP engine");
  std::unique_ptr<Context> ctx(new Context(this));
  auto* handle = new Handle{ctx.get()};
  if (qz_php_request_startup(handle) != 0) {
    delete handle;
    ctx->destroyed_ = true;
    return Error::New("Failed to initialize context for PHP engine");
  }
  ctx->handle_ = handle;
  registry_[handle] = ctx.get();
  return ctx;
}

// Runs `job` in a fresh context whose output is captured.
template <class Job>
static Result<std::string> RunCaptured(Engine* engine, Job job) {
  auto ctx = engine->NewContext();
  if (!ctx.ok()) return ctx.err;
  std::string out;
  StringWriter writer(&out);
  ctx.value->Output = &writer;
  Error err = job(*ctx.value);
  ctx.value->Destroy();
  if (err) return err;
  return out;
}

Result<std::string> Engine::RunFile(const std::string& path) {
  return RunCaptured(this, [&](Context& ctx) { return ctx.Exec(path); });
}

Result<std::string> Engine::RunCode(const std::string& code) {
  return RunCaptured(this, [&](Context& ctx) { return ctx.Eval(code).err; });
}

// ---- Context ----

Context::~Context() { Destroy(); }

void Context::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  values_.clear();
  // The request ends while the context is still registered, so output flushed
  // at shutdown still reaches the writer.
  qz_php_request_shutdown();
  if (engine_) engine_->registry_.erase(handle_);
  delete static_cast<Handle*>(handle_);
  handle_ = nullptr;
}

Error Context::Exec(const std::string& path) {
  if (destroyed_) return ExecError(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return ExecError(path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return ExecError(path);
  std::string source = std::move(text).str();
  // <script language="php"> blocks are turned into ordinary PHP tags first.
  std::string rewritten;
  bool rewrite = RewriteScriptTags(source, &rewritten);
  int status =
      rewrite ? qz_php_exec(path.c_str(), rewritten.c_str(), rewritten.size()) : qz_php_exec(path.c_str(), nullptr, 0);
  if (status != QZ_PHP_OK) return ExecError(path);
  return Error();
}

Error Context::ExecSource(const std::string& name, const std::string& source) {
  if (destroyed_) return ExecError(name);
  std::string rewritten;
  const std::string& text = RewriteScriptTags(source, &rewritten) ? rewritten : source;
  // The interpreter takes the bytes as the already-read script text of `name`.
  if (qz_php_exec(name.c_str(), text.data(), text.size()) != QZ_PHP_OK) return ExecError(name);
  return Error();
}

Result<const Value*> Context::Eval(const std::string& code) {
  if (destroyed_) return ExecError(code);
  qz_php_value raw;
  int status = qz_php_eval(code.data(), code.size(), &raw);
  if (status != QZ_PHP_OK) return ExecError(code);
  auto value = std::make_unique<Value>();
  value->kind_ = static_cast<ValueKind>(raw.kind);
  switch (value->kind_) {
    case ValueKind::Long:
    case ValueKind::Array:
      value->long_ = raw.lval;
      break;
    case ValueKind::Double:
      value->double_ = raw.dval;
      break;
    case ValueKind::Bool:
      value->bool_ = raw.bval != 0;
      break;
    case ValueKind::String:
      if (!raw.str) return Error::New("Unable to set PHP value from pointer");
      value->string_.assign(raw.str, raw.str_len);
      std::free(raw.str);
      break;
    default:
      break;
  }
  values_.push_back(std::move(value));
  return values_.back().get();
}

}  // namespace qz::phpengine
