// A small program that loads libMV05.so as an application would. The tests copy it into a folder
// of their own beside its "DVRInfo".
//   mv05_host ADDRESS PORT CHANNEL FILE [FILE2]      GetPhoto (two threads at once with FILE2)
//   mv05_host --own USER PASSWORD ADDRESS PORT CHANNEL FILE
//       holds a login of its own around the GetPhoto and prints whether it still works after
// Prints the results on one line.
#include <MV05.h>
#include <MVNetSDK.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  if (argc >= 8 && std::strcmp(argv[1], "--own") == 0) {
    MVNET_Init();
    MVNET_DEVICEINFO_V30 info{};
    const WORD port = static_cast<WORD>(std::atoi(argv[5]));
    LONG own = MVNET_Login_V30(argv[4], port, argv[2], argv[3], &info);
    const int r = GetPhoto(argv[4], std::atoi(argv[5]), std::atoi(argv[6]), argv[7]);
    DEVICE_WORK_STATE state{};
    const bool stillWorks = own >= 0 && MVNET_GetDVRWorkState_V30(own, &state);
    std::printf("%d %d\n", r, stillWorks ? 1 : 0);
    if (own >= 0) MVNET_Logout_V30(own);
    MVNET_Cleanup();
    return 0;
  }
  if (argc < 5) return 64;
  const int port = std::atoi(argv[2]), channel = std::atoi(argv[3]);
  if (argc >= 6) {
    int a = -1, b = -1;
    std::thread t1([&] { a = GetPhoto(argv[1], port, channel, argv[4]); });
    std::thread t2([&] { b = GetPhoto(argv[1], port, channel, argv[5]); });
    t1.join();
    t2.join();
    std::printf("%d %d\n", a, b);
    return 0;
  }
  std::printf("%d\n", GetPhoto(argv[1], port, channel, argv[4]));
  return 0;
}
