// "qz version": application version, rule version, device identity and the
// newest release.
#include <memory>

#include "app/build_info.h"
#include "app/commands.h"
#include "app/console.h"
#include "app/i18n.h"
#include "app/version_check.h"
#include "cloud/api.h"
#include "common/io.h"
#include "common/log.h"
#include "engine/yara_scanner.h"
#include "rules/assets.h"
#include "rules/container.h"

namespace qz {

namespace {

// Prints the application version, the rule version read from the rule set once it has been
// decrypted and loaded into a scanner, the device mid, and then the newest release. Any rule
// failure ends the command before a network request is made.
class VersionCmd : public Command {
 public:
  std::string Name() const override { return "version"; }
  std::string Synopsis() const override { return T("show app and rule version"); }
  std::string Usage() const override { return T("version [-option] :\n        show app and rule version\n"); }
  // With the default empty value, the embedded "shell.rule" asset is used.
  void SetFlags(FlagSet& fs) override { fs.StringVar(&externalRule, "rule", "", T("set external rule")); }

  int Execute(const ContextPtr&, FlagSet&) override {
    PrintColor(Color::Green, Sprintf(TitleFormat(), {AppName()}));
    PrintColor(Color::Green, Sprintf(T("[*] current application version %v %v"), {AppVersion(), BuildTag()}));

    // The rule source: the file named by -rule, else the embedded container.
    if (!externalRule.empty()) {
      auto f = FileReader::Open(externalRule);
      if (!f.ok()) {
        PrintColor(Color::Red, Sprintf(T("[!] open external rule<%v> error"), {externalRule}));
        return kExitFailure;
      }
      ruleReader = std::move(f.value);
    } else {
      auto a = assets::Open("shell.rule");
      if (!a.ok()) {
        PrintColor(Color::Red, T("[!] open internal rule error, this should not happen"));
        LogError(a.err.Text());
        return kExitFailure;
      }
      ruleReader = std::move(a.value);
    }

    // ruleReader must stay open while the rules are decrypted from it, which is why it is a member
    // and not a local.
    auto compiled = ruleDecrypt(*ruleReader);
    if (!compiled.ok()) {
      PrintColor(Color::Red, Sprintf(T("[!] LoadRule, err=%v"), {compiled.err.Text()}));
      return kExitFailure;
    }
    auto scanner = NewScanner(*compiled.value, nullptr);
    if (!scanner.ok()) {
      PrintColor(Color::Red, Sprintf(T("[!] not offical rule, err=%v"), {scanner.err.Text()}));
      return kExitFailure;
    }
    ruleVersion = scanner.value->RuleVersion().value;
    PrintColor(Color::Green, Sprintf(T("[*] current database version %v"), {ruleVersion}));
    PrintColor(Color::Green, Sprintf(T("[*] mid %v "), {GetDeviceMID()}));

    // Without a version-check address there is nothing to ask: working offline is
    // a normal state, not a failure.
    if (VersionCheckURL().empty()) {
      PrintColor(Color::White, T("[*] no update service configured"));
      PrintRaw("\n");
      return kExitSuccess;
    }
    auto newest = checkNewVersion();
    // A failed check returns failure even though the local versions are already printed, and names
    // HelpSite for details.
    if (!newest.ok()) {
      PrintColor(Color::Red, T("[!] fetch lastest application version failed, check your network"));
      PrintColor(Color::White, Sprintf(T("\t more details see %v"), {HelpSite()}));
      return kExitFailure;
    }
    // The newest release is printed only when it is strictly higher; an equal or older one adds no
    // line.
    if (IsNewerVersion(newest.value, AppVersion())) {
      PrintColor(Color::Green, Sprintf(T("[*] lastest application version %v"), {newest.value}));
    }
    PrintRaw("\n");
    return kExitSuccess;
  }

 private:
  std::string externalRule;
  std::string ruleVersion;
  std::unique_ptr<Reader> ruleReader;  // stays open until the command ends
};

}  // namespace

std::unique_ptr<Command> NewVersionCmd() { return std::make_unique<VersionCmd>(); }

}  // namespace qz
