// The C-runtime requests served against the host OS, through the "CRunTime" channel and the
// server's workers.
#include "crt_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <ctime>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

// Sends C-runtime requests by number and compares the answers with what the host OS reports. Apart
// from the first test, which calls the translation tables directly, each test registers a program
// and acts as its DSP side. Texts and buffers are placed in the simulated SDRAM with putText,
// putBytes and alloc; call passes their DSP addresses, and host gives the test a pointer to the
// same bytes. An answer carries a result, an error in the DSP's own numbering and a status. The
// constants here are open flags as the DSP passes them.
constexpr uint32_t kRdWr = 2, kCreate = 0x200, kTrunc = 0x400, kAppend = 0x8;

TEST(CrtTables, OpenFlagsOriginsAndErrorNumbers) {
  struct Flags {
    // Flags go through two steps. DSP 0x10E0A becomes 0x870A, which hostOpenFlags below turns into
    // O_RDWR, O_APPEND, O_CREAT, O_TRUNC and O_EXCL; the remaining 0x8000 yields no host flag.
    // Access mode 3 falls back to 0, and the unknown bit 0x40000 is dropped.
    uint32_t dsp, host;
  } flags[] = {{0x0, 0x0}, {0x1, 0x1}, {0x2, 0x2}, {0x3, 0x0}, {0x10E0A, 0x870A}, {0x40000, 0x0}};
  for (auto& f : flags) EXPECT_EQ(tmcrt::openFlagsToHost(f.dsp), f.host) << std::hex << f.dsp;
  EXPECT_EQ(tmcrt::hostOpenFlags(0x870A), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_EXCL);
  EXPECT_EQ(tmcrt::seekOrigin(2), 2);
  EXPECT_EQ(tmcrt::seekOrigin(3), -1);
  // Several host codes may share one DSP code: 38 and 10063 both give 35. Codes from 10004 up
  // follow Winsock numbering, such as 10035 for would-block, and an unknown code like 12345 passes
  // through unchanged.
  struct Err {
    int32_t host;
    uint32_t dsp;
  } errs[] = {{-5, 1},       {0, 0},         {2, 2},         {38, 35},       {10063, 35},    {39, 37},
              {40, 39},      {10092, 39},    {41, 38},       {10066, 38},    {10004, 4},     {10024, 24},
              {10035, 20515}, {10061, 20541}, {10062, 20535}, {10071, 20535}, {10064, 20544}, {11002, 20544},
              {10065, 20545}, {11001, 20545}, {11004, 20545}, {10069, 28},    {10070, 20534}, {10091, 20515},
              {10101, 20537}, {12345, 12345}};
  for (auto& e : errs) EXPECT_EQ(tmcrt::dspErrorNumber(e.host), e.dsp) << e.host;
  // Host codes of this system into the numbering the table expects.
  EXPECT_EQ(tmcrt::dspErrorNumber(tmcrt::runtimeErrno(ENOTEMPTY)), 38u);
  // Linux numbers this error 36, while the table gives 35 for 38 or 10063, so runtimeErrno has to
  // renumber it first. Likewise ENOTEMPTY is 39 on Linux, which the table alone would turn into 37
  // instead of 38.
  EXPECT_EQ(tmcrt::dspErrorNumber(tmcrt::runtimeErrno(ENAMETOOLONG)), 35u);
  EXPECT_EQ(tmcrt::dspErrorNumber(tmcrt::socketError(EWOULDBLOCK)), 20515u);
  EXPECT_EQ(tmcrt::dspErrorNumber(tmcrt::socketError(ECONNREFUSED)), 20541u);
  EXPECT_EQ(tmcrt::dspErrorNumber(tmcrt::lookupError(EAI_NONAME)), 20545u);
}

