// Fuzzes the reader of a cluster run's record, which a later panel reads as outside data.
// Whatever the bytes, reading ends with a record or a reason; a record read is whole (every
// scene has its bands, every band its scene), and composed again it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cluster/run_record.h"
#include "require.h"

using orv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto record = orv::cluster::parse_record(bytes, &why);
  if (!record) {
    require(!why.empty());
    return 0;
  }
  require(record->pictures_before.size() == record->plan.scenes.size());
  for (const orv::cluster::ScenePlan& scene : record->plan.scenes) {
    require(!scene.tasks.empty());
    for (const std::size_t t : scene.tasks) require(t < record->plan.tasks.size());
  }
  const std::string again = orv::cluster::compose_record(*record);
  std::string why_again;
  const auto back = orv::cluster::parse_record(again, &why_again);
  require(back.has_value());
  require(orv::cluster::compose_record(*back) == again);
  return 0;
}
