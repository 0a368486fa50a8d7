// Frames from QX_ServerWriteData to viewers over TCP: what is queued, key-frame waits, many
// viewers, and a stalled viewer that must not hold up anyone else.
#include <memory>
#include <vector>

#include "server_fixture.h"

using namespace peer;

namespace {
void write(int channel, const Bytes& f, int kind, int length = -2) {
  QX_ServerWriteData(channel, f.data(), length == -2 ? static_cast<int>(f.size()) : length, kind, 0);
}
}  // namespace

TEST_F(ServerTest, WhatWriteDataQueues) {
  startServer();
  auto v = viewer(0);
  // Video goes before audio, so each case is followed by a marker of its own kind.
  const Bytes videoMarker = frame(1, 999, 40), audioMarker = frame(4, 999, 40);
  struct Case {
    const char* name;
    int channel;
    int kind;
    size_t size;
    int length;  // -2: the frame's size
    bool queued;
  } cases[] = {
      {"key video", 0, 1, 100, -2, true},
      {"other video", 0, 3, 100, -2, true},
      {"largest video", 0, 1, 43008, -2, true},
      {"largest audio", 0, 4, 656, -2, true},
      {"audio one byte too long", 0, 4, 657, -2, false},
      {"kind 2", 0, 2, 100, -2, false},
      {"channel 96", 96, 1, 100, -2, false},
      {"other channel", 1, 1, 100, -2, false},
      {"shorter than a frame header", 0, 1, 15, -2, false},
      {"negative length", 0, 1, 100, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = frame(static_cast<uint8_t>(c.kind == 2 ? 1 : c.kind), 7, c.size);
    write(c.channel, f, c.kind, c.length);
    const Bytes& marker = c.kind == 4 ? audioMarker : videoMarker;
    write(0, marker, c.kind == 4 ? 4 : 1);
    auto p = v->read();
    ASSERT_TRUE(p);
    if (c.queued) {
      EXPECT_EQ(p->type, c.kind == 4 ? kAudio : kVideo);
      EXPECT_EQ(p->sub, c.kind);
      EXPECT_EQ(p->payload, f);
      p = v->read();
      ASSERT_TRUE(p);
    }
    EXPECT_EQ(p->payload, marker) << "nothing else came before the marker";
  }
}

TEST_F(ServerTest, ViewerWaitsForAKeyFrame) {
  startServer();
  auto v = viewer(0);
  const Bytes p1 = frame(3, 1, 200), k2 = frame(1, 2, 300), p3 = frame(3, 3, 200);
  write(0, p1, 3);  // a fresh viewer starts with a key frame
  write(0, k2, 1);
  write(0, p3, 3);
  EXPECT_EQ(v->readType(kVideo)->payload, k2);
  EXPECT_EQ(v->readType(kVideo)->payload, p3);
  // A video frame too large to queue makes the viewer wait for the next key frame again.
  Bytes huge(43009, 0);
  write(0, huge, 1);
  const Bytes p4 = frame(3, 4, 200), k5 = frame(1, 5, 300);
  write(0, p4, 3);
  write(0, k5, 1);
  EXPECT_EQ(v->readType(kVideo)->payload, k5);
}

TEST_F(ServerTest, NinetySixViewersAllReceive) {
  startServer(4, 4);
  std::vector<std::unique_ptr<TcpPeer>> viewers;
  for (int i = 0; i < 96; ++i) {
    char from[16];
    std::snprintf(from, sizeof from, "127.0.0.%d", 1 + i % 8);
    viewers.push_back(viewer(static_cast<uint8_t>(i % 4), from));
    ASSERT_FALSE(HasFatalFailure());
  }
  WORD count = 0;
  QX_ServerGetState(&count);
  EXPECT_EQ(count, 96);
  // A 97th finds no free connection and is closed.
  TcpPeer extra;
  ASSERT_TRUE(extra.connect(port_));
  EXPECT_TRUE(extra.closedWithin(5000));

  std::vector<Bytes> frames;
  for (int round = 0; round < 3; ++round)
    for (int ch = 0; ch < 4; ++ch) {
      frames.push_back(frame(1, static_cast<uint32_t>(round * 4 + ch), 8000 + ch * 100));
      write(ch, frames.back(), 1);
    }
  for (int i = 0; i < 96; ++i)
    for (int round = 0; round < 3; ++round) {
      auto p = viewers[i]->readType(kVideo);
      ASSERT_TRUE(p) << "viewer " << i;
      EXPECT_EQ(p->payload, frames[round * 4 + i % 4]) << "viewer " << i;
    }
}

TEST_F(ServerTest, StalledViewerDelaysNobody) {
  startServer();
  // The stalled viewer never reads and has a tiny receive buffer.
  auto stalled = viewer(0, "127.0.0.2", 2048);
  auto reader = viewer(0, "127.0.0.3");
  constexpr int kFrames = 300;
  for (int i = 0; i < kFrames; ++i) {
    Bytes f = frame(1, static_cast<uint32_t>(i), 20000);
    write(0, f, 1);
    auto p = reader->readType(kVideo);
    ASSERT_TRUE(p) << "frame " << i;
    ASSERT_EQ(p->payload, f) << "frame " << i;
  }
  EXPECT_GT(qxserver::testing::droppedFrames(0), 0u);
  EXPECT_EQ(qxserver::testing::droppedFrames(1), 0u);
  auto m = waitNotify(QX_NOTIFY_OVERFLOW);
  ASSERT_TRUE(m) << "every 10th loss is reported";
  EXPECT_EQ(m->lParam, 0);
}

// Audio is not held back by queued video: the sender takes one video and one audio packet in turn.
TEST_F(ServerTest, AudioTakesTurnsWithQueuedVideo) {
  startServer();
  auto v = viewer(0, "127.0.0.1", 4096);
  // The viewer reads nothing yet, so the video backs up in its slots.
  for (int i = 0; i < 20; ++i) {
    Bytes f = frame(i == 0 ? 1 : 3, static_cast<uint32_t>(i), 40000);
    write(0, f, i == 0 ? 1 : 3);
  }
  const Bytes a = frame(4, 500, 300);
  write(0, a, 4);
  int videoBefore = 0;
  for (;;) {
    auto p = v->read();
    ASSERT_TRUE(p) << "audio never came";
    if (p->type == kAudio) {
      EXPECT_EQ(p->payload, a);
      break;
    }
    ++videoBefore;
  }
  // What was already on its way (socket buffers, the packet in flight) and no more.
  EXPECT_LE(videoBefore, 6);
}
