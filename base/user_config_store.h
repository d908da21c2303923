#pragma once
// The JSON document of config.user.json, kept in member order with unknown
// members preserved. It lives with the runtime context that owns it.
#include <nlohmann/json.hpp>

namespace qx {

struct UserConfigStore {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
};

}  // namespace qx
