/*
 * Builds the main window's test program folder. The constructor writes the given clusters as a
 * ClustersList.json catalogue into a temporary directory and sets the fake resolver to answer
 * literal and octet names. Options then binds a window to that folder, the fake network, the
 * resolver and the scripted prompt. In those options the online fetch returns nothing and only the
 * local list feeds the catalogue. ThreeClusters supplies the usual three-cluster set.
 */
#include "mw_test_util.h"

#include <arpa/inet.h>
#include <QFile>
#include <QImage>

#include "settings/catalogue_choice.h"
#include "settings/language.h"
#include "settings/settings_model.h"

namespace tv::test {

TProgramFolder::TProgramFolder(const std::vector<TTestCluster>& clusters)
    : network(std::make_shared<testing::FakeNetwork>()) {
  network->AnswerUnrouted(true);
  resolver.literalAddresses = true;
  resolver.octetNames = true;
  std::string json =
      "{\"system\": {\"version\": \"1.3\", \"date\": \"01.01.2030\"},\n \"clusters\": {\"list\": [\n";
  for (size_t i = 0; i < clusters.size(); ++i) {
    const TTestCluster& c = clusters[i];
    std::string visible;
    // Joins the page numbers with ", ", so {0, 1} becomes "0, 1" inside the JSON array; an empty
    // list gives an empty array.
    for (int p : c.visiblePages) visible += (visible.empty() ? "" : ", ") + std::to_string(p);
    json += "  {\"name\": \"" + c.name + "\", \"place\": \"Test: " + c.name + "\", \"address\": \"" +
            c.address + "\", \"color\": \"" + c.colour + "\", \"visible\": [" + visible + "], \"api\": \"" +
            c.api + "\"}";
    // Every entry but the last is followed by a comma, so the list stays valid JSON.
    json += i + 1 < clusters.size() ? ",\n" : "\n";
  }
  json += "]}}\n";
  QFile f(dir_.filePath(QStringLiteral("ClustersList.json")));
  f.open(QIODevice::WriteOnly);
  f.write(json.data(), qint64(json.size()));
}

TMainOptions TProgramFolder::Options() {
  TMainOptions o;
  o.ProgramFolder = Path();
  o.Prompt = &prompt;
  o.Icmp = testing::FakeIcmpFactory(network);
  o.Resolver = &resolver;
  // The online fetch returns an empty string, so no test reaches the network for a catalogue.
  o.OnlineFetch = [](const std::string&, const std::shared_ptr<THttpCancel>&) { return std::string(); };
  // Only the first of the three sources reads the folder's local list; the other two give an empty
  // parse result.
  o.Catalogues = [](const std::string& folder) {
    return TCatalogueSources{[folder] { return LoadLocalClustersList(folder); },
                             [] { return TJsonParseResult(); }, [] { return TJsonParseResult(); }};
  };
  return o;
}

std::vector<TTestCluster> ThreeClusters() {
  return {{"A", "127.0.0.1", {0, 1}, "#FF0000"},
          {"B", "127.0.0.2", {0, 2}, "#00A000"},
          {"C", "127.0.0.3", {0, 3}, "#0000FF"}};
}

}  // namespace tv::test
