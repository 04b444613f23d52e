#pragma once
// The catalogue compiled into the program (generated from src/settings/ClustersList.json):
// UTF-8 with a byte-order mark and "//" comments, exactly as in the repository.

#include <string_view>

namespace tv {

std::string_view EmbeddedClustersListBytes();

}  // namespace tv
