#include "json/json.h"

namespace tv {

bool TJsonValue::Validate(const IJsonValue&, const IJsonValue&, const TJsonValidateCallback& callback) {
  if (callback) callback(0, std::u16string());
  return false;
}

bool TJsonValue::ValidateText(const TJsonStr& rulesText, const TJsonStr& definesText,
                              const TJsonValidateCallback& callback) {
  return Validate(ParseJsonValue(rulesText.view()), ParseJsonValue(definesText.view()), callback);
}

}  // namespace tv