TEST(CrtFiles, OpenWriteSeekReadStatAgainstTheHost) {
  Registry reg;
  Server server;
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);
  TempDir dir;
  std::string path = dir.file("data.bin");
  int32_t fd = crt.open(path, kRdWr | kCreate | kTrunc | 0x10000, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(crt.lastError(), 0u);
  EXPECT_EQ(crt.write(fd, "hello, host", 11), 11);
  // Offset 7 is the "h" of "host", so the read below asks for 8 bytes and gets the 4 that are
  // left.
  EXPECT_EQ(crt.call(4, {static_cast<uint32_t>(fd), 7, 0}).result, 7);
  EXPECT_EQ(crt.call(4, {static_cast<uint32_t>(fd), 0, 3}).result, -1) << "origin 3 becomes -1";
  char buf[8] = {};
  // Also shows that the failed seek just before did not move the file position.
  EXPECT_EQ(crt.read(fd, buf, 8), 4);
  EXPECT_STREQ(buf, "host");

  struct stat host {};
  ASSERT_EQ(::stat(path.c_str(), &host), 0);
  // Request 1 takes a descriptor and request 23 a path; both must fill the same 15-word record.
  for (uint32_t code : {1u, 23u}) {
    uint32_t rec = crt.alloc(64);
    uint32_t a1 = code == 1 ? static_cast<uint32_t>(fd) : crt.putText(path);
    ASSERT_EQ(crt.call(code, {a1, rec}).result, 0) << code;
    uint32_t w[15];
    std::memcpy(w, crt.host(rec, 60), 60);
    // The record holds 32-bit words, so the host's wider inode number is compared after
    // truncation.
    EXPECT_EQ(w[1], static_cast<uint32_t>(host.st_ino));
    EXPECT_EQ(w[2], static_cast<uint32_t>(host.st_mode));
    // The file size, the 11 bytes of "hello, host".
    EXPECT_EQ(w[7], 11u);
    EXPECT_EQ(w[10], static_cast<uint32_t>(host.st_mtime));
    EXPECT_EQ(w[14], 4096u);
  }
  EXPECT_EQ(crt.close(fd), 0);
  // The descriptor was closed just above, so a second close must report a bad descriptor.
  EXPECT_EQ(crt.call(6, {static_cast<uint32_t>(fd)}).result, -1);
  EXPECT_EQ(crt.lastError(), 9u) << "EBADF";

  // The rows depend on their order, since each works on what earlier ones left behind. The file is
  // moved to moved.bin, so looking it up under its old path gives error 2. Making the directory
  // twice gives 17, removing it while it holds x gives 38, and it goes once x is deleted.
  struct Op {
    uint32_t code;
    std::string a1, a2;
    int32_t result;
    uint32_t error;
  } ops[] = {
      {33, path, "", 0, 0},
      {58, path, dir.file("moved.bin"), 0, 0},
      {33, path, "", -1, 2},
      {28, dir.file("sub"), "", 0, 0},
      {28, dir.file("sub"), "", -1, 17},
      {58, dir.file("moved.bin"), dir.file("sub/x"), 0, 0},
      {29, dir.file("sub"), "", -1, 38},
      {7, dir.file("sub/x"), "", 0, 0},
      {29, dir.file("sub"), "", 0, 0},
      {7, dir.file("sub/x"), "", -1, 2},
      {0, dir.file("none/x"), "", -1, 2},
  };
  for (auto& op : ops) {
    crt.reset();
    uint32_t a1 = crt.putText(op.a1);
    // A request with one path gets address 0 as its second argument.
    uint32_t a2 = op.a2.empty() ? 0 : crt.putText(op.a2);
    auto r = crt.call(op.code, {a1, a2});
    EXPECT_EQ(r.result, op.result) << op.code << " " << op.a1;
    EXPECT_EQ(r.error, op.error) << op.code << " " << op.a1;
    EXPECT_EQ(r.status, 1u);
  }
}

