#include "settings/settings_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file_replace.h"
#include "services/base64.h"
#include "settings/messages.h"
#include "settings/settings_keys.h"

namespace tv {

namespace {

// The UTF-8 byte order mark: Save puts it in front of every file it writes, and Load strips it
// before parsing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- writing -------------------------------------------------------------------------------------

class TDocumentWriter {
 public:
  // Holds a reference to the handle, so the writer must not outlive the document it was given.
  explicit TDocumentWriter(const IJsonValue& doc) : doc_(doc) {}

  // The range arguments are unused when writing; every value is stored as it is.
  template <class T>
  void Int(const std::string& path, const T& value, int64_t, int64_t) {
    doc_->PutInteger(path, int64_t(value));
  }
  // The limit is unused here; the whole byte is written.
  void LowByte(const std::string& path, const uint8_t& value, uint8_t) { doc_->PutInteger(path, value); }
  void Bool(const std::string& path, const bool& value) { doc_->PutBoolean(path, value); }
  void Text(const std::string& path, const std::string& value) { doc_->PutText(path, value); }
  // The file holds the Base64 form. The reader decodes it and rejects a result that is empty.
  void Base64Text(const std::string& path, const std::string& value) {
    doc_->PutText(path, EncodeBase64(value));
  }
  // Stored as a plain integer; the reader accepts only 0..0xFFFFFF back.
  void Color(const std::string& path, const TColor& value) { doc_->PutInteger(path, int64_t(value)); }
  template <class Span>
  void IntArray(const std::string& path, Span values, int64_t, int64_t) {
    IJsonValue array = TJsonValue::NewArray();
    for (int32_t v : values) array->ToArray()->Add(TJsonValue::NewInteger(v));
    doc_->Put(path, array);
  }
  template <class Span>
  void BoolArray(const std::string& path, Span values) {
    IJsonValue array = TJsonValue::NewArray();
    for (bool v : values) array->ToArray()->Add(TJsonValue::NewBoolean(v));
    doc_->Put(path, array);
  }
  template <class Span>
  void ColorArray(const std::string& path, Span values) {
    IJsonValue array = TJsonValue::NewArray();
    // The span holds pointers, because the colours live in separate fields of the model.
    for (const TColor* v : values) array->ToArray()->Add(TJsonValue::NewInteger(int64_t(*v)));
    doc_->Put(path, array);
  }
  // Only bits 0, 1 and 2 are written: a style of 5 gives bold true, italic false and underline
  // true.
  void FontStyle(const std::string& prefix, const uint8_t& style) {
    doc_->PutBoolean(prefix + "bold", (style & 1) != 0);
    doc_->PutBoolean(prefix + "italic", (style & 2) != 0);
    doc_->PutBoolean(prefix + "underline", (style & 4) != 0);
  }

 private:
  const IJsonValue& doc_;
};

// ---- reading -------------------------------------------------------------------------------------

std::optional<int64_t> WholeInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12" gives 12, but "12a", " 12" and "+12" give nothing. A
  // number beyond int64 fails with result_out_of_range and also gives nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An integer from a number, or from a text that is wholly a decimal integer.
std::optional<int64_t> IntegerOf(const IJsonValue& v) {
  switch (JsonKind(v)) {
    case skInt:
    case skCurrency:
      return v->ToInteger();
    case skDouble:
      // Infinity and NaN are turned away before ToInteger sees them.
      if (!std::isfinite(v->ToDouble())) return std::nullopt;
      return v->ToInteger();
    case skString:
      return WholeInteger(v->ToUtf8());
    case skNull:
    case skBoolean:
    case skObject:
    case skArray:
    case skMethod:
      return std::nullopt;
  }
  // Reached only for a kind that the switch does not list.
  return std::nullopt;
}

// Unlike IntegerOf, a text is never taken as a boolean; numbers are converted by ToBoolean.
std::optional<bool> BooleanOf(const IJsonValue& v) {
  switch (JsonKind(v)) {
    case skBoolean:
    case skInt:
    case skCurrency:
    case skDouble:
      return v->ToBoolean();
    case skNull:
    case skString:
    case skObject:
    case skArray:
    case skMethod:
      return std::nullopt;
  }
  return std::nullopt;
}

// Each method leaves the target untouched when its path is missing. For a wrong kind or a value
// out of range it also leaves the target as it is and records the path through Reject. Because
// ReadSettingsModel starts from a copy of the defaults, leaving a target as it is means that key
// keeps its default.
class TDocumentReader {
 public:
  TDocumentReader(const IJsonValue& doc, std::vector<std::string>* fallbacks)
      : doc_(doc), fallbacks_(fallbacks) {}

