#include "decoders/phpdeep/worker.h"

#include "phpengine/engine.h"

namespace qz {

namespace {

// Runs each job in a fresh request of the process's one interpreter.
class PhpRunner : public DeepRunner {
 public:
  explicit PhpRunner(std::unique_ptr<phpengine::Engine> engine) : engine_(std::move(engine)) {}

  Error DecodeSource(const std::string& name, const std::string& source, Writer& w) override {
    auto ctx = engine_->NewContext();
    if (!ctx.ok()) return ctx.err;
    ctx.value->Output = &w;
    Error err = ctx.value->ExecSource(name, source);
    ctx.value->Destroy();
    return err;
  }

  Error DecodeString(const std::string& code, Writer& w) override {
    auto ctx = engine_->NewContext();
    if (!ctx.ok()) return ctx.err;
    ctx.value->Output = &w;
    auto v = ctx.value->Eval(code);  // the value is not needed, only what the code printed
    ctx.value->Destroy();
    return v.err;
  }

 private:
  std::unique_ptr<phpengine::Engine> engine_;
};

}  // namespace

Result<std::unique_ptr<PhpDeepServer>> NewPhpDeepServer() {
  auto engine = phpengine::Engine::New();
  if (!engine.ok()) return engine.err;
  return std::make_unique<PhpDeepServer>(std::make_unique<PhpRunner>(std::move(engine.value)));
}

int RunPhpDeepWorker() {
  svrPhpDeepSvr(NewPhpDeepServer);
  return 0;
}

}  // namespace qz
