// The buffered link reader against a real socket: whatever the cut of the bytes on the way, the
// same frames come out as FrameReader gives, and a bad header or a frame left unfinished ends the
// link the same way; alike whether it waits by poll or inside a blocking receive.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <mvnet/buffered_frame_reader.h>
#include <mvnet/proto.h>

namespace {

using namespace mvnet::proto;

std::vector<uint8_t> wireFrame(MsgType type, uint32_t seq, size_t length, uint8_t seed, uint16_t version = kVersion,
                               uint32_t magic = kMagic) {
  FrameHeader h{magic, version, static_cast<uint16_t>(type), seq, static_cast<uint32_t>(length)};
  std::vector<uint8_t> w(sizeof h + length);
  std::memcpy(w.data(), &h, sizeof h);
  for (size_t i = 0; i < length; ++i) w[sizeof h + i] = static_cast<uint8_t>(seed + i * 7);
  return w;
}

using Wait = BufferedFrameReader::Wait;
constexpr Wait kWaits[] = {Wait::Poll, Wait::InReceive};

struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void send(const uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t k = ::send(fd[1], p, n, 0);
      ASSERT_GT(k, 0);
      p += k;
      n -= static_cast<size_t>(k);
    }
  }
};

// Frames of many sizes (empty, small, larger than one receive, the largest) sent in pieces of
// 1, 7 and 5000 bytes and all at once: each comes out whole, in order, with its type and number.
TEST(BufferedFrameReader, CutsTheSameFramesWhateverTheBytesPieces) {
  const size_t sizes[] = {0, 1, 300, 5000, 70000, 200000, 3, kMaxPayload, 16};
  std::vector<uint8_t> wire;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    auto f = wireFrame(i % 2 ? MsgType::StreamData : MsgType::StreamHeader, 100 + i, sizes[i], uint8_t(i));
    wire.insert(wire.end(), f.begin(), f.end());
  }
  for (Wait wait : kWaits)
  for (size_t piece : {size_t{1}, size_t{7}, size_t{5000}, wire.size()}) {
    SCOPED_TRACE(wait == Wait::Poll ? "poll" : "in receive");
    SocketPair s;
    if (wait == Wait::InReceive) ASSERT_TRUE(waitInReceive(s.fd[0], 50));
    // The first bytes in pieces of the size under test (the small frames and the first headers
    // cut everywhere), the rest in 5000-byte pieces; the sender blocks while the reader lags.
    std::thread sender([&] {
      for (size_t sent = 0; sent < wire.size();) {
        const size_t n = std::min(sent < 6000 ? piece : std::max(piece, size_t{5000}), wire.size() - sent);
        s.send(wire.data() + sent, n);
        sent += n;
      }
    });
    BufferedFrameReader reader(5000, wait);
    Frame f;
    for (size_t next = 0; next < std::size(sizes); ++next) {
      IoResult r;
      do r = reader.read(s.fd[0], &f, 50);
      while (r == IoResult::Timeout);
      ASSERT_EQ(r, IoResult::Ok) << "piece " << piece << " frame " << next;
      EXPECT_EQ(f.seq, 100 + next);
      EXPECT_EQ(f.type, next % 2 ? MsgType::StreamData : MsgType::StreamHeader);
      ASSERT_EQ(f.payload.size(), sizes[next]);
      const auto expect = wireFrame(f.type, f.seq, sizes[next], uint8_t(next));
      EXPECT_TRUE(std::equal(f.payload.begin(), f.payload.end(), expect.begin() + sizeof(FrameHeader)))
          << "piece " << piece << " frame " << next;
    }
    sender.join();
    EXPECT_FALSE(reader.midFrame());
  }
}

// Headers FrameReader refuses are refused here too, at once (before any payload comes); half a
// frame and then nothing ends at the frame's deadline, a closed link as closed.
TEST(BufferedFrameReader, EndsTheLinkOnABadHeaderAStalledFrameOrTheClose) {
  struct Case {
    std::vector<uint8_t> bytes;
    IoResult expected;
  };
  auto good = wireFrame(MsgType::StreamData, 5, 10, 1);
  auto header = [](std::vector<uint8_t> w) {
    w.resize(sizeof(FrameHeader));
    return w;
  };
  const Case cases[] = {
      {header(wireFrame(MsgType::StreamData, 5, 10, 1, kVersion, 0x12345678)), IoResult::BadFrame},
      {header(wireFrame(MsgType::StreamData, 5, 10, 1, kVersion + 1)), IoResult::BadVersion},
      {header(wireFrame(MsgType::StreamData, 5, 0, 1)), IoResult::Ok},
      {std::vector<uint8_t>(good.begin(), good.begin() + 20), IoResult::Stalled},
  };
  for (Wait wait : kWaits)
  for (const Case& c : cases) {
    SCOPED_TRACE(wait == Wait::Poll ? "poll" : "in receive");
    SocketPair s;
    if (wait == Wait::InReceive) ASSERT_TRUE(waitInReceive(s.fd[0], 100));
    s.send(c.bytes.data(), c.bytes.size());
    BufferedFrameReader reader(300, wait);
    Frame f;
    IoResult r;
    do r = reader.read(s.fd[0], &f, 100);
    while (r == IoResult::Timeout);
    EXPECT_EQ(r, c.expected);
    if (c.expected == IoResult::BadVersion) EXPECT_EQ(f.seq, 5u);
  }
  {
    SocketPair s;
    FrameHeader h{kMagic, kVersion, static_cast<uint16_t>(MsgType::StreamData), 1, kMaxPayload + 1};
    s.send(reinterpret_cast<const uint8_t*>(&h), sizeof h);
    BufferedFrameReader reader;
    Frame f;
    EXPECT_EQ(reader.read(s.fd[0], &f, 1000), IoResult::BadFrame) << "an oversize length";
  }
  {
    SocketPair s;
    s.send(good.data(), good.size());
    ::close(s.fd[1]);
    s.fd[1] = -1;
    BufferedFrameReader reader;
    Frame f;
    EXPECT_EQ(reader.read(s.fd[0], &f, 1000), IoResult::Ok) << "what came before the close";
    EXPECT_EQ(reader.read(s.fd[0], &f, 1000), IoResult::Closed);
  }
  {
    // Nothing comes: a blocking receive gives the time up like the poll does.
    SocketPair s;
    ASSERT_TRUE(waitInReceive(s.fd[0], 30));
    BufferedFrameReader reader(300, Wait::InReceive);
    Frame f;
    EXPECT_EQ(reader.read(s.fd[0], &f, 30), IoResult::Timeout);
    EXPECT_EQ(reader.read(s.fd[0], &f, 30), IoResult::Timeout);
  }
}

}  // namespace