  template <class T>
  void Int(const std::string& path, T& value, int64_t min, int64_t max) {
    IJsonValue v = doc_->Get(path);
    // A missing key is not a fault: the default stays, and nothing is recorded.
    if (!v) return;
    auto n = IntegerOf(v);
    // For windowwidth, with a minimum of 1, the value 0 is rejected, while the text "800" is
    // accepted as 800 through WholeInteger.
    if (n && *n >= min && *n <= max)
      value = T(*n);
    else
      Reject(path);
  }
  // The shared value is copied to a plain T, read through the plain overload and assigned back,
  // even when nothing changed.
  template <class T>
  void Int(const std::string& path, TShared<T>& value, int64_t min, int64_t max) {
    T plain = value;
    Int(path, plain, min, max);
    value = plain;
  }
  void LowByte(const std::string& path, uint8_t& value, uint8_t max) {
    IJsonValue v = doc_->Get(path);
    if (!v) return;
    auto n = IntegerOf(v);
    // Only the low byte is compared. With a limit of 2, 258 becomes 2 and is accepted, 3 is
    // rejected, and -1 becomes 255 and is rejected.
    if (n && uint8_t(*n & 0xFF) <= max)
      value = uint8_t(*n & 0xFF);
    else
      Reject(path);
  }
  // The same copy, read and assign-back as the TShared overload of Int.
  void Bool(const std::string& path, TShared<bool>& value) {
    bool plain = value;
    Bool(path, plain);
    value = plain;
  }
  void Bool(const std::string& path, bool& value) {
    IJsonValue v = doc_->Get(path);
    if (!v) return;
    if (auto b = BooleanOf(v))
      value = *b;
    else
      Reject(path);
  }
  void Text(const std::string& path, std::string& value) {
    IJsonValue v = doc_->Get(path);
    if (!v) return;
    // JsonScalarText also takes numbers and booleans as their text, so an unquoted value still
    // reads.
    if (auto t = JsonScalarText(v))
      value = *t;
    else
      Reject(path);
  }
  void Base64Text(const std::string& path, std::string& value) {
    IJsonValue v = doc_->Get(path);
    if (!v) return;
    std::optional<std::string> decoded;
    // Only a string is decoded. A failed decode, or a decode that gives an empty text, is
    // rejected, so the value keeps its default.
    if (JsonIsKind(v, skString)) decoded = DecodeBase64(v->ToUtf8());
    if (decoded && !decoded->empty())
      value = *decoded;
    else
      Reject(path);
  }
  void Color(const std::string& path, TColor& value) {
    IJsonValue v = doc_->Get(path);
    if (!v) return;
    ColorValue(path, v, value);
  }
  template <class Span>
  void IntArray(const std::string& path, Span values, int64_t min, int64_t max) {
    // Items are read only up to the model's array length, so extra items in the file are never
    // read. An item for which Get gives nothing keeps its value.
    if (!IsArray(path)) return;
    for (size_t i = 0; i < values.size(); ++i) Int(Item(path, i), values[i], min, max);
  }
  template <class Span>
  void BoolArray(const std::string& path, Span values) {
    if (!IsArray(path)) return;
    for (size_t i = 0; i < values.size(); ++i) Bool(Item(path, i), values[i]);
  }
  template <class Span>
  void ColorArray(const std::string& path, Span values) {
    if (!IsArray(path)) return;
    for (size_t i = 0; i < values.size(); ++i) Color(Item(path, i), *values[i]);
  }
  void FontStyle(const std::string& prefix, uint8_t& style) {
    static constexpr const char* kBits[] = {"bold", "italic", "underline"};
    // Each bit goes through Bool on a local flag. A missing or rejected key leaves that bit as it
    // was, and bits above 2 are never touched.
    for (int bit = 0; bit < 3; ++bit) {
      bool on = (style & (1 << bit)) != 0;
      Bool(prefix + kBits[bit], on);
      // A style of 1 with "bold" false and "underline" true becomes 0, then 4.
      style = uint8_t(on ? style | (1 << bit) : style & ~(1 << bit));
    }
  }

