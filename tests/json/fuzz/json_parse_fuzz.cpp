// libFuzzer entry for the parser (clang only), built with the JSON library instrumented too, in a
// build folder of its own configured with
//   -DCMAKE_CXX_COMPILER=clang++ -DTARVELIN_BUILD_GUI=OFF -DTARVELIN_BUILD_BENCH=OFF
// and run as
//   json_parse_fuzz corpus/ -max_len=65536 -timeout=2 -rss_limit_mb=2048 -max_total_time=300
// The first byte picks the target: UTF-16 code units, UTF-8 text, or a path on a fixed document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/json.h"

namespace {

int Depth(const tv::IJsonValue& v) {
  int d = 0;
  if (tv::TJsonArray* a = v ? v->ToArray() : nullptr) {
    for (auto& item : a->Items()) d = std::max(d, Depth(item));
    return d + 1;
  }
  if (tv::TJsonTableString* t = v ? v->ToTable() : nullptr) {
    for (auto& [key, value] : *t) d = std::max(d, Depth(value));
    return d + 1;
  }
  return 0;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckDocument(std::u16string_view text) {
  tv::TJsonParseResult r;
  tv::ParseJsonChecked(text, r);
  Check(r.Failed == !r.Value);
  if (r.Failed) {
    Check(r.Offset >= 1 && static_cast<size_t>(r.Offset) <= text.size() + 1);
    return;
  }
  Check(Depth(r.Value) <= 32);
  std::u16string t1 = r.Value->ToJson();
  tv::IJsonValue p1 = tv::ParseJsonValue(t1);
  Check(bool(p1));
  std::u16string t2 = p1->ToJson();
  tv::IJsonValue p2 = tv::ParseJsonValue(t2);
  Check(bool(p2) && p2->ToJson() == t2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  ++data, --size;
  if (mode == 0) {
    std::u16string text(size / 2, u'\0');
    for (size_t k = 0; k < text.size(); ++k)
      text[k] = static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
    CheckDocument(text);
  } else if (mode == 1) {
    CheckDocument(tv::JsonUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
  } else {
    std::string path(reinterpret_cast<const char*>(data), size);
    // Large indexes would only measure memory: keep them small.
    size_t run = 0;
    for (char c : path) {
      run = (c >= '0' && c <= '9') ? run + 1 : 0;
      if (run > 6) return 0;
    }
    tv::IJsonValue doc = tv::ParseJsonValue("{a:{b:[1,{c:2}]},list:[1,2,3],i:1,f:'x'}");
    doc->Get(path);
    doc->Put(path, tv::TJsonValue::NewInteger(1));
    doc->ForcePath(path, tv::skArray);
    doc->Delete(path);
    // Paths may build deeper trees than the parser allows; writing them must still work.
    doc->ToJson(true, true);
  }
  return 0;
}
