// The catalogue download against a real HTTP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "services/http_endpoints.h"
#include "settings/catalogue_choice.h"
#include "settings/embedded_catalogue.h"
#include "settings_test_support.h"
#include "support/http_server.h"

namespace tv {
namespace {

// A catalogue with a leading line comment, bare keys and single-quoted strings. The first test
// expects it to be chosen, so the download has to accept that looser syntax.
const char* kCatalogue =
    "// served by the test\n"
    "{system: {version: '1.3', date: '05.05.2025'}, clusters: {list: ["
    "{name: 'Served', place: 'Here: Loopback', address: '127.0.0.1', color: '#112233', visible: [0, 1]}]}}";

// Runs ChooseClusters on a default input with three sources: an always-empty result, a download
// from url, and the built-in list. The returned Source shows whether the download was taken or
// fell through to the built-in list.
TClusterChoice FirstRunWithDownload(const std::string& url, test::TScriptedPrompt& prompt) {
  TCatalogueSources sources{[] { return TJsonParseResult(); }, [url] { return DownloadClustersList(url); },
                            [] { return LoadEmbeddedClustersList(); }};
  return ChooseClusters(TClusterChoiceInput(), sources, prompt);
}

TEST(CatalogueDownload, ServedCatalogueIsChosenWithTheStandardRequest) {
  test::TTestHttpServer server;
  // The body starts with three marker bytes, which the download must strip before parsing.
  server.SetRoute(kCatalogueDownloadPath, {.Body = std::string("\xEF\xBB\xBF") + kCatalogue});
  // The configured endpoint decides where the catalogue comes from.
  ::setenv(std::string(ServiceEndpointVariable(TServiceEndpoint::Catalogue)).c_str(), server.Url("").c_str(),
           1);
  // The URL is read while the variable points at the test server. The variable is removed right
  // after, so other tests see the default endpoint.
  const std::string url = CatalogueDownloadUrl();
  ::unsetenv(std::string(ServiceEndpointVariable(TServiceEndpoint::Catalogue)).c_str());
  EXPECT_EQ(url, server.Url(kCatalogueDownloadPath));

  test::TScriptedPrompt prompt;
  TClusterChoice choice = FirstRunWithDownload(url, prompt);
  EXPECT_EQ(choice.Source, TClusterSource::Download);
  EXPECT_EQ(choice.ClustersDate, "05.05.2025");
  ASSERT_EQ(choice.Clusters.size(), 1u);
  EXPECT_EQ(choice.Clusters[0].Name, "Served");
  // '#112233' arrives in Color[5] as red 0x11, green 0x22 and blue 0x33.
  EXPECT_EQ(choice.Clusters[0].Color[5], RgbColor(0x11, 0x22, 0x33));

  auto requests = server.Requests();
  // Exactly one GET request, carrying the fixed User-Agent and Accept-Language headers.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Target, kCatalogueDownloadPath);
  EXPECT_TRUE(requests[0].Header("User-Agent").starts_with("Mozilla/5.0 (Windows NT 10.0)"));
  EXPECT_EQ(requests[0].Header("Accept-Language"), "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7");
}

TEST(CatalogueDownload, FailedDownloadsFallThroughToTheBuiltInCopy) {
  test::TTestHttpServer server;
  server.SetRoute("/missing", {.Status = 404, .Body = "<html>gone</html>"});
  server.SetRoute("/notjson", {.Body = "{\"message\": \"rate limited\"}"});
  // The cases are a 404 page, a JSON answer that is not a catalogue, a port with no listener, and
  // an empty URL.
  const std::vector<std::string> urls = {
      server.Url("/missing"), server.Url("/notjson"),
      "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/ClustersList.json", ""};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    test::TScriptedPrompt prompt;
    TClusterChoice choice = FirstRunWithDownload(url, prompt);
    EXPECT_EQ(choice.Source, TClusterSource::Embedded);
    EXPECT_EQ(choice.Clusters.size(), 19u);
    // Each failure falls back to the 19 built-in clusters without asking anything.
    EXPECT_TRUE(prompt.Questions.empty());
  }
}

// The download runs before the window is shown: a server that trickles or floods its answer
// must not hold the start-up past the download's own short time-out.
TEST(CatalogueDownload, ASlowOrHugeAnswerCannotHoldTheStartUp) {
  test::TTestHttpServer server;
  server.SetRoute(
      "/trickle",
      {.Body = std::string(kCatalogue) + std::string(2000, ' '), .ChunkSize = 1, .ChunkDelayMs = 500});
  // 256 MiB with no Content-Length, so the client must stop reading on its own.
  server.SetRoute("/huge", {.Body = kCatalogue, .SendContentLength = false, .FillBytes = int64_t{256} << 20});
  for (const char* path : {"/trickle", "/huge"}) {
    SCOPED_TRACE(path);
    test::TScriptedPrompt prompt;
    const int64_t sentBefore = server.BodyBytesSent();
    const auto start = std::chrono::steady_clock::now();
    TClusterChoice choice = FirstRunWithDownload(server.Url(path), prompt);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(choice.Source, TClusterSource::Embedded);
    EXPECT_EQ(choice.Clusters.size(), 19u);
    // Fewer than 32 MiB were sent, so the huge answer was abandoned long before its end.
    EXPECT_LT(server.BodyBytesSent() - sentBefore, int64_t{32} << 20);
    if (std::string(path) == "/trickle") {
      // An elapsed time of at least the time-out shows the fallback came from the time-out and not
      // from an early refusal.
      EXPECT_GE(elapsed, std::chrono::milliseconds(kCatalogueDownloadTimeout));
    }
  }
  EXPECT_EQ(server.ConnectionCount(), 2);  // neither is fetched twice
}

}  // namespace
}  // namespace tv
