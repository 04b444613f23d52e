// Prints parse and write throughput for generated documents, and the time of inputs built to
// provoke quadratic behaviour. Usage: json_bench [--quick | --throughput]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "json/json.h"

#ifdef TV_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Runs f repeat times and keeps the shortest wall time in seconds, so one slow run caused by other
// load does not count; with repeat at 0 it returns the 1e9 start value.
double Seconds(const std::function<void()>& f, int repeat) {
  double best = 1e9;
  for (int k = 0; k < repeat; ++k) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Object-heavy: records with several named members; array-heavy: rows of numbers.
std::string Generate(size_t target, bool objects) {
  // A fixed seed makes every call with the same target and kind produce the same text, so both
  // libraries and every round parse identical input.
  std::mt19937 rng(42);
  std::string s = objects ? "{\"items\":[" : "[";
  int n = 0;
  // Whole records are appended until the size reaches target, so the text overshoots target by up
  // to one record plus the closing brackets.
  while (s.size() < target) {
    // n is zero only before the first record, so every record except the first gets a leading
    // comma.
    if (n++) s += ',';
    if (objects) {
      s += "{\"name\":\"cluster" + std::to_string(rng() % 100000) +
           "\",\"place\":\"Somewhere: City\",\"address\":\"h" + std::to_string(rng() % 1000) +
           ".example\",\"visible\":[0," + std::to_string(rng() % 6) +
           "],\"ping\":" + std::to_string(rng() % 500) + ",\"ok\":true,\"loss\":0." +
           std::to_string(rng() % 100) + "}";
    } else {
      s += "[";
      for (int k = 0; k < 16; ++k) {
        if (k) s += ',';
        // Each row holds 16 integers from -100000 to 99999.
        s += std::to_string(static_cast<int>(rng() % 200000) - 100000);
      }
      s += "]";
    }
  }
  s += objects ? "]}" : "]";
  return s;
}

// Each library runs its rounds in turn (best round counts); taking turns within a round was
// tried and slowed the other library's parse through the heap state ours leaves behind.
void Throughput(const char* name, const std::string& text, int repeat) {
  // Sizes here are decimal megabytes, while main generates in units of 2^20 bytes, so a 1 MB label
  // prints as about 1.0 to 1.1 MB.
  const double mb = text.size() / 1e6;
  tv::IJsonValue doc;
  double ourParse = Seconds([&] { doc = tv::ParseJsonValue(text); }, repeat);
  std::string out;
  double ourWrite = Seconds([&] { out = doc->ToJsonUtf8(); }, repeat);
  // Our tree is freed before the other library's rounds, so it does not hold memory while they
  // run.
  doc.reset();
  std::printf("%-22s %7.1f MB  parse %8.1f MB/s  write %8.1f MB/s", name, mb, mb / ourParse,
              out.size() / 1e6 / ourWrite);
#ifdef TV_BENCH_NLOHMANN
  nlohmann::json j;
  double nParse = Seconds([&] { j = nlohmann::json::parse(text); }, repeat);
  std::string nout;
  double nWrite = Seconds([&] { nout = j.dump(); }, repeat);
  // The write ratio compares time per output byte, because the two writers can emit different
  // sizes: for example 0.2 s for 10 MB against 0.1 s for 12 MB gives 0.02 / 0.0083, about 2.4.
  std::printf("  | nlohmann parse %8.1f MB/s  write %8.1f MB/s  | ours/nlohmann parse %.2f write %.2f",
              mb / nParse, nout.size() / 1e6 / nWrite, nParse / ourParse,
              (nWrite / nout.size()) / (ourWrite / out.size()));
#endif
  std::printf("\n");
}

void Adversarial(const char* name, const std::string& text) {
  tv::TJsonParseResult r;
  // A single timed parse; "ok" only means the result was not flagged Failed.
  double t = Seconds([&] { tv::ParseJsonChecked(text, r); }, 1);
  std::printf("%-40s %7.1f MB  %7.3f s  %s\n", name, text.size() / 1e6, t, r.Failed ? "failed" : "ok");
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at; any others are ignored.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const bool throughputOnly = argc > 1 && std::strcmp(argv[1], "--throughput") == 0;
  // repeat drives the linearity and schema timings, rounds the throughput table.
  const int repeat = quick ? 1 : 3;
  const int rounds = quick ? 1 : 5;
  std::printf("Throughput (best of %d rounds; our parse includes UTF-8 decoding, our write UTF-8 encoding)\n",
              rounds);
  for (size_t size : {size_t(1) << 20, size_t(10) << 20}) {
    // With --quick only the 1 MiB size runs; the 2 MiB threshold just picks the label.
    if (quick && size > (1u << 20)) break;
    Throughput(size < (2u << 20) ? "objects 1 MB" : "objects 10 MB", Generate(size, true), rounds);
    Throughput(size < (2u << 20) ? "arrays 1 MB" : "arrays 10 MB", Generate(size, false), rounds);
  }

  if (throughputOnly) return 0;

  std::printf("\nLinearity: parse time of 8x the input over 1x\n");
  for (bool objects : {true, false}) {
    std::string a = Generate(1 << 20, objects), b = Generate(8 << 20, objects);
    double ta = Seconds([&] { tv::ParseJsonValue(a); }, repeat);
    // A ratio near 8 means parse time grows linearly with input; far above 8 points to superlinear
    // growth.
    double tb = Seconds([&] { tv::ParseJsonValue(b); }, repeat);
    std::printf("  %-8s %.2f\n", objects ? "objects" : "arrays", tb / ta);
  }

  std::printf("\nAdversarial inputs (parse time)\n");
  // 8 MiB normally, 1 MiB with --quick.
  const size_t big = quick ? (1 << 20) : (8 << 20);
  Adversarial("spaces inside an unquoted value", "[a" + std::string(big, ' ') + "b]");
  Adversarial("trailing spaces of an unquoted value", "[a" + std::string(big, ' ') + "]");
  Adversarial("one huge block comment", "/*" + std::string(big, '*') + "*/1");
  Adversarial("one huge line comment", "//" + std::string(big, 'x') + "\n1");
  // Only opening brackets, never closed, so nesting depth equals the input size.
  Adversarial("deep brackets", std::string(big, '['));
  Adversarial("nested brackets inside unquoted text",
              "[x" + std::string(big / 2, '[') + std::string(big / 2, ']') + "]");
  {
    std::string dup = "{";
    // Unquoted names and a trailing comma before the closing brace; the text is about 4 MB.
    for (int k = 0; k < 1000000; ++k) dup += "a:1,";
    dup += "}";
    Adversarial("a million duplicate names", dup);
    std::string distinct = "{";
    for (int k = 0; k < 1000000; ++k) distinct += "n" + std::to_string(k) + ":1,";
    distinct += "}";
    Adversarial("a million distinct names", distinct);
  }
  {
    std::string empties = "[";
    // Each "[]," is three characters, so big / 3 of them make the input about big bytes long.
    for (size_t k = 0; k < big / 3; ++k) empties += "[],";
    empties += "]";
    Adversarial("empty arrays", empties);
  }

  std::printf("\nSchema \"unique\" over 100 000 items\n");
  {
    tv::IJsonValue items = tv::TJsonValue::NewArray();
    tv::IJsonValue records = tv::TJsonValue::NewArray();
    for (int k = 0; k < 100000; ++k) {
      items->ToArray()->Add(tv::TJsonValue::NewInteger(k));
      tv::IJsonValue r = tv::TJsonValue::NewObject();
      r->PutInteger("id", k);
      r->PutText("name", "item" + std::to_string(k));
      records->ToArray()->Add(r);
    }
    int reports = 0;
    // The callback ignores its arguments and only counts; since Seconds repeats the call, the
    // printed count sums the reports of every repeat.
    auto count = [&](int, const std::u16string&) { ++reports; };
    double t1 = Seconds([&] { items->ValidateText("{type:seq,sequence:{type:int,unique:true}}", "", count); },
                        repeat);
    std::printf("  distinct items                 %7.3f s  (%d reports)\n", t1, reports);
    reports = 0;
    double t2 = Seconds(
        [&] {
          records->ValidateText(
              "{type:seq,sequence:{type:map,unique:true,mapping:{id:{type:int,unique:true},name:{type:str}}}"
              "}",
              "", count);
        },
        repeat);
    std::printf("  distinct maps, unique member   %7.3f s  (%d reports)\n", t2, reports);
  }
  return 0;
}
