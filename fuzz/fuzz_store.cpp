// Store files: whatever parses must serialise and parse back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "glimmora/store.h"

// Input that the parser refuses ends the run without complaint. Accepted values are written out
// and parsed again, and a failure or difference aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::map<std::string, gm::StoreValue> values;
  std::string error;
  if (!gm::Store::parse(bytes, values, error)) return 0;
  std::map<std::string, gm::StoreValue> again;
  if (!gm::Store::parse(gm::Store::serialize(values), again, error)) std::abort();
  // With equal counts, finding every old key below also proves that no key was added.
  if (again.size() != values.size()) std::abort();
  for (const auto& [key, v] : values) {
    const auto it = again.find(key);
    if (it == again.end() || it->second.type != v.type) std::abort();
    // Only the member that belongs to the type is compared.
    if (v.type == gm::StoreValue::Type::Int ? it->second.intValue != v.intValue
                                            : it->second.boolValue != v.boolValue)
      std::abort();
  }
  return 0;
}
