// GetPhoto as an application calls it: a host program in a folder of its own beside its
// "DVRInfo", the device simulator on loopback, the pictures decoded by libjpeg-turbo.
#include <MVNetSDK.h>
#include <dvrinfo/dvr_info.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto_dev.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/free_port.h>
#include <testsupport/psnr.h>
#include <testsupport/sim_device.h>
#include <turbojpeg.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs GetPhoto inside a separate host process and checks it from three sides: the result code the
// process prints, the events the simulated devices recorded, and the files left in the folder that
// plays drive C:. Each test gets a fresh simulator and temporary folder, into which the host
// program is copied so that the library finds the "DVRInfo" written there. A fault has to be set
// before the host runs, and the events are read only after waiting for them, since a link's close
// can arrive after the process has ended. The second fixture builds on the first but calls the
// SDK's capture directly in the test process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using mvdevsim::Event;

// 10:20:30 as seconds, 37230. The scene start is fixed so that a test can compute the picture it
// expects instead of depending on the clock.
constexpr uint32_t kSceneSecond = 10 * 3600 + 20 * 60 + 30;
constexpr auto kCaptureOp = static_cast<uint32_t>(mvnet::proto::DeviceOp::CaptureJpeg);

mvdevsim::DeviceConfig device(const std::string& name, int analogue, int ip) {
  mvdevsim::DeviceConfig d = testsupport::simDevice(name, analogue);
  d.serial = "SN-" + name;
  d.ipChannels = ip;
  d.sceneStartSeconds = kSceneSecond;
  // Passwords for the Base64 cases: 5, 4 and 3 bytes.
  d.users = {{"admin", "12345"}, {"four", "1234"}, {"three", "123"}};
  return d;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An empty `y` means the picture could not be decoded; width and height alone don't prove it, as
// they come from the header.
struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> y;
};

Gray decodeLuma(const std::string& jpg) {
  Gray g;
  tjhandle h = tjInitDecompress();
  int sub = 0, cs = 0;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(jpg.data()));
  if (tjDecompressHeader3(h, data, jpg.size(), &g.width, &g.height, &sub, &cs) == 0) {
    g.y.resize(static_cast<size_t>(g.width) * g.height);
    // Pitch 0 means rows without padding, which is what the width * height buffer above has room
    // for.
    if (tjDecompress2(h, data, jpg.size(), g.y.data(), g.width, 0, g.height, TJPF_GRAY, 0) != 0)
      g.y.clear();
  }
  tjDestroy(h);
  return g;
}

