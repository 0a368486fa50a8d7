// Seeds of the alarm fuzzer: a device's record of every alarm kind (the simulator's builders),
// at its own length, behind the kind and length bytes the fuzzer reads.
#include <testsupport/fuzz_seeds.h>

#include <mvdevsim/alarms.h>

#include <string>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    // The fuzzer's kinds, in its order.
    const int32_t kinds[] = {0x1100, 0x4000, 0x1102, 0x1103, 0x1500, 0x4001, 0x4002};
    for (uint8_t k = 0; k < 7; ++k) {
      std::vector<uint8_t> record;
      if (kinds[k] == 0x4000) {
        MVNET_ALARMINFO_V30 v{};
        v.alarmType = 3;  // motion
        v.channel[0] = 1;
        v.alarmRelateChannel[1] = 1;
        record = mvdevsim::recordBytes(v);
      } else if (kinds[k] == 0x1100) {
        MVNET_ALARMINFO v{};
        v.alarmType = 0;  // an alarm input
        v.alarmInputNumber = 2;
        v.alarmOutputStatus[0] = 1;
        record = mvdevsim::recordBytes(v);
      } else {
        record = mvdevsim::alarmRecord(kinds[k]);
        if (record.size() >= 4) record[0] = 1;
      }
      const uint8_t choice[] = {k, 1};  // 1: the kind's own length
      corpus.add("kind-" + std::to_string(kinds[k]), testsupport::concat({choice, record}));
    }
  });
}