TEST(CrtFiles, AddressesOutsideTheProgramFailOrGoUnanswered) {
  Registry reg;
  Server server;
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);
  TempDir dir;
  int32_t fd = crt.open(dir.file("f"), kRdWr | kCreate, 0644);
  ASSERT_GE(fd, 0);
  // One past the last byte of the program's memory.
  uint32_t end = tmsim::sdramDspBase(0) + tmsim::dsp::sdramSize(0);
  struct Case {
    // The buffers in turn cross the end, start at the end, lie below the SDRAM, wrap round and
    // belong to DSP 1. In the fourth, end - 4 plus 0xFFFFFFF0 is end - 20 in 32 bits, so a check
    // on a wrapped sum would accept it.
    uint32_t buffer, count;
  } cases[] = {{end - 4, 8}, {end, 1}, {0x20, 4}, {end - 4, 0xFFFFFFF0}, {tmsim::sdramDspBase(1), 4}};
  for (auto& c : cases) {
    auto r = crt.call(5, {static_cast<uint32_t>(fd), c.buffer, c.count});
    EXPECT_EQ(r.result, -1) << std::hex << c.buffer;
    EXPECT_EQ(r.error, 14u) << "EFAULT";
  }
  uint32_t pathAtEnd = end - 3;  // a text without its NUL inside SDRAM
  // Fills the last three bytes of memory, so a search for the NUL would have to leave the SDRAM.
  std::memcpy(tmsim::dsp::view(0, pathAtEnd, 3), "abc", 3);
  EXPECT_EQ(crt.call(0, {pathAtEnd, 0, 0}).error, 14u);
  // A block that does not lie wholly in the program's memory is not served at all.
  EXPECT_FALSE(crt.post(end - 40, std::chrono::milliseconds(300)));
  // This address is valid memory, but of DSP 1, and the program runs on DSP 0. Staying unanswered
  // for 300 ms counts as not served.
  EXPECT_FALSE(crt.post(tmsim::sdramDspBase(1) + 0x1000, std::chrono::milliseconds(300)));
  crt.close(fd);
}

TEST(CrtStreams, StandardStreamsOfTheSlot) {
  Registry reg;
  Server server;
  Pipe in, out;
  ASSERT_TRUE(server.start(1, TMCRT_SIGNAL_EXIT, in.r, out.w, out.w));
  auto crt = server.crt(1);
  int32_t so = crt.open("/dev/stdout", 1);
  // Stream codes carry the slot from bit 27 up, so slot 1 gives 0x08000000 | 0x015A5A5A =
  // 0x095A5A5A.
  EXPECT_EQ(static_cast<uint32_t>(so), (1u << 27) | 0x15A5A5Au);
  int32_t si = crt.open("/dev/stdin", 0);
  EXPECT_EQ(crt.write(so, "line\n", 5), 5);
  char got[8] = {};
  ASSERT_EQ(::read(out.r, got, 5), 5);
  EXPECT_STREQ(got, "line\n");
  ASSERT_EQ(::write(in.w, "ab\r\ncd\r\n", 8), 8);
  char buf[16] = {};
  // Standard input is read as text: each CR LF becomes a single newline, so 8 bytes in the pipe
  // arrive as 6.
  EXPECT_EQ(crt.read(si, buf, 16), 6);
  EXPECT_EQ(std::string(buf, 6), "ab\ncd\n");
  EXPECT_EQ(crt.call(2, {static_cast<uint32_t>(so)}).result, 1);
  EXPECT_EQ(crt.call(2, {tmcrtStreamCode(7, 1)}).result, 0) << "an empty slot";
  // With no program in slot 7 the write reports 0 bytes, not an error.
  EXPECT_EQ(crt.write(static_cast<int32_t>(tmcrtStreamCode(7, 1)), "x", 1), 0);
  uint32_t rec = crt.alloc(64);
  ASSERT_EQ(crt.call(1, {static_cast<uint32_t>(so), rec}).result, 0);
  uint32_t w[8];
  std::memcpy(w, crt.host(rec, 32), 32);
  // 0x2000 is the file type of a character device. The program sees that type even though the host
  // end is a pipe.
  EXPECT_EQ(w[2], 0x2000u);
  EXPECT_EQ(w[7], 512u);
  // Standard streams cannot be positioned.
  EXPECT_EQ(crt.call(4, {static_cast<uint32_t>(so), 0, 0}).result, -1);
  EXPECT_EQ(crt.close(so), 0);
  EXPECT_EQ(crt.write(so, "again", 5), 5) << "closing a standard stream leaves it open";
}

TEST(CrtStreams, ConsoleSwitchedOffReadsAndWritesNothing) {
  Registry reg;
  Server server;
  Pipe in, out;
  ASSERT_TRUE(server.start(0, TMCRT_SIGNAL_EXIT | TMCRT_NO_CONSOLE_IO, in.r, out.w, out.w));
  auto crt = server.crt(0);
  // Two bytes are waiting in the pipe, so the 0 returned below comes from the flag and not from a
  // lack of input.
  ASSERT_EQ(::write(in.w, "zz", 2), 2);
  char buf[4];
  EXPECT_EQ(crt.read(static_cast<int32_t>(tmcrtStreamCode(0, 0)), buf, 4), 0);
  EXPECT_EQ(crt.write(static_cast<int32_t>(tmcrtStreamCode(0, 1)), "x", 1), 0);
}

