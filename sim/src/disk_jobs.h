// A simulated device's disks: the default disk and disk-group records, and the format jobs it
// runs, one disk after another at a settable pace. Internal to sim/.
#pragma once

#include <mvdevsim/sim.h>

#include <mvnet/proto_dev.h>
#include <mvnet/records.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <vector>

namespace mvdevsim::detail {

// MVNET_HDCFG: disks 0..n-1 (n = the device's disks, at most 33) of 500,000 MB in group 1.
std::vector<uint8_t> defaultHdRecord(const DeviceConfig& cfg);
// MVNET_HDGROUP_CFG: group 1 records every channel; groups 2..16 none.
std::vector<uint8_t> defaultHdGroupRecord(const DeviceConfig& cfg);
// The disk numbers the disk record lists (its count bounded by its 33 entries).
std::vector<int32_t> diskNumbers(std::span<const uint8_t> hdRecord);
// The disk record after a disk was formatted: its free space is its capacity, its state normal.
void markFormatted(std::vector<uint8_t>& hdRecord, int32_t disk);
// The work state's disk slots from the disk record, in its order: sleeping disks report 1,
// disks in any state but normal 2.
void fillDiskStates(std::span<const uint8_t> hdRecord, MVNET_DISKSTATE (&disks)[33]);

class DiskJobs {
 public:
  // A new job over `disks` (one, or every disk of the record for MVNET_ALL_DISKS): status 0 and
  // its number, 27 while a running job holds one of them, 10 for a disk the record lacks.
  uint32_t start(std::span<const int32_t> recordDisks, int32_t disk, int32_t* job);
  // Where a job stands; `finished` gets the disks whose format ended well since the last query.
  uint32_t progress(int32_t job, mvnet::proto::FormatProgressMsg* out, std::vector<int32_t>* finished);
  // Milliseconds per percent of one disk (0: a job ends at its next query).
  void setPaceMs(int ms);
  // The job that formats `disk` (now or later) ends abnormally when it gets there.
  void failDisk(int32_t disk);
  int running() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Job {
    std::vector<int32_t> disks;
    int64_t units = 0;  // percent points done over all its disks
    Clock::time_point last;
    int state = 0;
    size_t reported = 0;  // disks already handed out as finished
  };
  void advance(Job& j, Clock::time_point now);
  bool holds(const Job& j, int32_t disk) const;

  mutable std::mutex m_;
  int paceMs_ = 20;
  std::set<int32_t> failing_;
  std::map<int32_t, Job> jobs_;
  int32_t next_ = 1;
};

}  // namespace mvdevsim::detail
