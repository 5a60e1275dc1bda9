// plexomar-cli fetch URL: one page request as the program makes it, the body
// printed as page text (UTF-8). The first thing to try when a page does not
// parse: it shows what the program really gets back.
#include <iostream>

#include "model/install_settings.h"
#include "cli/command_registry.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar::cli {
namespace {

// The defaults are what a call with nothing but a URL gets: a GET that follows redirects and
// prints the body alone.
struct FetchOptions {
  std::string url;
  std::string method = "GET";
  std::string data;
  std::vector<std::string> headers;
  bool noRedirect = false;
  bool showHeaders = false;
};

int RunFetch(const FetchOptions& options) {
  const InstallSettings install = LoadInstallSettings();
  // Building this list applies the network settings, so it has to come before Fetch. A problem is
  // only reported; the request still goes out.
  for (const std::string& problem : {install.fileProblem, ApplyNetworkSettings(install)})
    if (!problem.empty()) std::cerr << "plexomar-cli fetch: " << problem << "\n";
  Request request = PageRequest(options.url);
  request.method = options.method == "POST"   ? Method::Post
                   : options.method == "HEAD" ? Method::Head
                                              : Method::Get;
  // Giving --data does not change the method: without --method POST the request stays a GET.
  request.body = options.data;
  request.followRedirects = !options.noRedirect;
  for (const auto& line : options.headers) {
    // CRLF goes between lines, not after the last: "A: 1" and "B: 2" add "A: 1\r\nB: 2".
    if (!request.headers.empty()) request.headers += "\r\n";
    request.headers += line;
  }
  const RequestOutcome answer = Fetch(request);
  const std::string& body = answer.body;
  if (options.showHeaders) std::cout << answer.headers;
  std::cout << PageText(body, answer.contentType);
  if (!body.empty() && body.back() != '\n') std::cout << "\n";
  std::cout.flush();
  // Only an empty header block counts as no answer, so a 404 that came with headers still gives 0.
  if (answer.headers.empty()) {
    std::cerr << "fetch: no answer from " << options.url << "\n";
    return 1;
  }
  return 0;
}

const CommandRegistration kFetch("fetch", [](CLI::App& app) {
  auto* command =
      app.add_subcommand("fetch", "Fetch one page as the program does and print it as text");
  // Shared because parsing fills the fields and the callback reads them after this setup function
  // has returned; a plain local would be gone by then.
  auto options = std::make_shared<FetchOptions>();
  command->add_option("URL", options->url, "Address to fetch")->required();
  command->add_option("--method", options->method, "Request method")
      ->check(CLI::IsMember({"GET", "POST", "HEAD"}));
  command->add_option("--data", options->data, "Form body sent with POST");
  command
      ->add_option("--header", options->headers, "Extra header line \"Name: value\" (repeatable)")
      ->type_name("LINE");
  command->add_flag("--no-redirect", options->noRedirect, "Do not follow redirects");
  command->add_flag("--headers", options->showHeaders, "Print the response header block first");
  AddHomeOption(*command);
  command->callback([options] { SetExitCode(RunFetch(*options)); });
});

}  // namespace
}  // namespace plexomar::cli