 private:
  // Builds the document's path syntax for an item, for example "delays[2]".
  static std::string Item(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }
  // A missing array takes the defaults silently; something else in its place is a bad value.
  bool IsArray(const std::string& path) {
    IJsonValue v = doc_->Get(path);
    if (!v) return false;
    if (JsonIsKind(v, skArray)) return true;
    Reject(path);
    return false;
  }
  void ColorValue(const std::string& path, const IJsonValue& v, TColor& value) {
    auto n = IntegerOf(v);
    // A colour must fit in 24 bits; a negative number or 0x1000000 is rejected.
    if (n && *n >= 0 && *n <= 0xFFFFFF)
      value = TColor(*n);
    else
      Reject(path);
  }
  void Reject(const std::string& path) {
    // Without a list, rejections go unrecorded.
    if (fallbacks_) fallbacks_->push_back(path);
  }

  const IJsonValue& doc_;
  // May be null; the reader does not own it.
  std::vector<std::string>* fallbacks_;
};

// On success the error is left untouched, so the caller must pass it in cleared.
std::string ReadAll(const std::string& path, std::error_code& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // EIO stands in when errno gives no reason for the failed open.
    error = std::error_code(errno ? errno : EIO, std::generic_category());
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    error = std::error_code(EIO, std::generic_category());
    return {};
  }
  return std::move(bytes).str();
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  // Strips a single mark at the very start; anything else is kept as it is.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

}  // namespace

std::string TodayString() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the broken-down local time. tm_mon counts from 0 and tm_year counts from
  // 1900, so both are corrected below.
  localtime_r(&now, &local);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return buffer;
}

// Builds a "count" member, then one object per cluster named "0", "1", and so on. Each object
// holds a "visible" array of kPageCount booleans and a "color" array of kPageCount [red, green,
// blue] triples.
IJsonValue ClustersSection(const TClusterList& clusters) {
  IJsonValue list = TJsonValue::NewObject();
  list->PutInteger("count", int64_t(clusters.size()));
  for (size_t i = 0; i < clusters.size(); ++i) {
    const TClusterEntry& c = clusters[i];
    IJsonValue entry = TJsonValue::NewObject();
    entry->PutText("name", c.Name);
    entry->PutText("api", c.Api);
    entry->PutText("place", c.Place);
    entry->PutText("address", c.Address);
    IJsonValue visible = TJsonValue::NewArray();
    IJsonValue color = TJsonValue::NewArray();
    for (int p = 0; p < kPageCount; ++p) {
      visible->ToArray()->Add(TJsonValue::NewBoolean(c.Visible[p]));
      IJsonValue rgb = TJsonValue::NewArray();
      rgb->ToArray()->Add(TJsonValue::NewInteger(RedOf(c.Color[p])));
      rgb->ToArray()->Add(TJsonValue::NewInteger(GreenOf(c.Color[p])));
      rgb->ToArray()->Add(TJsonValue::NewInteger(BlueOf(c.Color[p])));
      color->ToArray()->Add(rgb);
    }
    entry->ToTable()->PutMember(u"visible", visible);
    entry->ToTable()->PutMember(u"color", color);
    // Member names are the positions; put directly so that no path syntax is involved.
    list->ToTable()->PutMember(JsonUtf8ToUtf16(std::to_string(i)), entry);
  }
  return list;
}

IJsonValue BuildSettingsDocument(const TSettingsModel& model, const std::string& today,
                                 const std::string& clustersDate, const TClusterList* clusters) {
  IJsonValue doc = TJsonValue::NewObject();
  // Written as a scaled currency value. Load compares its text with this same key in the defaults
  // document, which is also built here, so every file this code writes passes that check.
  doc->PutCurrency("system.settingsfile.version", kSettingsVersionScaled);
  doc->PutText("system.settingsfile.date", today);
  TDocumentWriter writer(doc);
  VisitSettingsKeys(model, writer);
  doc->PutText("clusters.date", clustersDate);
  if (clusters)
    doc->Put("clusters.list", ClustersSection(*clusters));
  else
    doc->PutText("clusters.list", "");
  return doc;
}