TEST(CrtEnvironment, EnvironmentArgumentsTimeAndTemporaryNames) {
  Registry reg;
  Server server;
  ASSERT_TRUE(server.start(0, TMCRT_SIGNAL_EXIT, -1, -1, -1, {"dspcore.img"}));
  auto crt = server.crt(0);
  ::unsetenv("DSPHOST_TEST_VAR");
  uint32_t out = crt.alloc(16);
  // The fill pattern makes a stray write visible when the variable is missing.
  std::memset(crt.host(out, 16), 0xEE, 16);
  auto r = crt.call(9, {16, crt.putText("DSPHOST_TEST_VAR")}, out);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(crt.host(out, 16)[0], 0xEE) << "the output buffer stays untouched";
  // Sets the variable from one "NAME=value" text. The value is 18 characters long, two more than
  // the 16-byte buffer used next.
  EXPECT_EQ(crt.call(30, {crt.putText("DSPHOST_TEST_VAR=0123456789ABCDEFGH")}).result, 0);
  r = crt.call(9, {16, crt.putText("DSPHOST_TEST_VAR")}, out);
  EXPECT_EQ(static_cast<uint32_t>(r.result), out);
  // The length is given explicitly because the filled buffer holds no NUL to stop at.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(crt.host(out, 16)), 16), "0123456789ABCDEF")
      << "a value that fills the buffer is copied without terminator";
  std::string v;
  ASSERT_TRUE(crt.getenv("DSPHOST_TEST_VAR", &v));
  // The helper returns all 18 characters, so it is not bound to the 16 bytes used above.
  EXPECT_EQ(v, "0123456789ABCDEFGH");

  r = crt.call(16);
  EXPECT_EQ(r.result, 1);
  // The space the arguments need: the 11 characters of "dspcore.img" plus the NUL.
  EXPECT_EQ(crt.argument(1), 12u);
  uint32_t args = crt.alloc(12);
  crt.call(17, {}, args);
  EXPECT_STREQ(reinterpret_cast<char*>(crt.host(args, 12)), "dspcore.img");

  uint32_t tw = crt.alloc(4);
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  r = crt.call(11, {tw});
  uint32_t stored;
  std::memcpy(&stored, crt.host(tw, 4), 4);
  EXPECT_GE(static_cast<uint32_t>(r.result), before);
  // Five seconds of slack keep a slow machine from failing the test.
  EXPECT_LE(static_cast<uint32_t>(r.result), before + 5);
  // The time is both returned and stored at the given address, and the two must agree.
  EXPECT_EQ(stored, static_cast<uint32_t>(r.result));

  TempDir dir;
  uint32_t tmpl = crt.putText(dir.file("tmXXXXXX"));
  uint32_t name = crt.alloc(128);
  r = crt.call(8, {128, tmpl}, name);
  EXPECT_EQ(static_cast<uint32_t>(r.result), name);
  std::string made = reinterpret_cast<char*>(crt.host(name, 128));
  EXPECT_EQ(made.size(), dir.file("tmXXXXXX").size());
  EXPECT_EQ(made.find("XXXXXX"), std::string::npos);
  struct stat st;
  // The request only makes up a name and must not create the file.
  EXPECT_NE(::stat(made.c_str(), &st), 0) << "a name not in use";

  r = crt.call(52);
  // Status 0 with error 39 marks a request the server does not carry out; the file operations
  // above are answered with status 1, even when they fail.
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.error, 39u);
  EXPECT_EQ(crt.call(31, {5}).result, 0);
}

