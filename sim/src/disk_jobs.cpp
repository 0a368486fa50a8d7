/*
 * Builds a simulated device's default disk and group records, reads and edits disk records held as
 * raw bytes, and runs format jobs over the disks they list. No thread drives a job: advance works
 * out the progress from the time elapsed whenever start, progress or setPaceMs runs. A job counts
 * 100 units per disk in list order, so one number tells both the current disk and its percentage.
 * Its state is 0 while running, 1 when complete and 2 when stopped by a failing disk. The DiskJobs
 * members share one mutex, which the public methods take and the private ones expect to be held.
 */
#include "disk_jobs.h"

#include "device_control.h"
#include "record_bytes.h"

#include <mvnet/disk_records.h>

#include <algorithm>
#include <cstring>

namespace mvdevsim::detail {
namespace {

constexpr uint32_t kDiskCapacityMB = 500000;
constexpr size_t kMaxJobsKept = 64;

}  // namespace

std::vector<uint8_t> defaultHdRecord(const DeviceConfig& cfg) {
  MVNET_HDCFG r{};
  r.size = sizeof(r);
  // Keeps the loop below within the hd array whatever the configuration says; a negative count
  // gives a record with no disks.
  const int n = std::clamp(cfg.disks, 0, MVNET_MAX_DISKNUM_V30);
  r.hdCount = static_cast<uint32_t>(n);
  for (int k = 0; k < n; ++k) {
    MVNET_SINGLE_HD& d = r.hd[k];
    d.hdNumber = static_cast<uint32_t>(k);
    d.capacityMB = kDiskCapacityMB;
    d.freeSpaceMB = 250000 - 1000u * static_cast<uint32_t>(k);  // as the work state reports
    d.hdGroup = 1;
  }
  return bytesOf(r);
}

std::vector<uint8_t> defaultHdGroupRecord(const DeviceConfig& cfg) {
  MVNET_HDGROUP_CFG r{};
  r.size = sizeof(r);
  r.groupCount = MVNET_MAX_HD_GROUP;
  // Group numbers start at 1, so groups[0] is group 1, the one defaultHdRecord puts its disks in.
  for (int g = 0; g < MVNET_MAX_HD_GROUP; ++g) r.groups[g].hdGroupNumber = static_cast<uint32_t>(g + 1);
  for (int i = 0; i < std::clamp(cfg.analogChannels, 0, 32); ++i) r.groups[0].channels[i] = 1;
  // IP channels take slots 32 to 63, after the 32 analogue ones, even when fewer analogue channels
  // exist.
  for (int i = 0; i < std::clamp(cfg.ipChannels, 0, 32); ++i) r.groups[0].channels[32 + i] = 1;
  return bytesOf(r);
}

std::vector<int32_t> diskNumbers(std::span<const uint8_t> hdRecord) {
  std::vector<int32_t> v;
  // A record of the wrong size yields an empty list, which start answers with kChannelError.
  if (hdRecord.size() != sizeof(MVNET_HDCFG)) return v;
  MVNET_HDCFG r;
  std::memcpy(&r, hdRecord.data(), sizeof(r));
  const uint32_t n = std::min<uint32_t>(r.hdCount, MVNET_MAX_DISKNUM_V30);
  for (uint32_t k = 0; k < n; ++k) v.push_back(static_cast<int32_t>(r.hd[k].hdNumber));
  return v;
}

void markFormatted(std::vector<uint8_t>& hdRecord, int32_t disk) {
  if (hdRecord.size() != sizeof(MVNET_HDCFG)) return;
  auto* r = reinterpret_cast<MVNET_HDCFG*>(hdRecord.data());
  const uint32_t n = std::min<uint32_t>(r->hdCount, MVNET_MAX_DISKNUM_V30);
  for (uint32_t k = 0; k < n; ++k)
    if (static_cast<int32_t>(r->hd[k].hdNumber) == disk) {
      r->hd[k].freeSpaceMB = r->hd[k].capacityMB;
      r->hd[k].hdStatus = 0;
    }
}

// Writes only the slots of listed disks, so the caller must have set the remaining ones.
void fillDiskStates(std::span<const uint8_t> hdRecord, MVNET_DISKSTATE (&disks)[33]) {
  if (hdRecord.size() != sizeof(MVNET_HDCFG)) return;
  MVNET_HDCFG r;
  std::memcpy(&r, hdRecord.data(), sizeof(r));
  const uint32_t n = std::min<uint32_t>(r.hdCount, MVNET_MAX_DISKNUM_V30);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t status = r.hd[k].hdStatus;
    disks[k] = {r.hd[k].capacityMB, r.hd[k].freeSpaceMB, status == 0 ? 0u : status == 5 ? 1u : 2u};
  }
}