TSettingsModel ReadSettingsModel(const IJsonValue& document, const TSettingsModel& defaults,
                                 std::vector<std::string>* fallbacks) {
  TSettingsModel model = defaults;
  // A null document or a root that is not an object gives the defaults unchanged, and nothing is
  // recorded in fallbacks.
  if (!document || !JsonIsKind(document, skObject)) return model;
  TDocumentReader reader(document, fallbacks);
  VisitSettingsKeys(model, reader);
  return model;
}

std::optional<TClusterList> ReadSettingsClusters(const IJsonValue& document) {
  if (!document) return std::nullopt;
  IJsonValue list = document->Get("clusters.list");
  const TJsonTableString* table = list ? list->ToTable() : nullptr;
  if (!table) return std::nullopt;
  IJsonValue countValue = table->GetMember(u"count");
  // The count must be an integer kind; unlike the other values, a double or a text is not accepted
  // here.
  if (!JsonIsKind(countValue, skInt)) return std::nullopt;
  const int64_t count = countValue->ToInteger();
  // Every member 0..count-1 must be there (checked below), so the count cannot exceed them.
  if (count < 0 || count > kMaxClusterCount) return std::nullopt;

  TClusterList clusters;
  // The reserve is bounded by kMaxClusterCount, because the count was checked above.
  clusters.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    IJsonValue entry = table->GetMember(JsonUtf8ToUtf16(std::to_string(i)));
    // A single missing or non-object member fails the whole list.
    if (!JsonIsKind(entry, skObject)) return std::nullopt;
    TClusterEntry c;
    // A missing or non-scalar text becomes an empty string.
    auto text = [&](const char* name) { return JsonScalarText(entry->Get(name)).value_or(std::string()); };
    c.Name = text("name");
    c.Api = text("api");
    c.Place = text("place");
    c.Address = text("address");
    for (int p = 0; p < kPageCount; ++p) {
      const std::string page = std::to_string(p);
      c.Visible[p] = BooleanOf(entry->Get("visible[" + page + "]")).value_or(false);
      // A component outside 0..255 is clamped rather than failing the whole list.
      uint8_t rgb[3];
      for (int k = 0; k < 3; ++k) {
        // A missing component reads as 0, and values are clamped: 300 becomes 255, and -5 becomes
        // 0.
        int64_t n = IntegerOf(entry->Get("color[" + page + "][" + std::to_string(k) + "]")).value_or(0);
        rgb[k] = uint8_t(std::clamp<int64_t>(n, 0, 255));
      }
      c.Color[p] = RgbColor(rgb[0], rgb[1], rgb[2]);
    }
    clusters.push_back(std::move(c));
  }
  return clusters;
}

void KeepOneVisiblePerGraphPage(TClusterList& clusters) {
  // Page 0, the overall page, is skipped. If clusters 1 and 3 are both visible on page 2, only
  // cluster 1 stays visible there.
  for (int p = 1; p < kPageCount; ++p) {
    bool seen = false;
    for (auto& c : clusters) {
      if (c.Visible[p] && seen) c.Visible[p] = false;
      seen = seen || c.Visible[p];
    }
  }
}

// ---- TSettings -------------------------------------------------------------------------------------

TSettings::TSettings(std::string fileName, const TSettingsModel& defaults)
    : fileName_(std::move(fileName)), defaultModel_(defaults) {
  // The defaults document carries today's date, an empty clusters date and no cluster list.
  defaults_ = BuildSettingsDocument(defaultModel_, TodayString(), "", nullptr);
}