TEST(CrtDirectories, ListingRewindAndClose) {
  Registry reg;
  Server server;
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);
  TempDir dir;
  writeFile(dir.file("alpha"), "a");
  writeFile(dir.file("beta"), "b");
  auto r = crt.call(34, {crt.putText(dir.path())});
  uint32_t handle = static_cast<uint32_t>(r.result);
  ASSERT_NE(handle, 0u);
  // An entry is three words followed by the name: word 1 is its number and word 2 the name length
  // with its NUL.
  uint32_t entry = crt.alloc(12 + 256);
  auto next = [&](uint32_t* number) -> std::string {
    auto rr = crt.call(35, {handle}, entry);
    // Result 0 ends the listing, and the empty string passes that on to the loop below.
    if (rr.result == 0) return {};
    uint32_t w[3];
    std::memcpy(w, crt.host(entry, 12), 12);
    *number = w[1];
    std::string n = reinterpret_cast<char*>(crt.host(entry + 12, 1));
    EXPECT_EQ(w[2], n.size() + 1);
    return n;
  };
  std::set<std::string> names;
  uint32_t number = 0, expect = 1;
  std::string first;
  for (std::string n; !(n = next(&number)).empty(); ++expect) {
    EXPECT_EQ(number, expect);
    if (first.empty()) first = n;
    names.insert(n);
  }
  // The host returns names in no fixed order, so they are compared as a set. "." and ".." are part
  // of the listing.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "alpha", "beta"}));
  // Rewind takes the handle in the position of the output address, not among the arguments.
  crt.call(36, {}, handle);
  EXPECT_EQ(next(&number), first);
  EXPECT_EQ(number, 1u) << "rewind starts again at entry 1";
  EXPECT_EQ(crt.call(37, {handle}).result, 0);
  EXPECT_EQ(crt.call(35, {handle}, entry).result, 0) << "a closed listing";
  r = crt.call(34, {crt.putText(dir.file("missing"))});
  // A listing that cannot be opened gives handle 0, not -1.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.error, 2u);
}

// A TCP peer on loopback the DSP program talks to.
TEST(CrtSockets, LoopbackPeerAndLookups) {
  Registry reg;
  Server server;
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below fills in the real one for the
  // program to connect to.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread peer([&] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[4];
    // Answers only a complete "ping", so receiving "pong" later proves that data went both ways.
    if (c >= 0 && ::recv(c, buf, 4, MSG_WAITALL) == 4 && std::memcmp(buf, "ping", 4) == 0) ::send(c, "pong", 4, 0);
    if (c >= 0) ::close(c);
  });

  int32_t s = crt.call(38, {AF_INET, SOCK_STREAM, 0}).result;
  ASSERT_GE(s, 0);
  uint32_t sa = crt.putBytes(&addr, sizeof addr);
  auto r = crt.call(42, {static_cast<uint32_t>(s), sa, sizeof addr});
  ASSERT_EQ(r.result, 0) << r.error;
  EXPECT_EQ(crt.call(46, {static_cast<uint32_t>(s), crt.putBytes("ping", 4), 4, 0}).result, 4);
  // select on the read set until the answer is there.
  uint32_t set = crt.alloc(8), area = crt.alloc(196 * 4), tv = crt.alloc(8);
  // A set is a count followed by the descriptors, here one. The timeout is 5 seconds and 0
  // microseconds, so a lost answer cannot hang the test.
  uint32_t setWords[2] = {1, static_cast<uint32_t>(s)}, tvWords[2] = {5, 0};
  std::memcpy(crt.host(set, 8), setWords, 8);
  std::memcpy(crt.host(tv, 8), tvWords, 8);
  crt.call(55, {1, set, 0, 0, tv}, area);
  uint32_t res[3];
  std::memcpy(res, crt.host(area, 12), 12);
  // The output area begins with the number of ready sockets, followed by the read set in the same
  // count-first form.
  EXPECT_EQ(res[0], 1u);
  EXPECT_EQ(res[1], 1u);
  EXPECT_EQ(res[2], static_cast<uint32_t>(s));
  uint32_t in = crt.alloc(4);
  // 0x100 lies above the three bits that are kept, so the host receives flags 0.
  EXPECT_EQ(crt.call(45, {static_cast<uint32_t>(s), in, 4, 0x100 | 0}).result, 4) << "flags keep their low 3 bits";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(crt.host(in, 4)), 4), "pong");
  uint32_t nameBuf = crt.alloc(16), lenWord = crt.alloc(4);
  uint32_t sixteen = 16;
  std::memcpy(crt.host(lenWord, 4), &sixteen, 4);
  EXPECT_EQ(crt.call(51, {static_cast<uint32_t>(s), nameBuf, lenWord}).result, 0);
  sockaddr_in local{};
  std::memcpy(&local, crt.host(nameBuf, 16), 16);
  EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(crt.call(41, {static_cast<uint32_t>(s)}).result, 0);
  peer.join();

  // A refused connection: ECONNREFUSED reaches the program as 20541.
  ::close(listener);
  int32_t s2 = crt.call(38, {AF_INET, SOCK_STREAM, 0}).result;
  // sa still holds the listener's address, and with the listener closed nothing accepts there any
  // more.
  r = crt.call(42, {static_cast<uint32_t>(s2), sa, sizeof addr});
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.error, 20541u);
  crt.call(41, {static_cast<uint32_t>(s2)});

  // Would-block on a non-blocking socket with nothing to read.
  int32_t s3 = crt.call(38, {AF_INET, SOCK_DGRAM, 0}).result;
  uint32_t one = crt.alloc(4);
  uint32_t v1 = 1;
  std::memcpy(crt.host(one, 4), &v1, 4);
  // Switches the socket to non-blocking. Without this the receive below would wait for a datagram
  // that never comes.
  EXPECT_EQ(crt.call(53, {static_cast<uint32_t>(s3), 0x8004667E, one}).result, 0);
  r = crt.call(45, {static_cast<uint32_t>(s3), in, 4, 0});
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.error, 20515u);
  crt.call(41, {static_cast<uint32_t>(s3)});

  // The address comes back in network byte order, so it is compared with htonl of the loopback
  // address.
  EXPECT_EQ(static_cast<uint32_t>(crt.call(43, {crt.putText("127.0.0.1")}).result), htonl(INADDR_LOOPBACK));
  uint32_t proto = crt.alloc(64);
  crt.call(50, {crt.putText("tcp")}, proto);
  uint32_t pnum;
  std::memcpy(&pnum, crt.host(proto, 4), 4);
  // 6 is the protocol number of TCP; its name follows directly after this word.
  EXPECT_EQ(pnum, 6u);
  EXPECT_STREQ(reinterpret_cast<char*>(crt.host(proto + 4, 4)), "tcp");
}