class GetPhotoTest : public ::testing::Test {
 public:  // the fault table's steps reach the simulator and the start-up file
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/mv05-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "C");
    host_ = dir_ / "mv05_host";
    // A copy and not a link or the original path: GetPhoto looks for "DVRInfo" in the folder of
    // the running program, so the program itself has to lie in dir_.
    fs::copy_file(MV05_HOST, host_);
    // The Base64 form of admin's password 12345, so a test that changes nothing logs in
    // successfully.
    writeDvrInfo("admin", "MTIzNDU=");
  }
  void TearDown() override {
    sim_.stop();
    // With an error code, remove_all reports a failed clean-up here instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // content is on disk before a host process starts.
  void writeDvrInfo(const std::string& user, const std::string& password) {
    std::ofstream(dir_ / "DVRInfo") << "[DVRInfo]\nUser=" << user << "\nPassword=" << password
                                    << "\n";
  }
  // Runs the host program with these arguments and drive C: in the test's folder; its output.
  std::string host(const std::vector<std::string>& args) {
    std::vector<std::string> all{host_.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must be complete by now; growing
    // it later could move them. The same holds for `env` and `envp` below.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Our drive table goes in first and an inherited MV_DRIVES is left out, so the caller's
    // environment cannot redirect C:.
    std::vector<std::string> env{"MV_DRIVES=C=" + (dir_ / "C").string()};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "MV_DRIVES", 9) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return "pipe";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and `pid` is meaningful only when that is 0;
    // the read and the wait below both depend on it.
    int rc = posix_spawn(&pid, host_.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFd[1]);
    std::string out;
    char buf[256];
    // Reads to the end of the output before waiting, because a child blocked on a full pipe would
    // never exit. The end is seen only because the parent has closed its own writing end.
    for (ssize_t n; rc == 0 && (n = ::read(pipeFd[0], buf, sizeof(buf))) > 0;) out.append(buf, n);
    ::close(pipeFd[0]);
    int status = 0;
    // Reaps the child. Its exit status isn't looked at; tests judge the printed text, which is
    // empty if the program could not start.
    if (rc == 0) ::waitpid(pid, &status, 0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string photo(size_t dev, int channel, const std::string& file = "C:\\pic.jpg") {
    return host({"127.0.0.1", std::to_string(sim_.port(dev)), std::to_string(channel), file});
  }
  // The device's events once `count` have come (a link's close is seen just after the host ends).
  std::vector<Event::Kind> kinds(size_t dev, size_t count) const {
    // The outcome of the wait is not checked: the full list is returned, so missing and surplus
    // events both show up in the caller's comparison.
    sim_.waitForEvents(dev, count, 5000);
    std::vector<Event::Kind> k;
    for (const auto& e : sim_.events(dev)) k.push_back(e.kind);
    return k;
  }

  // The index is the `dev` argument used throughout: 0 has 4 analogue and 8 IP channels, 1 only 2
  // IP channels, 2 only 8 analogue ones.
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{
      {device("mixed", 4, 8), device("ipOnly", 0, 2), device("analogue", 8, 0)}}};
  std::string err_;
  fs::path dir_, host_;
};

TEST_F(GetPhotoTest, SavesTheChannelsScenePictureAndLogsOut) {
  ASSERT_EQ(photo(0, 2), "0");
  const std::string jpg = readFile(dir_ / "C" / "pic.jpg");
  Gray shown = decodeLuma(jpg);
  ASSERT_EQ(shown.width, 352);
  ASSERT_EQ(shown.height, 288);
  const auto own = mvdevsim::livePicture(2, 352, 288, 0, kSceneSecond);
  const auto other = mvdevsim::livePicture(3, 352, 288, 0, kSceneSecond);
  const double toOwn = testsupport::psnr(shown.y, own.y);
  // JPEG is lossy, so the match is approximate: 30 dB is a mean squared error of about 65, or some
  // 8 grey levels. A failed decode scores 0, as the plane sizes differ.
  EXPECT_GT(toOwn, 30.0);
  // Being closer to channel 2 than to channel 3 shows that the right camera was taken, not just a
  // similar scene.
  EXPECT_GT(toOwn, testsupport::psnr(shown.y, other.y));

  ASSERT_TRUE(sim_.waitForEvents(0, 4, 5000));
  const auto ev = sim_.events(0);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].kind, Event::LoginOk);
  EXPECT_EQ(ev[0].user, "admin");
  EXPECT_EQ(ev[1].kind, Event::DeviceRequest);
  EXPECT_EQ(ev[1].command, kCaptureOp);
  EXPECT_EQ(ev[1].status, 0u);
  EXPECT_EQ(ev[2].kind, Event::Logout);
  EXPECT_EQ(ev[3].kind, Event::LinkClosed);
  auto shot = sim_.lastJpegCapture(0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->sizeCode, 0);
  EXPECT_EQ(shot->qualityCode, 0);
  EXPECT_EQ(shot->sceneSeconds, kSceneSecond);
  // The file holds as many bytes as the device sent, so nothing was cut off or added.
  EXPECT_EQ(shot->bytes, jpg.size());
  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "C"), fs::directory_iterator()), 1);
}

TEST_F(GetPhotoTest, ChannelsAreMappedAsTheDeviceCountsThem) {
  // On device 0, channel 6 is past the 4 analogue ones: 6 - 4 + 32 = 34. Device 1 has no analogue
  // channels, so 1 + 32 = 33. Device 2 has no IP channels and its number passes unchanged.
  struct Case {
    size_t dev;
    int channel;
    int32_t atDevice;
  } cases[] = {{0, 2, 2}, {0, 6, 34}, {1, 1, 33}, {2, 6, 6}};
  for (const auto& c : cases) {
    ASSERT_EQ(photo(c.dev, c.channel), "0") << c.dev << "/" << c.channel;
    auto shot = sim_.lastJpegCapture(c.dev);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->channel, c.atDevice) << c.dev << "/" << c.channel;
  }
}

