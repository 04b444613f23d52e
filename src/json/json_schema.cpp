/*
 * Checks a JSON document against rules that are JSON objects, steered by keys such as "type",
 * "mapping", "sequence", "required", "unique", "length", "range", "enum", "name" and "inherit".
 * Run first registers every named rule from the defines and the rule tree. Check then walks
 * document and rules side by side, descending through CheckMap and CheckSequence and growing a
 * path such as ".items[2].id". Each problem goes to the callback as a numeric code with that path,
 * and checking goes on after most problems so that all of them are seen. Rule keys are read
 * through Lookup, so a rule lacking a key takes it from the rule its "inherit" names.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "json/json.h"

namespace tv {

namespace {

enum TypeCode : int {
  tcUnknown = 0,
  tcStr = 1,
  tcInt = 2,
  tcFloat = 3,
  tcNumber = 4,
  tcText = 5,
  tcBool = 6,
  tcMap = 7,
  tcSeq = 8,
  tcScalar = 9,
  tcAny = 10,
};

// Matches the rule's "type" text exactly and case-sensitively. Any other text, the empty one
// included, gives tcUnknown, which Check reports with code 0.
TypeCode TypeCodeOf(std::u16string_view name) {
  static const std::pair<std::u16string_view, TypeCode> kTypes[] = {
      {u"str", tcStr},   {u"int", tcInt}, {u"float", tcFloat}, {u"number", tcNumber}, {u"text", tcText},
      {u"bool", tcBool}, {u"map", tcMap}, {u"seq", tcSeq},     {u"scalar", tcScalar}, {u"any", tcAny},
  };
  for (const auto& [n, code] : kTypes)
    if (n == name) return code;
  return tcUnknown;
}

// The accepted kinds widen step by step: "float" takes doubles and currency but not integers,
// "number" adds integers, "text" adds strings, and "scalar" adds booleans as well. Objects, arrays
// and null fit none of these four.
bool KindFits(TypeCode type, TJsonKind kind) {
  switch (type) {
    case tcStr:
      return kind == skString;
    case tcInt:
      return kind == skInt;
    case tcFloat:
      return kind == skDouble || kind == skCurrency;
    case tcNumber:
      return kind == skDouble || kind == skCurrency || kind == skInt;
    case tcText:
      return kind == skDouble || kind == skCurrency || kind == skInt || kind == skString;
    case tcBool:
      return kind == skBoolean;
    case tcMap:
      return kind == skObject;
    case tcSeq:
      return kind == skArray;
    case tcScalar:
      return kind == skBoolean || kind == skDouble || kind == skCurrency || kind == skInt || kind == skString;
    case tcAny:
      return true;
    case tcUnknown:
      return false;
  }
  return false;
}

// Rules nest no deeper than documents do; a rule that names itself through "inherit" inside its
// own mapping could otherwise follow a hand-built document of any depth.
constexpr int kMaxCheckDepth = 256;

// Holds the state of one validation: the callback, the named rules, the rule objects already
// registered, and whether an inherit loop was seen.
class Validator {
 public:
  explicit Validator(const TJsonValidateCallback& callback) : callback_(callback) {}

  bool Run(TJsonValue& document, const IJsonValue& rules, const IJsonValue& defines) {
    // A missing or non-array defines value is ignored. Each item must be an object; the first one
    // that isn't aborts the run with code 0 and an empty path, before the rules are looked at.
    if (TJsonArray* list = defines ? defines->ToArray() : nullptr) {
      for (const auto& item : list->Items()) {
        if (!JsonIsKind(item, skObject)) {
          Report(0, {});
          return false;
        }
        Register(item);
      }
    }
    if (!JsonIsKind(rules, skObject)) {
      Report(0, {});
      return false;
    }
    // The rule tree is registered after the defines, so one of its names replaces a define of the
    // same name, just as a later define replaces an earlier one.
    Register(rules);
    bool ok = Check(IJsonValue(&document), rules, u"", 0);
    // Any Lookup during the walk may set cycleFound_, even one inside a check that still passed,
    // so a loop fails the run on its own.
    return ok && !cycleFound_;
  }

 private:
  void Report(int code, const std::u16string& path) {
    if (callback_) callback_(code, path);
  }

  // Registered under the exact text of "name", so that any name can be found again.
  void Register(const IJsonValue& rule) {
    // registering_ is keyed by object identity, so a rule reachable twice, or placed inside its
    // own mapping, is walked only once.
    if (!JsonIsKind(rule, skObject) || !registering_.insert(rule.get()).second) return;
    IJsonValue name = rule->ToTable()->GetMember(u"name");
    if (JsonIsKind(name, skString)) registry_[name->StringRef()] = rule;
    // The type is read through Lookup, which sees only names registered so far. A rule whose "map"
    // or "seq" type comes through inherit from a rule registered later is not descended into here,
    // so the named rules inside it stay unregistered.
    TypeCode type = TypeOf(rule);
    if (type == tcMap) {
      IJsonValue mapping = rule->ToTable()->GetMember(u"mapping");
      if (TJsonTableString* t = mapping ? mapping->ToTable() : nullptr) {
        for (const auto& [key, member] : *t) Register(member);
      }
    } else if (type == tcSeq) {
      Register(rule->ToTable()->GetMember(u"sequence"));
    }
  }

  // The rule's own key, else the inherited rules' in turn. A loop of "inherit" names ends the
  // search and is reported once.
  IJsonValue Lookup(const IJsonValue& rule, std::u16string_view key) {
    // Example: rule A inherits "B", B inherits "A", and neither has the key. A is searched, then
    // B; B's inherit leads back to A, which is in seen, so code 0 is reported at "inherit" and
    // nothing is found. An unregistered or non-string inherit also ends with nothing, without a
    // report.
    IJsonValue cur = rule;
    std::vector<const TJsonValue*> seen;
    while (JsonIsKind(cur, skObject)) {
      const TJsonTableString& t = *cur->ToTable();
      if (IJsonValue v = t.GetMember(key)) return v;
      IJsonValue inherit = t.GetMember(u"inherit");
      if (!JsonIsKind(inherit, skString)) return {};
      seen.push_back(cur.get());
      auto it = registry_.find(inherit->StringRef());
      if (it == registry_.end()) return {};
      if (std::find(seen.begin(), seen.end(), it->second.get()) != seen.end()) {
        if (!cycleFound_) {
          cycleFound_ = true;
          Report(0, u"inherit");
        }
        return {};
      }
      cur = it->second;
    }
    return {};
  }

  // Mapping objects along the inherit chain: the rule's own first.
  std::vector<IJsonValue> Mappings(const IJsonValue& rule) {
    // A mapping that isn't an object is skipped, but the chain goes on. An unknown name or a loop
    // ends the chain silently. Callers take the first mapping that names a member, so a nearer
    // rule overrides an inherited one.
    std::vector<IJsonValue> out;
    std::vector<const TJsonValue*> seen;
    IJsonValue cur = rule;
    while (JsonIsKind(cur, skObject) && std::find(seen.begin(), seen.end(), cur.get()) == seen.end()) {
      seen.push_back(cur.get());
      const TJsonTableString& t = *cur->ToTable();
      IJsonValue mapping = t.GetMember(u"mapping");
      if (JsonIsKind(mapping, skObject)) out.push_back(mapping);
      IJsonValue inherit = t.GetMember(u"inherit");
      if (!JsonIsKind(inherit, skString)) break;
      auto it = registry_.find(inherit->StringRef());
      if (it == registry_.end()) break;
      cur = it->second;
    }
    return out;
  }

  TypeCode TypeOf(const IJsonValue& rule) {
    IJsonValue type = Lookup(rule, u"type");
    return JsonIsKind(type, skString) ? TypeCodeOf(type->StringRef()) : tcUnknown;
  }

  // A boolean key; anything else but a missing key is malformed and reported under the key.
  bool Flag(const IJsonValue& rule, std::u16string_view key, bool& valid) {
    IJsonValue v = Lookup(rule, key);
    if (!v) return false;
    if (!v->IsKind(skBoolean)) {
      Report(0, std::u16string(key));
      valid = false;
      return false;
    }
    return v->ToBoolean();
  }

  // The bounds object a rule gives under key; a bound that is not an object is a rule error.
  TJsonTableString* Bounds(const IJsonValue& rule, std::u16string_view key, bool& valid) {
    IJsonValue bounds = Lookup(rule, key);
    if (!bounds) return nullptr;
    TJsonTableString* t = bounds->ToTable();
    if (!t) {
      // This is reported with an empty path rather than the value's, and the caller then skips
      // every bound.
      Report(0, {});
      valid = false;
    }
    return t;
  }

  // Each bound is read with ToInteger, so a bound of 2.5 acts as 2. "min" and "max" are inclusive;
  // "minex" and "maxex" are exclusive. Each violated bound is reported on its own: n = 3 under
  // {"min": 5, "maxex": 3} gives two reports of code 7 at the same path.
  void CheckLength(const IJsonValue& rule, int64_t n, const std::u16string& path, bool& valid) {
    TJsonTableString* t = Bounds(rule, u"length", valid);
    if (!t) return;
    auto bound = [&](std::u16string_view key, auto violated) {
      IJsonValue b = t->GetMember(key);
      if (b && violated(b->ToInteger())) {
        Report(7, path);
        valid = false;
      }
    };
    bound(u"min", [n](int64_t b) { return n < b; });
    bound(u"max", [n](int64_t b) { return n > b; });
    bound(u"minex", [n](int64_t b) { return n <= b; });
    bound(u"maxex", [n](int64_t b) { return n >= b; });
  }

  // The bound is compared with the value, so soGreater means the bound lies above the value, which
  // breaks "min". If either side is a string, the two are compared as text: a string value "9"
  // against {"min": "10"} compares "10" with "9", gets soLess, and passes. A bound that cannot be
  // compared, such as an object, gives soError and is ignored.
  void CheckRange(const IJsonValue& rule, const IJsonValue& value, const std::u16string& path, bool& valid) {
    TJsonTableString* t = Bounds(rule, u"range", valid);
    if (!t) return;
    auto bound = [&](std::u16string_view key, auto violated) {
      IJsonValue b = t->GetMember(key);
      if (!b) return;
      TJsonOrder order = b->Compare(value);
      if (order != soError && violated(order)) {
        Report(8, path);
        valid = false;
      }
    };
    bound(u"min", [](TJsonOrder o) { return o == soGreater; });
    bound(u"max", [](TJsonOrder o) { return o == soLess; });
    bound(u"minex", [](TJsonOrder o) { return o == soEqual || o == soGreater; });
    bound(u"maxex", [](TJsonOrder o) { return o == soLess || o == soEqual; });
  }

  static std::u16string TextOf(const IJsonValue& v) { return v ? v->ToText() : std::u16string(); }

  void CheckSequence(const IJsonValue& value, const IJsonValue& rule, const std::u16string& path, int depth,
                     bool& valid) {
    const TJsonArray& items = *value->ToArray();
    IJsonValue itemRule = Lookup(rule, u"sequence");
    if (itemRule) {
      if (!itemRule->IsKind(skObject)) {
        Report(0, path);
        valid = false;
      } else {
        for (int32_t i = 0; i < items.Length(); ++i) {
          if (!Check(items.GetItem(i), itemRule, path + u"[" + Index(i) + u"]", depth + 1)) valid = false;
        }
        // Each item that repeats an earlier one is reported once: linear, with a hash set.
        if (Flag(itemRule, u"unique", valid)) {
          // "unique" is read from the item rule, not from the sequence rule. Items are compared by
          // ToText, so a missing item or one with empty text never counts as a repeat. For ["a",
          // "b", "a"], only the item at [2] is reported.
          std::unordered_set<std::u16string> texts;
          for (int32_t i = 0; i < items.Length(); ++i) {
            std::u16string text = TextOf(items.GetItem(i));
            if (text.empty()) continue;
            if (!texts.insert(std::move(text)).second) {
              Report(5, path + u"[" + Index(i) + u"]");
              valid = false;
            }
          }
        }
        if (TypeOf(itemRule) == tcMap) CheckUniqueMembers(items, itemRule, path, valid);
      }
    }
    if (valid) CheckLength(rule, items.Length(), path, valid);
  }

  // Collects the member names marked unique along the item rule's mapping chain. For each such
  // name, no two items may share that member's text. Items that aren't objects, lack the member,
  // or have empty member text are skipped. A repeat is reported at the item and the member, such
  // as "[3].id" after the array's path.
  void CheckUniqueMembers(const TJsonArray& items, const IJsonValue& itemRule, const std::u16string& path,
                          bool& valid) {
    std::vector<std::u16string> names;
    std::unordered_set<std::u16string> listed;
    for (const IJsonValue& mapping : Mappings(itemRule)) {
      for (const auto& [key, memberRule] : *mapping->ToTable()) {
        if (!listed.insert(key.name).second) continue;  // the nearer rule already decided
        if (JsonIsKind(memberRule, skObject) && Flag(memberRule, u"unique", valid)) names.push_back(key.name);
      }
    }
    for (const auto& name : names) {
      std::unordered_set<std::u16string> texts;
      for (int32_t i = 0; i < items.Length(); ++i) {
        IJsonValue item = items.GetItem(i);
        TJsonTableString* t = item ? item->ToTable() : nullptr;
        IJsonValue member = t ? t->GetMember(name) : IJsonValue();
        if (!member) continue;
        std::u16string text = member->ToText();
        if (text.empty()) continue;
        if (!texts.insert(std::move(text)).second) {
          Report(5, path + u"[" + Index(i) + u"]." + name);
          valid = false;
        }
      }
    }
  }

  void CheckMap(const IJsonValue& value, const IJsonValue& rule, const std::u16string& path, int depth,
                bool& valid) {
    // A null value passes the map checks, and none of the listed members is then required.
    if (value->IsKind(skNull)) return;
    if (!value->IsKind(skObject)) {
      Report(0, path);
      valid = false;
      return;
    }
    std::vector<IJsonValue> mappings = Mappings(rule);
    auto memberRule = [&](std::u16string_view name) -> IJsonValue {
      for (const auto& m : mappings)
        if (IJsonValue r = m->ToTable()->GetMember(name)) return r;
      return {};
    };
    const TJsonTableString& members = *value->ToTable();
    // Each member of the document needs an object rule in some mapping of the chain, with the
    // nearest mapping winning. A member with none, or with a non-object rule, gets code 4.
    for (const auto& [key, member] : members) {
      IJsonValue r = memberRule(key.name);
      if (JsonIsKind(r, skObject)) {
        if (!Check(member, r, path + u"." + key.name, depth + 1)) valid = false;
      } else {
        Report(4, path + u"." + key.name);
        valid = false;
      }
    }
    // Every name in any mapping of the chain must appear in the document, whatever its "required"
    // flag says. A name listed in several mappings gets code 3 only once.
    std::unordered_set<std::u16string> reported;
    for (const auto& m : mappings) {
      for (const auto& [key, r] : *m->ToTable()) {
        if (!members.HasMember(key.name) && reported.insert(key.name).second) {
          Report(3, path + u"." + key.name);
          valid = false;
        }
      }
    }
  }

  // Checks one value against one rule, recursing into members and items, and returns false on any
  // problem. Problems are reported as they are found. A wrong kind gives code 2, except for maps
  // and sequences, where it gives code 0.
  bool Check(const IJsonValue& value, const IJsonValue& rule, const std::u16string& path, int depth) {
    bool valid = true;
    if (depth > kMaxCheckDepth) {
      Report(0, path);
      return false;
    }
    // An empty handle, as an empty array slot or member gives, passes unless its rule sets
    // "required". A malformed "required" is reported by Flag and also fails.
    if (!value) {
      if (Flag(rule, u"required", valid)) {
        Report(1, path);
        valid = false;
      }
      return valid;  // a missing value has no text to look up in "enum"
    }
    TypeCode type = TypeOf(rule);
    switch (type) {
      case tcStr:
        if (!value->IsKind(skString)) {
          Report(2, path);
          valid = false;
        }
        // The length counts UTF-16 units, so a character outside the basic plane counts as two.
        if (valid) CheckLength(rule, static_cast<int64_t>(value->StringRef().size()), path, valid);
        if (valid) CheckRange(rule, value, path, valid);
        break;
      case tcInt:
      case tcFloat:
      case tcNumber:
      case tcBool:
        if (!KindFits(type, value->GetKind())) {
          Report(2, path);
          valid = false;
        }
        if (valid) CheckRange(rule, value, path, valid);
        break;
      case tcText:
      case tcScalar:
        if (!KindFits(type, value->GetKind())) {
          Report(2, path);
          valid = false;
        }
        if (valid) CheckLength(rule, static_cast<int64_t>(value->ToText().size()), path, valid);
        if (valid) CheckRange(rule, value, path, valid);
        break;
      case tcMap:
        CheckMap(value, rule, path, depth, valid);
        break;
      case tcSeq:
        if (!value->IsKind(skArray)) {
          Report(0, path);
          valid = false;
        } else {
          CheckSequence(value, rule, path, depth, valid);
        }
        break;
      case tcAny:
        break;
      case tcUnknown:
        Report(0, path);
        valid = false;
        break;
    }
    if (valid) {
      if (IJsonValue list = Lookup(rule, u"enum")) {
        TJsonArray* items = list->ToArray();
        if (!items) {
          Report(0, {});
          return false;
        }
        std::u16string text = value->ToText();
        bool found = false;
        for (const auto& item : items->Items()) {
          // Matching is by text: the value's ToText must equal an item's ToText, and an empty item
          // counts as the text "null". So the string "a" matches the item "a", and the string
          // "null" matches an empty item.
          if ((item ? item->ToText() : std::u16string(u"null")) == text) {
            found = true;
            break;
          }
        }
        if (!found) {
          Report(6, path);
          valid = false;
        }
      }
    }
    return valid;
  }

  static std::u16string Index(int32_t i) {
    std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
  }

  const TJsonValidateCallback& callback_;
  // Maps a rule name to its rule object. A later registration of the same name replaces the
  // earlier one.
  std::unordered_map<std::u16string, IJsonValue> registry_;
  std::unordered_set<const TJsonValue*> registering_;
  bool cycleFound_ = false;
};

}  // namespace

bool TJsonValue::Validate(const IJsonValue& rules, const IJsonValue& defines,
                          const TJsonValidateCallback& callback) {
  Validator v(callback);
  return v.Run(*this, rules, defines);
}

bool TJsonValue::ValidateText(const TJsonStr& rulesText, const TJsonStr& definesText,
                              const TJsonValidateCallback& callback) {
  // Empty defines text means no defines. The rules text is always parsed, and Run fails with code
  // 0 if the result is not an object.
  IJsonValue defines = definesText.view().empty() ? IJsonValue() : ParseJsonValue(definesText.view());
  return Validate(ParseJsonValue(rulesText.view()), defines, callback);
}

}  // namespace tv