TEST(CrtSockets, HostEntriesAndTheirDataArea) {
  Registry reg;
  Server server;
  ASSERT_TRUE(server.start(0));
  auto crt = server.crt(0);
  uint32_t result = crt.alloc(24 + 256);
  auto r = crt.call(48, {crt.putText("localhost"), 256}, result);
  ASSERT_EQ(r.error, 0u);
  uint32_t w[6];
  std::memcpy(w, crt.host(result, 24), 24);
  // The first word points to the entry, which starts one word further on.
  EXPECT_EQ(w[0], result + 4);
  uint8_t* data = crt.host(result + 24, 256);
  std::string name = reinterpret_cast<char*>(data);
  // Room for the name and its NUL, rounded up to 4 bytes: the 9 characters of "localhost" give (9
  // + 4) / 4 * 4 = 12.
  uint32_t n = static_cast<uint32_t>((name.size() + 4) / 4 * 4);
  EXPECT_EQ(w[2], n);
  EXPECT_EQ(w[3] & 0xFFFF, static_cast<uint32_t>(AF_INET));
  EXPECT_EQ(w[3] >> 16, 4u);
  // Positions in the entry are offsets into the data area, not addresses. With n = 12 the address
  // list starts at 16 and has two words, so its first address lies at 24 and the 0 after it ends
  // the list.
  EXPECT_EQ(w[4], n + 4);
  uint32_t list[2];
  std::memcpy(list, data + n + 4, 8);
  EXPECT_EQ(list[0], n + 12);
  EXPECT_EQ(list[1], 0u);
  EXPECT_EQ(data[n + 12], 127);

  // gethostbyaddr of 127.0.0.1 names it.
  uint8_t lo[4] = {127, 0, 0, 1};
  r = crt.call(47, {crt.putBytes(lo, 4), 4, AF_INET, 256}, result);
  EXPECT_EQ(r.error, 0u);
  std::memcpy(w, crt.host(result, 4), 4);
  EXPECT_EQ(w[0], result + 4);

  // A data area too small for the name: error 34 and no entry.
  r = crt.call(48, {crt.putText("localhost"), 8}, result);
  // "localhost" with its NUL needs 10 bytes and only 8 were offered. The error appears in the
  // answer and again in the last word of the result, while the entry pointer stays 0.
  EXPECT_EQ(r.error, 34u);
  std::memcpy(w, crt.host(result, 24), 24);
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[5], 34u);
  r = crt.call(48, {crt.putText(""), 256}, result);  // fails without asking a name server
  EXPECT_EQ(r.error, 20545u) << "host not found";
}

}  // namespace