TEST_F(GetPhotoTest, FaultsGiveTheirResultsAndTheDeviceSeesOnlyWhatWasCalled) {
  using K = Event::Kind;
  struct Case {
    const char* name;
    std::function<void(GetPhotoTest&)> fault;
    int channel;
    std::string file;
    std::string result;
    std::vector<K> events;
    bool fileMade;
  };
  // Where DeviceRequest is missing between LoginOk and Logout, the target file was refused before
  // the device was asked. Channel 20 does reach the device, as 20 - 4 + 32 = 48, beyond its 8 IP
  // channels. An empty list means that not even a connection was made.
  const std::vector<Case> cases = {
      {"login refused", [](GetPhotoTest& t) { t.sim_.setLoginFault(0, 1); }, 1, "C:\\pic.jpg", "1",
       {K::LoginFailed, K::LinkClosed}, false},
      {"capture refused", [](GetPhotoTest& t) { t.sim_.failNextCapture(0, 11); }, 1, "C:\\pic.jpg",
       "4", {K::LoginOk, K::DeviceRequest, K::Logout, K::LinkClosed}, false},
      {"logout refused", [](GetPhotoTest& t) { t.sim_.failNextLogout(0, 15); }, 1, "C:\\pic.jpg",
       "2", {K::LoginOk, K::DeviceRequest, K::Logout, K::LinkClosed}, true},
      {"channel the device lacks", nullptr, 20, "C:\\pic.jpg", "4",
       {K::LoginOk, K::DeviceRequest, K::Logout, K::LinkClosed}, false},
      {"missing folder", nullptr, 1, "C:\\none\\pic.jpg", "4", {K::LoginOk, K::Logout, K::LinkClosed}, false},
      {"unknown drive", nullptr, 1, "Q:\\pic.jpg", "4", {K::LoginOk, K::Logout, K::LinkClosed}, false},
      {"empty file name", nullptr, 1, "", "4", {K::LoginOk, K::Logout, K::LinkClosed}, false},
      {"over-long file name", nullptr, 1, "C:\\" + std::string(300, 'a') + ".jpg", "4",
       {K::LoginOk, K::Logout, K::LinkClosed}, false},
      {"no user", [](GetPhotoTest& t) { t.writeDvrInfo("", "MTIzNDU="); }, 1, "C:\\pic.jpg", "5",
       {}, false},
      {"password of no alphabet characters",
       [](GetPhotoTest& t) { t.writeDvrInfo("admin", "!!**==="); }, 1, "C:\\pic.jpg", "5", {},
       false},
      {"no start-up file", [](GetPhotoTest& t) { fs::remove(t.dir_ / "DVRInfo"); }, 1,
       "C:\\pic.jpg", "5", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearEvents(0);
    // Undoes what the previous case did to the start-up file and the picture; the case's own fault
    // must come after this, or it would be overwritten.
    writeDvrInfo("admin", "MTIzNDU=");
    fs::remove(dir_ / "C" / "pic.jpg");
    if (c.fault) c.fault(*this);
    EXPECT_EQ(photo(0, c.channel, c.file), c.result);
    // Waiting for the closing LinkClosed also keeps it from arriving after the next case has
    // cleared the events.
    EXPECT_EQ(kinds(0, c.events.size()), c.events);
    EXPECT_EQ(fs::exists(dir_ / "C" / "pic.jpg"), c.fileMade);
    // The login fault is switched off by hand. The capture fault needs no reset: the case after it
    // expects a saved picture.
    sim_.setLoginFault(0, 0);
  }
}

TEST_F(GetPhotoTest, AFailedCaptureKeepsTheFileAlreadyThere) {
  std::ofstream(dir_ / "C" / "pic.jpg") << "earlier";
  sim_.failNextCapture(0, 11);
  EXPECT_EQ(photo(0, 1), "4");
  EXPECT_EQ(readFile(dir_ / "C" / "pic.jpg"), "earlier");
  // A single entry means the failed capture left no partial or temporary file beside the old
  // picture.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "C"), fs::directory_iterator()), 1);
}

TEST_F(GetPhotoTest, UnreachableDevicesAndBadPortsAreFailedLogins) {
  EXPECT_EQ(host({"127.0.0.1", std::to_string(testsupport::freePort()), "1", "C:\\pic.jpg"}), "1");
  // Cut to 16 bits, 70000 would become port 4464; the range check refuses it before any login.
  EXPECT_EQ(host({"127.0.0.1", "70000", "1", "C:\\pic.jpg"}), "1");
  EXPECT_EQ(host({"127.0.0.1", "0", "1", "C:\\pic.jpg"}), "1");
  EXPECT_EQ(host({"", std::to_string(sim_.port(0)), "1", "C:\\pic.jpg"}), "1");
  EXPECT_TRUE(sim_.events(0).empty());
  EXPECT_FALSE(fs::exists(dir_ / "C" / "pic.jpg"));
}

TEST_F(GetPhotoTest, StartUpPasswordsDecodeAsStandardBase64) {
  struct Case {
    const char* user;
    const char* base64;  // of the user's password at the device
  } cases[] = {
      {"admin", "MTIzNDU="},      // padding ignored
      {"admin", "MT*Iz\tND U"},   // characters outside the alphabet skipped
      {"admin", "MTIzNDU"},       // 3 left over: 2 bytes
      {"four", "MTIzNA"},         // 2 left over: 1 byte
      {"three", "MTIzX"},         // 1 left over: nothing
  };
  // Result 0 proves the decoding, since the device accepts only the exact password. "MTIzNDU" is a
  // group of 4 giving "123" and 3 left over giving "45".
  for (const auto& c : cases) {
    writeDvrInfo(c.user, c.base64);
    EXPECT_EQ(photo(0, 1), "0") << c.user << " " << c.base64;
  }
}

TEST_F(GetPhotoTest, AProgramsOwnLoginSurvivesAndThreadsTakePicturesAtOnce) {
  // The second number is 1 only if the program's own login still answers after GetPhoto's logout
  // and cleanup, which relies on Init and Cleanup being counted.
  EXPECT_EQ(host({"--own", "admin", "12345", "127.0.0.1", std::to_string(sim_.port(0)), "1",
                  "C:\\own.jpg"}),
            "0 1");
  EXPECT_EQ(host({"127.0.0.1", std::to_string(sim_.port(0)), "1", "C:\\a.jpg", "C:\\b.jpg"}),
            "0 0");
  EXPECT_EQ(decodeLuma(readFile(dir_ / "C" / "a.jpg")).width, 352);
  EXPECT_EQ(decodeLuma(readFile(dir_ / "C" / "b.jpg")).width, 352);
}

// The capture call itself, for every size and quality code.
class JpegCaptureTest : public GetPhotoTest {
 protected:
  void SetUp() override {
    GetPhotoTest::SetUp();
    // MV_DRIVES is set only for spawned hosts; here the SDK runs in the test process, so the drive
    // is mapped directly.
    win::drives::set('C', (dir_ / "C").string());
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    login_ = MVNET_Login_V30("127.0.0.1", sim_.port(2), "admin", "12345", &info);
    ASSERT_GE(login_, 0);
  }
  void TearDown() override {
    // Log out while the simulator is still running; the base TearDown stops it.
    MVNET_Logout_V30(login_);
    MVNET_Cleanup();
    win::drives::reload();
    GetPhotoTest::TearDown();
  }
  std::string capture(int size, int quality) {
    MVNET_JPEGPARA p{static_cast<uint16_t>(size), static_cast<uint16_t>(quality)};
    char name[] = "C:\\shot.jpg";
    // Removes the last picture first, so a failed capture can't be mistaken for a success by
    // reading an old file.
    fs::remove(dir_ / "C" / "shot.jpg");
    if (!MVNET_CaptureJPEGPicture(login_, 1, &p, name)) return {};
    return readFile(dir_ / "C" / "shot.jpg");
  }
  LONG login_ = -1;
};

TEST_F(JpegCaptureTest, SizeCodesGiveTheirPictureSizes) {
  struct Case {
    int code, width, height;
  } cases[] = {{0, 352, 288},   {1, 176, 144},  {2, 704, 576},  {3, 1600, 1200}, {4, 800, 600},
               {5, 1280, 720},  {6, 640, 480},  {7, 1280, 960}, {8, 1600, 900}};
  for (const auto& c : cases) {
    Gray g = decodeLuma(capture(c.code, 2));
    EXPECT_EQ(g.width, c.width) << c.code;
    EXPECT_EQ(g.height, c.height) << c.code;
    EXPECT_FALSE(g.y.empty()) << c.code;
  }
}

TEST_F(JpegCaptureTest, BetterQualityIsNotSmallerAndUnknownCodesWriteNothing) {
  const size_t best = capture(2, 0).size(), better = capture(2, 1).size(),
               normal = capture(2, 2).size();
  // A failed capture returns an empty string, so without this check three failures would pass the
  // comparisons below as 0 >= 0.
  EXPECT_GT(normal, 0u);
  EXPECT_GE(best, better);
  EXPECT_GE(better, normal);
  EXPECT_TRUE(capture(9, 0).empty());
  EXPECT_TRUE(capture(0, 3).empty());
  // Reads the error of the call just before, the unknown quality code 3, so no other SDK call may
  // come in between.
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  EXPECT_FALSE(fs::exists(dir_ / "C" / "shot.jpg"));
}

}  // namespace