void TSettings::Load(IUserPrompt& prompt, unsigned languageIndex) {
  // Every Load starts from the defaults and clears the flags, so a second call does not inherit
  // the first one's result.
  defaulted_ = true;
  notApplied_ = false;
  current_ = defaults_;
  std::error_code error;
  const bool exists = std::filesystem::exists(fileName_, error);
  // A missing file, with no error, is a first run: no message is shown, and notApplied_ stays
  // false, so Save makes no backup.
  if (!exists && !error) return;  // first run

  auto damaged = [&](const std::string& detail) {
    // Language indexes above 1 fall back to the text at index 1.
    std::string text(MessageText(114, languageIndex > 1 ? 1 : languageIndex));
    prompt.Error(text + detail);
  };
  // Set before anything is read, so every early return below leaves the file marked as not
  // applied, and Save backs it up first.
  notApplied_ = true;
  std::string bytes;
  if (!error) bytes = ReadAll(fileName_, error);
  // A directory at the path is reported as is_a_directory when reading it gave no error.
  if (!error && std::filesystem::is_directory(fileName_))
    error = std::make_error_code(std::errc::is_a_directory);
  if (error) {
    damaged(error.message());
    return;
  }
  TJsonParseResult parsed;
  ParseJsonChecked(WithoutByteOrderMark(bytes), parsed);
  if (parsed.Failed) {
    // The detail names the offending character and its line:column position.
    damaged("<" + parsed.BadChar + "> (" + std::to_string(parsed.Line) + ":" + std::to_string(parsed.Column) +
            ")");
    return;
  }
  IJsonValue version =
      JsonIsKind(parsed.Value, skObject) ? parsed.Value->Get("system.settingsfile.version") : IJsonValue();
  IJsonValue expected = defaults_->Get("system.settingsfile.version");
  // If the version is missing, different, or the root is not an object, no message is shown. The
  // defaults stay in use, and notApplied_ stays true, so Save keeps a backup.
  if (version && version->ToText() == expected->ToText()) {
    current_ = parsed.Value;
    defaulted_ = false;
    notApplied_ = false;
  }
}

IJsonValue TSettings::LookupSetting(const std::string& path) const {
  // The defaults answer when the document in use lacks the path or is not an object.
  if (current_ && JsonIsKind(current_, skObject))
    if (IJsonValue v = current_->Get(path)) return v;
  return defaults_->Get(path);
}

TSettingsModel TSettings::ReadModel(std::vector<std::string>* fallbacks) const {
  return ReadSettingsModel(current_, defaultModel_, fallbacks);
}

std::string TSettings::SettingsClustersDate() const {
  // current_ is empty until Load runs, hence the check.
  IJsonValue date = current_ ? current_->Get("clusters.date") : IJsonValue();
  return JsonScalarText(date).value_or(std::string());
}

std::optional<TClusterList> TSettings::SettingsClusters() const { return ReadSettingsClusters(current_); }

TSaveResult TSettings::Save(const TSettingsModel& model, const std::string& clustersDate,
                            const TClusterList& clusters) {
  TSaveResult result;
  // An empty clusters date means no cluster list was applied, so an existing file is never
  // overwritten with one that has no clusters.
  if (clustersDate.empty()) {
    result.Skipped = true;
    return result;
  }
  try {
    IJsonValue doc = BuildSettingsDocument(model, TodayString(), clustersDate, &clusters);
    std::error_code error;
    const auto folder = std::filesystem::path(fileName_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
      result.Error = "Cannot create the folder \"" + folder.string() + "\": " + error.message();
      return result;
    }
    // Only a regular file that this run did not apply is copied, and only once per object.
    if (notApplied_ && !backedUp_ && std::filesystem::is_regular_file(fileName_, error)) {
      // Keep the user's file that this run could not use before it is replaced.
      std::error_code readError;
      std::string old = ReadAll(fileName_, readError);
      try {
        if (readError) throw std::system_error(readError, "cannot read");
        // If the copy fails, Save returns before the main file is replaced, so the unapplied file
        // is still on disk.
        ReplaceFile(fileName_ + ".bak", old);
      } catch (const std::system_error& e) {
        result.Error = "Cannot keep a copy of \"" + fileName_ + "\": " + e.what();
        return result;
      }
      // Without this flag, a later Save in the same run would overwrite the backup with the file
      // this run had already written.
      backedUp_ = true;
    }
    std::string text(kByteOrderMark);
    text += doc->ToJsonUtf8(/*indent=*/true, /*escape=*/true);
    ReplaceFile(fileName_, text);
    // Later reads and saves now see the values just written.
    current_ = doc;
    result.Written = true;
  } catch (const std::exception& e) {
    // Any exception, including one from ReplaceFile, becomes the returned error, so Save never
    // throws.
    result.Error = e.what();
  }
  return result;
}

// Older writers put texts unquoted, so a scalar of another kind is still read as its text.
std::optional<std::string> JsonScalarText(const IJsonValue& v) {
  // The text comes from ToUtf8 for each scalar kind; null, object, array and method kinds give
  // nothing, and the caller chooses the default.
  switch (JsonKind(v)) {
    case skString:
    case skInt:
    case skCurrency:
    case skDouble:
    case skBoolean:
      return v->ToUtf8();
    case skNull:
    case skObject:
    case skArray:
    case skMethod:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tv