bool DiskJobs::holds(const Job& j, int32_t disk) const {
  return std::find(j.disks.begin(), j.disks.end(), disk) != j.disks.end();
}

void DiskJobs::advance(Job& j, Clock::time_point now) {
  if (j.state != 0) return;
  const int64_t total = 100 * static_cast<int64_t>(j.disks.size());
  const int64_t before = j.units;
  if (paceMs_ <= 0) {
    j.units = total;
  } else {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - j.last).count();
    const int64_t step = ms / paceMs_;
    j.units = std::min(total, j.units + step);
    // Moves on by whole steps only, so the remainder counts next time: at 20 ms per percent, 50 ms
    // gives 2 units and leaves 10 ms over.
    j.last += std::chrono::milliseconds(step * paceMs_);
  }
  // A failing disk not finished before this step stops the job where that disk begins.
  for (size_t k = 0; k < j.disks.size(); ++k)
    if (failing_.count(j.disks[k]) && before < static_cast<int64_t>(k + 1) * 100 &&
        j.units >= static_cast<int64_t>(k) * 100) {
      // With disks {4, 7} and 7 failing, a jump from 90 to 130 units is cut back to 100, where
      // disk 7 begins. If disk 7 already stood at 150, the job keeps 150, so progress never runs
      // backwards.
      j.units = std::max(before, static_cast<int64_t>(k) * 100);
      j.state = 2;
      // The failure is used up here, so a later job can format the same disk.
      failing_.erase(j.disks[k]);
      return;
    }
  if (j.units >= total) j.state = 1;
}

uint32_t DiskJobs::start(std::span<const int32_t> recordDisks, int32_t disk, int32_t* job) {
  std::vector<int32_t> disks;
  if (disk == MVNET_ALL_DISKS) {
    disks.assign(recordDisks.begin(), recordDisks.end());
    // An empty job must not be stored, as progress indexes the last disk by size minus one.
    if (disks.empty()) return status::kChannelError;
  } else {
    if (std::find(recordDisks.begin(), recordDisks.end(), disk) == recordDisks.end())
      return status::kChannelError;
    disks = {disk};
  }
  std::lock_guard lk(m_);
  const auto now = Clock::now();
  for (auto& [id, j] : jobs_) {
    // Brings each job up to date first, so one whose time has run out no longer holds its disks.
    advance(j, now);
    if (j.state != 0) continue;
    for (int32_t d : disks)
      if (holds(j, d)) return MVNET_DISK_FORMATING;
  }
  while (jobs_.size() >= kMaxJobsKept) {  // the oldest ended job makes room
    // The map is ordered by job number, so the first ended job found is the oldest. Running jobs
    // are not dropped; if all kept ones run, the new job is refused.
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [](const auto& e) { return e.second.state != 0; });
    if (it == jobs_.end()) return status::kTooManyLinks;
    jobs_.erase(it);
  }
  const int32_t id = next_++;
  jobs_[id] = Job{std::move(disks), 0, now, 0, 0};
  *job = id;
  return status::kOk;
}

uint32_t DiskJobs::progress(int32_t job, mvnet::proto::FormatProgressMsg* out,
                            std::vector<int32_t>* finished) {
  std::lock_guard lk(m_);
  auto it = jobs_.find(job);
  if (it == jobs_.end()) return status::kParameterError;
  Job& j = it->second;
  advance(j, Clock::now());
  const size_t n = j.disks.size();
  const size_t done = static_cast<size_t>(std::min<int64_t>(j.units / 100, static_cast<int64_t>(n)));
  // Appends just the disks completed since the last call, as reported remembers how far earlier
  // calls got.
  for (; j.reported < done; ++j.reported) finished->push_back(j.disks[j.reported]);
  const size_t current = std::min(done, n - 1);
  out->currentDisk = j.disks[current];
  // With three disks and 250 units, two are done and the third stands at 50.
  out->position = j.state == 1 ? 100 : static_cast<int32_t>(j.units - 100 * static_cast<int64_t>(current));
  out->state = j.state;
  return status::kOk;
}

void DiskJobs::setPaceMs(int ms) {
  std::lock_guard lk(m_);
  const auto now = Clock::now();
  for (auto& [id, j] : jobs_) advance(j, now);  // what was done at the old pace stays done
  paceMs_ = std::max(0, ms);
}

void DiskJobs::failDisk(int32_t disk) {
  std::lock_guard lk(m_);
  failing_.insert(disk);
}

// Counts states as the last advance left them, without working out the time elapsed since.
int DiskJobs::running() const {
  std::lock_guard lk(m_);
  return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& e) { return e.second.state == 0; }));
}

}  // namespace mvdevsim::detail
